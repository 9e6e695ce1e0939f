#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <functional>

class QMdiArea;
class QTimer;

// The keys held while the program starts.
struct StartupKeys {
    bool shift = false;  // clear this copy's settings
    bool ctrl = false;   // do not open the Studio by itself
};

// The main window: the MDI frame every document and instrument window opens in.
class frmMDI : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMDI(QWidget* parent = nullptr);
    ~frmMDI() override;

    QMdiArea* mdiArea() const { return mMdiArea; }

    // The start-up sequence: caption, program-wide values, settings reset
    // (Shift), data folders, Temp, backups, placement, and the Studio opening
    // armed on the refresh timer (unless Ctrl). Runs once, before show().
    void MDIForm_Load(const StartupKeys& keys);

    // Opens the Studio; installed by the Studio once it exists. Until then
    // the armed opening does nothing.
    using StudioOpener = std::function<void(frmMDI&)>;
    static void setStudioOpener(StudioOpener opener);

    // The refresh timer (500 ms) and its Tag: "1" while the Studio opening is
    // armed, "0" otherwise.
    QTimer* tmrRefresh() const { return mTmrRefresh; }
    QString tmrRefreshTag() const { return mTmrRefreshTag; }
    void setTmrRefreshTag(const QString& tag) { mTmrRefreshTag = tag; }

    // The help file: the program folder's "Kiv Manager Help.chm".
    QString helpFile() const { return mHelpFile; }
    void setHelpFile(const QString& file) { mHelpFile = file; }
    // The help window Help Topics opened, closed with the main window.
    QPointer<QWidget> mHelpWindow;

    // Ends the application when the window has unloaded (the program sets
    // this; tests leave it off).
    void setEndProgramOnUnload(bool end) { mEndProgramOnUnload = end; }

    // The placement to store: the normal (not maximised or minimised)
    // position and size, in pixels.
    QPoint normalPosition() const { return mNormalPos; }
    QSize normalSize() const { return mNormalSize; }

public slots:
    void tmrRefresh_Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MDIForm_QueryUnload();
    void MDIForm_Unload();
    void restorePlacement();
    void rememberNormalPlacement();

    QMdiArea* mMdiArea = nullptr;
    QTimer* mTmrRefresh = nullptr;
    QString mTmrRefreshTag = QStringLiteral("0");
    QString mHelpFile;
    QPoint mNormalPos;
    QSize mNormalSize;
    bool mLoaded = false;
    bool mUnloaded = false;
    bool mEndProgramOnUnload = false;
};

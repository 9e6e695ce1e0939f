#pragma once

#include <QColor>
#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>

class QFrame;
class QImage;
class QLabel;
class QPainter;
class QTimer;
class QWidget;

// A tooltip attached to one window: a balloon or a plain rectangle with an
// optional title line and icon, own colours and own delays. Properties take
// effect at once on a live tip where that makes sense, else at the next
// Create.
class CToolTip : public QObject {
    Q_OBJECT
public:
    enum IconKind { IconNone = 0, IconInfo = 1, IconWarning = 2, IconError = 3 };

    CToolTip();
    ~CToolTip() override;

    // 1: balloon; any other value: a plain rectangle. Used at the next Create.
    int Style() const { return mStyle; }
    void setStyle(int style) { mStyle = style; }
    // Centre the tip below the tool instead of at the pointer. Next Create.
    bool Centered() const { return mCentered; }
    void setCentered(bool centered) { mCentered = centered; }
    // The title icon (IconKind) and the title line. A live tip shows a new
    // title and icon only when both are set; setting the icon to none
    // leaves what it shows.
    int Icon() const { return mIcon; }
    void setIcon(int icon);
    QString title() const { return mTitle; }
    void setTitle(const QString& title);
    // Colours; an invalid colour (the default) keeps the platform's.
    QColor ForeColor() const { return mForeColor; }
    void setForeColor(const QColor& color);
    QColor BackColor() const { return mBackColor; }
    void setBackColor(const QColor& color);
    QString TipText() const { return mTipText; }
    void setTipText(const QString& text);
    // How long the tip stays up, and the delay before it appears (ms).
    int VisibleTime() const { return mVisibleTime; }
    void setVisibleTime(int ms) { mVisibleTime = ms; }
    int DelayTime() const { return mDelayTime; }
    void setDelayTime(int ms) { mDelayTime = ms; }

    // Creates the tip for the window (replacing one that exists).
    void Create(QWidget* toolWindow);
    // Removes the tip.
    void Destroy();

    // The tip's window while one exists, and whether it is up.
    QFrame* tipWindow() const { return mTip; }
    QWidget* toolWindow() const { return mTool; }
    // Shows or hides the tip now (the pointer's enter and leave do this).
    void popup();
    void hidePopup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTitle();
    void showTitleArea();
    void applyColors();

    int mStyle = 0;
    bool mCentered = false;
    int mIcon = IconNone;
    QString mTitle;
    QColor mForeColor;
    QColor mBackColor;
    QString mTipText;
    int mVisibleTime = 5000;
    int mDelayTime = 500;

    QPointer<QWidget> mTool;
    QPointer<QFrame> mTip;
    QLabel* mTitleIcon = nullptr;
    QLabel* mTitleLabel = nullptr;
    QLabel* mBody = nullptr;
    QTimer* mShowTimer = nullptr;
    QTimer* mHideTimer = nullptr;
};

// The folder the next folder picker preselects.
QString& BrowseStartFolder();
// Lets the user pick a folder, starting at startFolder; "" when cancelled
// or when the choice is no folder.
QString BrowseForFolder(const QString& startFolder, const QString& title);

// Draws width x height pixels of src (from its top left corner) at (x, y),
// leaving the destination as it is where the source has transparentColor.
void DrawTransparentBitmap(QPainter& dest, const QImage& src, int x, int y, int width, int height,
                           const QColor& transparentColor);

// Draws the waveform number followed by "-" ("12-") right-aligned at the top
// of the rectangle (0, 18)-(48, 55), in the painter's font and pen.
void DrawWaveNumberLabel(QPainter& picture, int number);

// The text up to its first NUL character, trimmed of blanks.
QString TrimAtNull(const QString& text);

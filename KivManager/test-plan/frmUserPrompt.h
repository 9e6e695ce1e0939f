#pragma once

// The operator prompt: the dialog through which a running test talks to the
// operator. It shows a message (Prompt), a grid of values to fill in
// (Input) or a running clock for a transient step (Transient), and the
// operator answers with Pass, Fail or Stop. ShowPrompt returns at once; the
// caller waits until the window is hidden and then reads `result` (and the
// values). Scripts reach the same window as "UI": its members, and arrays of
// controls they add into the free area below the grid and read back through
// Events.
//
// The logic lives in plain classes: InputGridModel (the grid),
// TransientClock (the time display), PromptEvents (the event records) and
// PromptStatusBar (the status bar).

#include "InputGridEditors.h"
#include "PromptInput.h"
#include "ScriptControls.h"
#include "TransientClock.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class QFrame;
class QGroupBox;
class QLabel;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextEdit;
class PromptStatusBar;
class StatusPanel;
class TransientSlide;

class frmUserPrompt : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int result READ result WRITE setResult)
    Q_PROPERTY(int PromptMode READ promptMode)
    Q_PROPERTY(QString data READ data)
    Q_PROPERTY(QString Events READ Events)
    Q_PROPERTY(int UserTop READ UserTop)
    Q_PROPERTY(int UserLeft READ UserLeft)
    Q_PROPERTY(int UserWidth READ UserWidth)
    Q_PROPERTY(int UserBottom READ UserBottom)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
public:
    // The run codes of the answers.
    static constexpr int kStop = 3;
    static constexpr int kDone = 4;
    static constexpr int kFailed = 5;
    enum Mode { NoPrompt = -1, Prompt = 0, Input = 1, Transient = 2 };

    explicit frmUserPrompt(QWidget* parent = nullptr);
    ~frmUserPrompt() override;

    // Puts the window, hidden, into the main window's document area (when
    // there is a main window).
    void placeHidden();
    // The owner unloads the window: a close from now on goes through.
    void setUnloading() { mUnloading = true; }

    // ---- the callers' members ----
    // Opens or reconfigures the prompt and returns at once. minimum and
    // total are seconds (Transient mode only; -1 elsewhere).
    Q_INVOKABLE void ShowPrompt(const QString& caption, int mode, const QString& message, double minimum = -1,
                                double total = -1);
    // Ends the prompt: raises TransientResult when it was shown, hides it
    // and keeps its size.
    Q_INVOKABLE void ClosePrompt();
    // The seconds since the transient step started.
    Q_INVOKABLE void UpdateProgress(double elapsed);
    // The relayed status panels and status texts.
    void StatusEvent(StatusPanel* panel);
    Q_INVOKABLE void StatusMessage(const QString& text);
    // The close request (0: the window's own close box).
    void Form_QueryUnload(int& cancel, int unloadMode);
    // Runs the layout's bookkeeping: the pending "Form.Resize" record and
    // the default focus.
    void Form_Resize();

    int result() const { return mResult; }
    void setResult(int result) { mResult = result; }
    int promptMode() const { return mMode; }
    QString data() const { return gridModel->values(); }
    QString caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }
    int HelpContextID = 0;

    // ---- scripts ----
    Q_INVOKABLE void AddControl(QObject* baseControl);
    QString Events();
    int UserTop() const;
    int UserLeft() const;
    int UserWidth() const;
    int UserBottom() const;
    // The arrays by name: without an index the array (for AddControl),
    // with one its element.
    Q_INVOKABLE QObject* Button() const { return array(QStringLiteral("Button")); }
    Q_INVOKABLE QObject* Button(int i) const { return element(QStringLiteral("Button"), i); }
    Q_INVOKABLE QObject* Check() const { return array(QStringLiteral("Check")); }
    Q_INVOKABLE QObject* Check(int i) const { return element(QStringLiteral("Check"), i); }
    Q_INVOKABLE QObject* Combo() const { return array(QStringLiteral("Combo")); }
    Q_INVOKABLE QObject* Combo(int i) const { return element(QStringLiteral("Combo"), i); }
    Q_INVOKABLE QObject* Img() const { return array(QStringLiteral("Img")); }
    Q_INVOKABLE QObject* Img(int i) const { return element(QStringLiteral("Img"), i); }
    Q_INVOKABLE QObject* List() const { return array(QStringLiteral("List")); }
    Q_INVOKABLE QObject* List(int i) const { return element(QStringLiteral("List"), i); }
    Q_INVOKABLE QObject* Number() const { return array(QStringLiteral("Number")); }
    Q_INVOKABLE QObject* Number(int i) const { return element(QStringLiteral("Number"), i); }
    Q_INVOKABLE QObject* Pict() const { return array(QStringLiteral("Pict")); }
    Q_INVOKABLE QObject* Pict(int i) const { return element(QStringLiteral("Pict"), i); }
    Q_INVOKABLE QObject* SButton() const { return array(QStringLiteral("SButton")); }
    Q_INVOKABLE QObject* SButton(int i) const { return element(QStringLiteral("SButton"), i); }
    Q_INVOKABLE QObject* Text() const { return array(QStringLiteral("Text")); }
    Q_INVOKABLE QObject* Text(int i) const { return element(QStringLiteral("Text"), i); }
    Q_INVOKABLE QObject* graph() const { return array(QStringLiteral("graph")); }
    Q_INVOKABLE QObject* graph(int i) const { return element(QStringLiteral("graph"), i); }
    Q_INVOKABLE QObject* Label() const { return array(QStringLiteral("Label")); }
    Q_INVOKABLE QObject* Label(int i) const { return element(QStringLiteral("Label"), i); }
    Q_INVOKABLE QObject* Frame() const { return array(QStringLiteral("Frame")); }
    Q_INVOKABLE QObject* Frame(int i) const { return element(QStringLiteral("Frame"), i); }
    Q_INVOKABLE QObject* progress() const { return array(QStringLiteral("progress")); }
    Q_INVOKABLE QObject* progress(int i) const { return element(QStringLiteral("progress"), i); }
    Q_INVOKABLE QObject* rtf() const { return array(QStringLiteral("rtf")); }
    Q_INVOKABLE QObject* rtf(int i) const { return element(QStringLiteral("rtf"), i); }
    ControlArray* controlArray(const QString& name) const { return mArrays.value(name.toLower()); }

    // ---- controls ----
    QLabel* imgIcon = nullptr;
    QTextEdit* rtfMessage = nullptr;
    QLabel* lblPrompt = nullptr;
    QTableView* grid = nullptr;
    InputGridModel* gridModel = nullptr;
    InputGridEditors* gridEditors = nullptr;
    QWidget* picUser = nullptr;  // the free area of the script controls
    QGroupBox* fraTransient = nullptr;  // holds the time display
    TransientSlide* prg = nullptr;
    QFrame* fraLine = nullptr;   // the separator above the buttons
    QPushButton* cmdButton[3] = {};  // Pass, Fail, Stop
    PromptStatusBar* staStatus = nullptr;
    QProgressBar* prgStatus = nullptr;
    const TransientClock& clock() const { return mClock; }

signals:
    // Raised whenever a shown prompt closes, with the result and the
    // minimum-time message (or empty text).
    void TransientResult(int errCode, const QString& errDesc);

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void buildArrays();
    void pressButton(int index);
    void SetDefaultFocus();
    void holdMinimumSize();
    void applyStoredSize(const QString& heightKey, const QString& widthKey);
    void centre();
    void showClock();
    void noteActiveWindow();
    void giveBackActiveWindow(bool wasActive);
    QWidget* frame() const;
    QObject* array(const QString& name) const;
    QObject* element(const QString& name, int index) const;

    int mResult = kStop;
    int mMode = NoPrompt;
    bool mUnloading = false;
    bool mClosing = false;
    QString mFormTag;
    TransientClock mClock;
    QMap<QString, ControlArray*> mArrays;  // by lower-case name
    QList<ControlArray*> mEventOrder;
    // The document window that was active when the prompt came up, and
    // whether it was maximised then.
    QPointer<QMdiSubWindow> mActiveBefore;
    bool mActiveBeforeMaximised = false;
};

// Gives every test sequence window's runs an operator prompt of this kind.
void RegisterRunPrompts();

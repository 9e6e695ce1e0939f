#pragma once

#include "SessionPage.h"

#include <QString>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;
class SessionLink;

// The Probe page of a session window: a command line with its history, the
// Query and Command buttons with the duration of the last exchange, the
// reply of the last query, and a capture log of all traffic of the session
// (sent text red, received text blue).
//
// The page asks its owner for what it needs through the functions below, so
// it runs without a session window (tests drive it directly).
class CommandConsole : public SessionPage {
    Q_OBJECT
public:
    explicit CommandConsole(QWidget* parent = nullptr);
    ~CommandConsole() override;

    // The controller session to talk to (nullptr while there is none).
    std::function<SessionLink*()> link;
    // True while the window is connected (its refresh button is enabled).
    std::function<bool()> connected;
    // Reports a failed exchange (the window's LogError): text and error number.
    std::function<void(const QString&, long)> logError;

    // ---- controls (names are the window's own) ----
    QLabel* lblSendString = nullptr;   // "Send String:"; a right click opens mnuComboList
    QComboBox* cboString = nullptr;
    QPushButton* cmdQuery = nullptr;
    QPushButton* cmdCommand = nullptr;
    QCheckBox* ckbCapture = nullptr;
    QLabel* imgProbe = nullptr;        // the capture picture; a click toggles ckbCapture
    QLabel* lblDuration = nullptr;     // "1.234 Sec"
    // 0: the reply of the last query; 1: the capture log.
    std::array<QTextEdit*, 2> txtReceived{};
    QMenu* mnuText = nullptr;
    QAction* mnuTextClear = nullptr;
    QAction* mnuTextSave = nullptr;
    QAction* mnuTextFlash = nullptr;
    QMenu* mnuComboList = nullptr;
    QAction* mnuComboListImport = nullptr;
    QAction* mnuComboListExport = nullptr;

    // The capture log keeps at most this many characters: one more and its
    // first kTrimChars characters go.
    static constexpr int kLogMaxChars = 32000;
    static constexpr int kTrimChars = 2000;

    // ---- history ----
    // Enters the edit line in the history: selects the item that equals it
    // (ignoring case), or appends it and selects it; then stores the list.
    void cboString_Validate();
    // The list is about to drop down.
    void cboString_DropDown();
    // Delete removes the selected item, Enter enters the edit line; true when
    // the key was used up.
    bool cboString_KeyDown(int key);
    // An item was chosen from the list.
    void cboString_Click();

    // ---- exchanges ----
    void cmdQuery_Click();
    void cmdCommand_Click();

    // ---- capture log ----
    // Relays of the session's traffic; they write only while capture is on.
    void SentString(const QString& str);
    void ReceivedString(const QString& str);
    // A box that grew past kLogMaxChars loses its first kTrimChars characters
    // (as many times kTrimChars as it takes to get back within the limit).
    static void TrimReceivedText(QTextEdit* box);
    // A new connection: both boxes and the duration are emptied.
    void ClearConsole();

    // ---- reply and log boxes ----
    // Delete empties the box; true when the key was used up.
    bool txtReceived_KeyDown(int index, int key);
    // A right button release focuses the box and opens the "Text" menu.
    void txtReceived_MouseUp(int index, Qt::MouseButton button);
    // The box that has the focus: 0, 1, or -1 for neither.
    int focusedBox() const { return mFocusBox; }
    void mnuTextClear_Click();
    void mnuTextSave_Click();
    void mnuComboListImport_Click();
    void mnuComboListExport_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& title, const QString& description, long number);
    void showDuration(double t0);
    void appendLog(const QString& str, const QColor& colour, bool newLine);
    void storeList();

    int mFocusBox = -1;
};

#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QDialog;

// Message box styles and answers, with the values the program has always
// used, so that a style reads as "vbYesNo | vbQuestion | vbDefaultButton2".
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

// One file dialog request. filter uses the "Text (*.txt)|*.txt|All (*.*)|*.*"
// form; filterIndex is 1-based, as the program stores it.
struct FileDialogRequest {
    QString title;
    QString initialDir;
    QString fileName;      // proposed name (may hold a folder)
    QString filter;
    int filterIndex = 1;
    bool overwritePrompt = true;  // save dialogs: ask before replacing a file
    bool mustExist = true;        // open dialogs: the file must exist
    bool readOnlyBox = false;     // open dialogs: offer an "Open as read-only" box
};

struct FileDialogResult {
    QString fileName;      // full path
    int filterIndex = 1;
    bool readOnly = false; // the user ticked the read-only box
};

// Every prompt of the program goes through the installed service: the Qt
// dialogs in the program, a scripted service in tests.
class DialogService {
public:
    virtual ~DialogService() = default;

    virtual int msgBox(const QString& prompt, int style, const QString& title) = 0;
    // An input box; no value when cancelled.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
    // An input box whose text shows as dots (a password); no value when
    // cancelled. Services without their own take it as an input box.
    virtual std::optional<QString> passwordBox(const QString& prompt, const QString& title)
    {
        return inputBox(prompt, title, QString());
    }
    virtual std::optional<FileDialogResult> openFile(const FileDialogRequest& req) = 0;
    virtual std::optional<FileDialogResult> saveFile(const FileDialogRequest& req) = 0;
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& initialDir) = 0;
    // Shows one of the program's own dialogs modally; returns its result
    // code (QDialog::Accepted / Rejected or what done() was given).
    virtual int runModal(QDialog& dialog) = 0;

    // The installed service (the Qt one unless a test installed another).
    static DialogService& instance();
    // Installs a service; the caller keeps ownership. nullptr restores the Qt one.
    static void install(DialogService* service);
    // The installed service, or nullptr for the Qt one.
    static DialogService* installed();
};

// The dialogs of the program, on Qt's standard dialogs.
class QtDialogService : public DialogService {
public:
    int msgBox(const QString& prompt, int style, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    std::optional<QString> passwordBox(const QString& prompt, const QString& title) override;
    std::optional<FileDialogResult> openFile(const FileDialogRequest& req) override;
    std::optional<FileDialogResult> saveFile(const FileDialogRequest& req) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& initialDir) override;
    int runModal(QDialog& dialog) override;

    // "Text (*.txt)|*.txt|All|*.*" as Qt filters ("Text (*.txt)", "All (*.*)").
    static QStringList qtFilters(const QString& filter);
};

// The program's message box: the installed service's answer.
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString());
// Shows a dialog of the program modally through the installed service.
int ShowModal(QDialog& dialog);
std::optional<QString> InputBox(const QString& prompt, const QString& title = QString(),
                                const QString& defaultText = QString());
// A password entry through the installed service; its text is never shown.
std::optional<QString> PasswordBox(const QString& prompt, const QString& title);

// A scripted service for tests: it records every prompt and answers from
// queues. An unexpected prompt is answered with the default button (OK /
// the first button) or a cancel, and recorded, so no test ever blocks.
class ScriptedDialogService : public DialogService {
public:
    struct Prompt {
        QString kind;      // "msgbox", "input", "open", "save", "folder", "modal"
        QString title;
        QString text;
        int style = 0;
    };

    ScriptedDialogService();                 // installs itself
    ~ScriptedDialogService() override;       // restores the service installed before

    void answerMsgBox(int answer) { mMsgAnswers.push_back(answer); }
    void answerInput(std::optional<QString> answer) { mInputAnswers.push_back(std::move(answer)); }
    void answerFile(std::optional<QString> path, int filterIndex = 1, bool readOnly = false);
    // The next modal dialog runs this (it may click the dialog's buttons)
    // and returns its result; without one a modal dialog is rejected
    // unseen. Either way the dialog's title is recorded as a "modal" prompt.
    void answerModal(std::function<int(QDialog&)> handler) { mModalAnswers.push_back(std::move(handler)); }
    void answerFolder(std::optional<QString> folder) { mFolderAnswers.push_back(std::move(folder)); }

    const std::vector<Prompt>& prompts() const { return mPrompts; }
    // Prompts of one kind ("msgbox" ...), in order.
    std::vector<Prompt> prompts(const QString& kind) const;
    const Prompt* last() const { return mPrompts.empty() ? nullptr : &mPrompts.back(); }
    void clear() { mPrompts.clear(); }

    int msgBox(const QString& prompt, int style, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    std::optional<FileDialogResult> openFile(const FileDialogRequest& req) override;
    std::optional<FileDialogResult> saveFile(const FileDialogRequest& req) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& initialDir) override;
    int runModal(QDialog& dialog) override;
    // The last file dialog request (open or save).
    const FileDialogRequest& lastFileRequest() const { return mLastFileRequest; }

private:
    DialogService* mPrevious = nullptr;
    std::vector<Prompt> mPrompts;
    std::deque<int> mMsgAnswers;
    std::deque<std::optional<QString>> mInputAnswers;
    std::deque<std::optional<FileDialogResult>> mFileAnswers;
    std::deque<std::optional<QString>> mFolderAnswers;
    std::deque<std::function<int(QDialog&)>> mModalAnswers;
    FileDialogRequest mLastFileRequest;
};

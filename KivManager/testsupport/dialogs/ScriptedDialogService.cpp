/*
 * Takes the place of the installed dialog service for as long as the object lives and answers
 * dialogs without showing them. Each call first records a prompt, then takes the oldest answer
 * from the queue of its kind; open and save share one queue through fileAnswer. With an empty
 * queue a message box gets its first button and the others are cancelled.
 */
#include "ScriptedDialogService.h"

#include <QDialog>

namespace {

// The answer of a message box nobody scripted: its first button.
int defaultAnswer(int style)
{
    // The low three bits of the style choose the button set; icon and default button flags lie
    // above them. Style 36 is 32 + 4, so 36 & 7 gives 4, vbYesNo, and the answer is vbYes.
    switch (style & 7) {
    case vbOKOnly:
    case vbOKCancel: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel:
    case vbYesNo: return vbYes;
    case vbRetryCancel: return vbRetry;
    default: return vbOK;
    }
}

} // namespace

ScriptedDialogService::ScriptedDialogService() : mPrevious(DialogService::installed())
{
    DialogService::install(this);
}

ScriptedDialogService::~ScriptedDialogService()
{
    // A service installed later and still in place is left alone.
    if (DialogService::installed() == this)
        DialogService::install(mPrevious);
}

void ScriptedDialogService::answerFile(std::optional<QString> path, int filterIndex, bool readOnly)
{
    if (path)
        mFileAnswers.push_back(FileDialogResult{*path, filterIndex, readOnly});
    else
        mFileAnswers.push_back(std::nullopt);
}

std::vector<ScriptedDialogService::Prompt> ScriptedDialogService::prompts(const QString& kind) const
{
    std::vector<Prompt> out;
    for (const Prompt& p : mPrompts)
        if (p.kind == kind)
            out.push_back(p);
    return out;
}

int ScriptedDialogService::msgBox(const QString& prompt, int style, const QString& title)
{
    mPrompts.push_back({QStringLiteral("msgbox"), title, prompt, style});
    if (mMsgAnswers.empty())
        return defaultAnswer(style);
    const int a = mMsgAnswers.front();
    mMsgAnswers.pop_front();
    return a;
}

std::optional<QString> ScriptedDialogService::inputBox(const QString& prompt, const QString& title,
                                                       const QString& defaultText)
{
    mPrompts.push_back({QStringLiteral("input"), title, prompt, 0});
    if (mInputAnswers.empty())
        return std::nullopt;
    auto a = mInputAnswers.front();
    mInputAnswers.pop_front();
    return a;
}

std::optional<FileDialogResult> ScriptedDialogService::fileAnswer(const QString& kind, const FileDialogRequest& req)
{
    mPrompts.push_back({kind, req.title, req.fileName, 0});
    mLastFileRequest = req;
    if (mFileAnswers.empty())
        return std::nullopt;
    auto a = mFileAnswers.front();
    mFileAnswers.pop_front();
    return a;
}

std::optional<FileDialogResult> ScriptedDialogService::openFile(const FileDialogRequest& req)
{
    return fileAnswer(QStringLiteral("open"), req);
}

std::optional<FileDialogResult> ScriptedDialogService::saveFile(const FileDialogRequest& req)
{
    return fileAnswer(QStringLiteral("save"), req);
}

std::optional<QString> ScriptedDialogService::chooseFolder(const QString& title, const QString& initialDir)
{
    mPrompts.push_back({QStringLiteral("folder"), title, initialDir, 0});
    if (mFolderAnswers.empty())
        return std::nullopt;
    auto a = mFolderAnswers.front();
    mFolderAnswers.pop_front();
    return a;
}

int ScriptedDialogService::runModal(QDialog& dialog)
{
    mPrompts.push_back({QStringLiteral("modal"), dialog.windowTitle(), QString(), 0});
    if (mModalAnswers.empty())
        return QDialog::Rejected;
    // The handler leaves the queue before it runs, because it may open another modal dialog, which
    // must get the next answer. An empty handler rejects the dialog; calling it would throw.
    auto handler = std::move(mModalAnswers.front());
    mModalAnswers.pop_front();
    return handler ? handler(dialog) : int(QDialog::Rejected);
}

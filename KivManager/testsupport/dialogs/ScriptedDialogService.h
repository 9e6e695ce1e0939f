#pragma once

#include "DialogService.h"

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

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
    std::optional<FileDialogResult> fileAnswer(const QString& kind, const FileDialogRequest& req);

    DialogService* mPrevious = nullptr;
    std::vector<Prompt> mPrompts;
    std::deque<int> mMsgAnswers;
    std::deque<std::optional<QString>> mInputAnswers;
    std::deque<std::optional<FileDialogResult>> mFileAnswers;
    std::deque<std::optional<QString>> mFolderAnswers;
    std::deque<std::function<int(QDialog&)>> mModalAnswers;
    FileDialogRequest mLastFileRequest;
};

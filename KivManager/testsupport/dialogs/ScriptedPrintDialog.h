#pragma once

#include "PrintDialog.h"

#include <QString>
#include <deque>
#include <optional>
#include <vector>

// Each print dialog prints to the next PDF file given, or is cancelled (no
// value, or no answer left). Installs itself; restores the service installed
// before when destroyed.
class ScriptedPrintDialog : public PrintDialogService {
public:
    ScriptedPrintDialog();
    ~ScriptedPrintDialog() override;

    void answer(std::optional<QString> pdfPath) { mAnswers.push_back(std::move(pdfPath)); }
    // The titles of the dialogs shown, in order.
    const std::vector<QString>& shown() const { return mShown; }

    bool printDialog(QPrinter& printer, const QString& title) override;

private:
    PrintDialogService* mPrevious = nullptr;
    std::deque<std::optional<QString>> mAnswers;
    std::vector<QString> mShown;
};

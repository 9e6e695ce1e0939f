#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

class QPrinter;

// The print dialog of the program. The program shows Qt's dialog; tests
// install a scripted one that answers and records every request, so that
// no test waits on a dialog.
class PrintDialogService {
public:
    virtual ~PrintDialogService() = default;
    // False when the user cancelled; otherwise the printer is set up as
    // chosen (printer, copies, orientation).
    virtual bool printDialog(QPrinter& printer, const QString& title) = 0;

    static PrintDialogService& instance();
    // The caller keeps ownership; nullptr restores Qt's dialog.
    static void install(PrintDialogService* service);
};

// Shows the installed print dialog.
bool ShowPrintDialog(QPrinter& printer, const QString& title = QString());

// For tests: each dialog prints to the next PDF file given, or is
// cancelled (no value, or no answer left). Installs itself; restores the
// service installed before when destroyed.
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

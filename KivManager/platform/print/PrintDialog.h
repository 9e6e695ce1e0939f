#pragma once

#include <QString>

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
    // The service installed (nullptr: Qt's dialog).
    static PrintDialogService* installed();
};

// Shows the installed print dialog.
bool ShowPrintDialog(QPrinter& printer, const QString& title = QString());

/*
 * Hands each print request to the dialog service in force at that moment: the one passed to
 * install(), or Qt's own dialog when there is none. The choice is a single pointer read again on
 * every request, so an installed service must stay alive until it is replaced.
 */
#include "PrintDialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {
class QtPrintDialogService : public PrintDialogService {
public:
    bool printDialog(QPrinter& printer, const QString& title) override
    {
        QPrintDialog dlg(&printer);
        if (!title.isEmpty())
            dlg.setWindowTitle(title);
        // No page range and no selection: the whole document prints.
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        return dlg.exec() == QDialog::Accepted;
    }
};

PrintDialogService* gInstalled = nullptr;
} // namespace

PrintDialogService& PrintDialogService::instance()
{
    // Made on first use and kept beside any installed service, so install(nullptr) has nothing to
    // rebuild.
    static QtPrintDialogService qt;
    return gInstalled ? *gInstalled : qt;
}

void PrintDialogService::install(PrintDialogService* service)
{
    gInstalled = service;
}

PrintDialogService* PrintDialogService::installed()
{
    return gInstalled;
}

bool ShowPrintDialog(QPrinter& printer, const QString& title)
{
    return PrintDialogService::instance().printDialog(printer, title);
}

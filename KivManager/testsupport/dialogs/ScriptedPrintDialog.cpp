/*
 * Replaces the print dialog service while it lives: each dialog's title is recorded, even when
 * cancelled, and a queued path turns the printer to that PDF file.
 */
#include "ScriptedPrintDialog.h"

#include <QPrinter>

ScriptedPrintDialog::ScriptedPrintDialog() : mPrevious(installed())
{
    install(this);
}

ScriptedPrintDialog::~ScriptedPrintDialog()
{
    install(mPrevious);
}

bool ScriptedPrintDialog::printDialog(QPrinter& printer, const QString& title)
{
    mShown.push_back(title);
    if (mAnswers.empty())
        return false;
    const std::optional<QString> a = mAnswers.front();
    mAnswers.pop_front();
    if (!a)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*a);
    return true;
}

#include "TransferDialog.h"

#include "DialogService.h"
#include "KivError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>

void TransferDialog::cancelClicked()
{
    if (mRunning)
        requestCancel();
    else
        close();
}

void TransferDialog::closeEvent(QCloseEvent* event)
{
    if (mRunning) {
        requestCancel();
        event->ignore();
        return;
    }
    unload();
    QDialog::closeEvent(event);
}

void TransferDialog::Start()
{
    if (mRunning)
        return;
    QPointer<TransferDialog> self(this);
    mRunning = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cmdStart->setEnabled(false);
    cmdChange->setEnabled(false);
    try {
        runSteps();
    } catch (const std::exception& e) {
        // Nothing leaves the button's handler: what the steps did not report
        // is reported here.
        const KivError* k = dynamic_cast<const KivError*>(&e);
        MsgBox(k ? k->description() : QString::fromLocal8Bit(e.what()), vbOKOnly | vbCritical, QStringLiteral("Error"));
    }
    if (!self)
        return;
    QApplication::restoreOverrideCursor();
    mRunning = false;
    close();
}

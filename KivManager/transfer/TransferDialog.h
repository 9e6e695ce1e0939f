#pragma once

#include <QDialog>

class QPushButton;

// What the settings read and write windows share about their run: Start
// runs the steps once at a time under the hourglass with Start and
// Change... disabled, reports whatever the steps left unreported, and closes
// the window; Cancel asks a running run to stop and otherwise closes; a
// close while the run goes on is a cancel.
class TransferDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // The run (cmdStart).
    void Start();
    bool isRunning() const { return mRunning; }

    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdChange = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void cancelClicked();

    // The steps of a run.
    virtual void runSteps() = 0;
    // Asks the running steps to stop at their next check.
    virtual void requestCancel() = 0;
    // Releases what the window holds as it closes.
    virtual void unload() = 0;

    bool mRunning = false;
};

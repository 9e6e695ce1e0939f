#pragma once

#include "ExchangeWait.h"

#include <QDialog>
#include <QIcon>

#include <array>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPixmap;
class QProgressBar;
class QPushButton;
class QTableWidget;
class SettingsLender;
class clsKiv;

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

    // The controls both windows have.
    QTableWidget* gridActions = nullptr;
    QProgressBar* prgStatus = nullptr;
    QGroupBox* fraConnect = nullptr;
    QLabel* lblInterface = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdChange = nullptr;

    // A click on a cell of the step grid (the keyboard's Space too).
    virtual void gridClicked(int row, int column) = 0;

    // The step grid's rows: the picture of a step (1 unticked, 2 ticked, 3
    // and 4 the same greyed, 0 none) and its state (2 running in yellow, 3
    // done in grey, else plain; done greys the picture).
    int actionImage(int row) const { return mActionImage.at(row); }
    void SetActionImage(int image, int row);
    void SetActionState(int row, int state);
    QString actionText(int row, int column) const;

protected:
    // Builds the window and the step pictures: the banner at the left; the
    // connection frame with its Change... key, the step grid (its header row
    // "Action", "Result"), the progress bar and Start and Cancel at the right.
    void buildControls(const QPixmap& banner, int iconSize, int defaultHeight);
    // Change... : another resource for the run.
    virtual void changeInterface() = 0;

    // The run's link. A connected session window on `rsrcName` lends its
    // link: `borrow` takes the lender and the connection frame says so;
    // otherwise `own` opens the resource, and a failure is said in a message
    // box. `waits` then shows the link's waits in `wait`. True when a link is
    // ready.
    bool openLink(const QString& rsrcName, clsKiv* own, ExchangeWait* wait,
                  std::optional<ExchangeWait::Lease>& waits, const std::function<void(SettingsLender*)>& borrow);

    void closeEvent(QCloseEvent* event) override;
    void cancelClicked();

    // The steps of a run.
    virtual void runSteps() = 0;
    // Asks the running steps to stop at their next check.
    virtual void requestCancel() = 0;
    // Releases what the window holds as it closes.
    virtual void unload() = 0;

    // Shows a step's progress (its range and value) in the progress bar.
    void showProgress(int min, int max, int value);

    bool mRunning = false;
    std::array<int, 9> mActionImage{};
    std::array<QIcon, 5> mImages;   // 1..4
    // The row the grid's current cell rests on, after the last step.
    int mRestRow = 8;
};

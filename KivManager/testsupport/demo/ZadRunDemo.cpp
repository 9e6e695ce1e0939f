// The ZAD engine's run on a stand-in console, to look at under a real
// display: a step grid, the status label and bar, Start and Cancel, and the
// two result documents. The steps are stand-ins that show a status, wait
// and judge readings; step 5 fails its readings, step 9 waits 8 s (Cancel
// ends it), and with the argument "error" step 7 raises an error.

#include "ResultDocument.h"
#include "ZadEngine.h"
#include "ZadMonotonicClock.h"
#include "ZadResultFile.h"

#include "AppSettings.h"
#include "KivError.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Plays the run window for the engine, which reads and writes the widgets through the
// ZadRunConsole calls, while clicks and timer ticks go back to the engine's handlers. It starts
// without an engine, so bind has to come before the first click.
class DemoConsole : public QWidget, public ZadRunConsole {
public:
    DemoConsole()
    {
        setWindowTitle(QStringLiteral("ZAD"));
        auto* layout = new QVBoxLayout(this);
        auto* split = new QSplitter(Qt::Horizontal, this);
        // One caption row and 16 step rows make 17, so step 9 sits in row 9 with no offset.
        grid = new QTableWidget(17, 3, split);
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->hide();
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tabs = new QTabWidget(split);
        dataView = new QTextEdit;
        reportView = new QTextEdit;
        dataView->setReadOnly(true);
        reportView->setReadOnly(true);
        tabs->addTab(reportView, QStringLiteral("ZAD Report"));
        tabs->addTab(dataView, QStringLiteral("ZAD Data"));
        split->setStretchFactor(1, 1);
        layout->addWidget(split, 1);
        status = new QLabel(this);
        bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        stopOnTol = new QCheckBox(QStringLiteral("Stop on Tol Error"), this);
        start = new QPushButton(QStringLiteral("&Start"), this);
        cancel = new QPushButton(QStringLiteral("&Cancel"), this);
        auto* row = new QGridLayout;
        row->addWidget(status, 0, 0, 1, 4);
        row->addWidget(bar, 1, 0);
        row->addWidget(stopOnTol, 1, 1);
        row->addWidget(start, 1, 2);
        row->addWidget(cancel, 1, 3);
        layout->addLayout(row);
        const QStringList header{QStringLiteral("Step"), QStringLiteral("Test Description"),
                                 QStringLiteral("Status/Result")};
        for (int c = 0; c < 3; ++c)
            grid->setItem(0, c, new QTableWidgetItem(header[c]));
        timer.setInterval(1000);
        resize(1400, 800);
    }

    // Call it once: it creates the items of rows 1 to 16 that setCellText, setCellPicture,
    // cellPicture and rowVisible use without a null check, and a second call would connect the
    // buttons again and run each click twice. The engine's mStepNames must reach index 16.
    void bind(ZadEngine* e, ZadResultFile* data, ZadResultFile* report)
    {
        engine = e;
        // The views show the result files' own text documents rather than copies, so what the
        // engine writes there appears at once.
        dataView->setDocument(&data->content().textDocument());
        reportView->setDocument(&report->content().textDocument());
        for (int r = 1; r <= 16; ++r) {
            grid->setItem(r, 0, new QTableWidgetItem(QStringLiteral("      %1.0").arg(r)));
            grid->setItem(r, 1, new QTableWidgetItem(e->mStepNames.at(r)));
            grid->setItem(r, 2, new QTableWidgetItem());
        }
        // The fixed width has to come after the automatic one, which would fit the still empty
        // result column to its caption alone.
        grid->resizeColumnsToContents();
        grid->setColumnWidth(2, 220);
        QObject::connect(start, &QPushButton::clicked, [this] { engine->cmdStart_Click(); });
        QObject::connect(cancel, &QPushButton::clicked, [this] { engine->cmdCancel_Click(); });
        QObject::connect(&timer, &QTimer::timeout, [this] { engine->tmrElapsed_Timer(); });
    }

    QString entryText(int i) const override
    {
        // The index must be 0 to 3; nothing checks it.
        static const char* e[] = {"Pat", "1234", "WO77", "KIV-74"};
        return QString::fromLatin1(e[i]);
    }
    bool modelSelected() const override { return true; }
    bool stopOnTolError() const override { return stopOnTol->isChecked(); }
    QString cellText(int r, int c) const override { return grid->item(r, c) ? grid->item(r, c)->text() : QString(); }
    void setCellText(int r, int c, const QString& t) override { grid->item(r, c)->setText(t); }
    QString cellPicture(int r, int c) const override { return grid->item(r, c)->data(Qt::UserRole).toString(); }
    void setCellPicture(int r, int c, const QString& key) override
    {
        // The key is stored next to the icon it selects, because cellPicture has to give back the
        // key and an icon cannot tell it. An empty key removes the icon.
        grid->item(r, c)->setData(Qt::UserRole, key);
        grid->item(r, c)->setIcon(key.isEmpty() ? QIcon() : QIcon(QPixmap::fromImage(ResultDocument::builtInIcon(key))));
    }
    StepRowState CheckBoxState(int r) const override { return states[r]; }
    void CellCheckbox(StepRowState s, int r) override { states[r] = s; }
    // Without a current cell the table gives -1, and on the captions 0; both become step 1.
    int currentRow() const override { return grid->currentRow() < 1 ? 1 : grid->currentRow(); }
    void selectRow(int r, int, int) override { grid->selectRow(r); }
    bool rowVisible(int r) const override
    {
        // Both rectangles are in viewport coordinates, and an overlap is enough: a row cut off at
        // the edge counts as visible.
        return grid->viewport()->rect().intersects(grid->visualItemRect(grid->item(r, 0)));
    }
    void setTopRow(int r) override { grid->scrollToItem(grid->item(r, 0), QAbstractItemView::PositionAtTop); }
    void setRedraw(bool on) override { grid->setUpdatesEnabled(on); }
    void setHighlightAlways(bool) override {}
    void setStatusText(const QString& t) override { status->setText(t); }
    void setProgress(int v) override { bar->setValue(v); }
    QString caption() const override { return windowTitle(); }
    void setCaption(const QString& t) override { setWindowTitle(t); }
    void setStartControlsEnabled(bool on) override { start->setEnabled(on); }
    void setBusyPointer(bool on) override
    {
        // Qt keeps override cursors on a stack, so each call with true needs one with false to
        // bring the normal pointer back.
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void ShowAdjustPanel(bool) override {}
    void setElapsedTimerEnabled(bool on) override { on ? timer.start() : timer.stop(); }
    void beep() override { QApplication::beep(); }
    void pumpEvents() override
    {
        // Lets a click on Cancel, the timer's ticks and repaints through while a step holds the
        // GUI thread.
        QCoreApplication::processEvents();
    }
    ControllerEngine* mFrmKiv() override { return nullptr; }
    QString instrumentError(ZadInstrumentKind) const override { return QString(); }
    void clearInstrumentError(ZadInstrumentKind) override {}

    ZadEngine* engine = nullptr;
    QTableWidget* grid;
    QTabWidget* tabs;
    QTextEdit* dataView;
    QTextEdit* reportView;
    QLabel* status;
    QProgressBar* bar;
    QCheckBox* stopOnTol;
    QPushButton* start;
    QPushButton* cancel;
    QTimer timer;
    // Indexed by grid row, valid from 0 to 20. Step 1 always runs, step 11 starts unchecked, step
    // 12 does not apply and the other steps up to 16 start checked. Entries 17 to 20 have no
    // initialiser here and are zero.
    StepRowState states[21] = {StepRowState::Unchecked, StepRowState::AlwaysRun, StepRowState::Checked,
                               StepRowState::Checked,   StepRowState::Checked,   StepRowState::Checked,
                               StepRowState::Checked,   StepRowState::Checked,   StepRowState::Checked,
                               StepRowState::Checked,   StepRowState::Checked,   StepRowState::Unchecked,
                               StepRowState::NotApplicable, StepRowState::Checked, StepRowState::Checked,
                               StepRowState::Checked,   StepRowState::Checked};
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool withError = argc > 1 && QString::fromLatin1(argv[1]) == QLatin1String("error");
    QTemporaryDir dir;
    // The store is moved into the temporary folder before SaveSetting runs, so the demo leaves the
    // user's own settings alone.
    AppSettings::setStoreFile(QDir(dir.path()).filePath(QStringLiteral("settings.ini")));
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), dir.path());

    DemoConsole console;
    ZadMonotonicClock clock;
    ZadResultFile data(ZadResultFile::Kind::Data);
    ZadResultFile report(ZadResultFile::Kind::Report);
    // The engine gets plain addresses, so the console, the files and the clock are declared first
    // and outlive it.
    ZadEngine engine(ZadWiring{&console, &data, &report, &clock});
    console.bind(&engine, &data, &report);
    for (int s = 1; s <= 16; ++s) {
        engine.setStep(s, [s, withError](ZadEngine& e) {
            e.ShowStepStatus(QStringLiteral("Set KIV Form 3, 120.0V"));
            // Eight seconds in step 9 leave time to press Cancel; the other steps settle in 0.6 s.
            e.WaitSeconds(QStringLiteral("Settling"), s == 9 ? 8.0f : 0.6f);
            if (s == 7 && withError) {
                // Set before the throw, so that it already names the failing call when the
                // exception leaves the step. Step 7 then writes no readings.
                e.mErrSource = QStringLiteral("SetLoad");
                e.ShowStepStatus(QStringLiteral("Load Form 1, .250A, 115.0V"));
                throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("Load relay board not found."));
            }
            e.WriteSubTestHeading(QStringLiteral("Phase Volts\r\n"), 3);
            e.WriteResultsHeader();
            // Phases A, B and C read 120.0, 120.125 and 120.25, inside the limits 118.5 to 121.5.
            // In step 5 phase B reads 117.25 instead, 1.25 under the lower limit, and fails.
            for (int p = 0; p < 3; ++p)
                e.CheckLimit(QStringLiteral("Phase %1 Volts").arg(QChar(u'A' + p)), 118.5f,
                             s == 5 && p == 1 ? 117.25f : 120.0f + float(p) * 0.125f, 121.5f);
            // Limits of -1e30 and 1e30 let the frequency be recorded without a real limit, so 50.0
            // passes.
            e.CheckLimit(QStringLiteral("Frequency"), -1e30f, 50.0f, 1e30f);
        });
    }
    console.show();
    return app.exec();
}

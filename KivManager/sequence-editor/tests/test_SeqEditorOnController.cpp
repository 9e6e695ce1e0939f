// The sequence editor as a user drives it through the browser on the demo
// controllers: what a load had to change is told, volts a waveform cannot
// reach are red and never run, the waveforms' numbers in a saved file come
// from their samples, and the executing state and the save panel follow
// the edits.

#include "../../sequence-browser/tests/BrowserStudioTest.h"

#include "DialogService.h"
#include "KeyedStatusBar.h"
#include "OutputSeqEditor.h"
#include "ProgramCrc.h"
#include "ScriptedDialogService.h"
#include "frmOutputSeqBrowser.h"

#include <QTreeWidget>
#include "AutoRmsPerProgramDemo.h"
#include "AppInfo.h"
#include "TestEnv.h"
#include "WaveformCheck.h"
#include "frmWaves.h"
#include "SeqFixture.h"
#include "SeqHelperWindows.h"
#include "SeqNumbers.h"
#include "StudioStandIns.h"
#include "StudioToolbarPictures.h"
#include "ToggleButton.h"
#include "WaveNumbers.h"
#include "clsKiv.h"
#include "frmOutputSeq.h"
#include "frmViewEdit.h"
#include "ShownControls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>

const char* testPluginServing();

namespace {

std::vector<float> wave(const std::function<float(int)>& f)
{
    std::vector<float> w(1024);
    for (int i = 0; i < 1024; ++i)
        w[size_t(i)] = f(i);
    return w;
}
// A sine of that amplitude in percent, with two decimals as the library keeps samples.
std::vector<float> sine(float amplitude)
{
    return wave([=](int i) {
        return std::round(amplitude * std::sin(float(i) * float(2 * M_PI) / 1024.0f) * 100.0f) / 100.0f;
    });
}
std::vector<float> square()
{
    return wave([](int i) { return i < 512 ? 100.0f : -100.0f; });
}

class SeqEditorOnController : public BrowserStudioTest {
protected:
    // The cases are about the editor, not about reading waveforms.
    SeqEditorOnController() { knownWaveformsShared = true; }
    // A three-phase sequence file in the sequence folder: DIRECT, nominal
    // 100 V on waveforms 1, 2, 3, `segments` time-based segments; its four
    // waveforms are a sine of 50 %, a full-scale square and full-scale
    // sines, each with the CRC a controller gives it. `change` edits the
    // sequence before it is written.
    static QString writeSequence(const QString& name, int segments,
                                 const std::function<void(SeqFixture&)>& change = {})
    {
        SeqFixture f;
        f.fill(segments, false);
        f.model.cbo[1].listIndex = 0;
        f.model.mCoupling = 0;
        for (int p = 1; p <= 3; ++p)
            f.model.tblProgram.setText(p, 1, "100.000000");
        const std::vector<float> shapes[] = {sine(50), square(), sine(100), sine(100)};
        for (int n = 1; n <= 4; ++n) {
            SeqWaveRow& w = f.waves.row(n);
            w.samples = shapes[n - 1];
            w.crcText = QString::number(CalcWaveformCRC(std::span<const float>(w.samples.data(), w.samples.size())));
            float dc = 0;
            CalcWaveRmsFactor(w.samples, dc, w.rmsFactor);
        }
        if (change)
            change(f);
        const QString path = frmOutputSeqBrowser::sequenceRoot() + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        f.store.CreateSequenceFile(path, true, false);
        return path;
    }
    // The user shows the browser, chooses the file and presses Open.
    static frmOutputSeq* openFromBrowser(frmKivStudio* s, const QString& path)
    {
        frmOutputSeqBrowser* b = browserOf(s);
        if (!b)
            return nullptr;
        s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
        QTreeWidget* list = b->view()->FileView;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == path) {
                // The user scrolls the file down into sight first.
                list->scrollToItem(list->topLevelItem(i));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->topLevelItem(i)).center());
            }
        QTest::mouseClick(b->view()->cmdOpenSave, Qt::LeftButton);
        return b->mFrmOutputSeq();
    }
    // A two-segment sequence file of that name opened from the browser on
    // the demo KIV-74 (s: the Studio); null where that fails.
    frmOutputSeq* openTwoSegments(ScriptedDialogService& dialogs, const QString& name, QPointer<frmKivStudio>& s)
    {
        const QString path = writeSequence(name, 2);
        s = connected(dialogs, "KIV-74");
        return s ? openFromBrowser(s, path) : nullptr;
    }
    // The user clicks a cell of the nominal table, types the text and presses Enter.
    static void typeInto(frmOutputSeq* w, int row, int col, const QString& text)
    {
        QTableView* v = w->tblProgram;
        const QRect cell = v->visualRect(v->model()->index(row, col));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(w->txtCellEdit->isVisible()) << "row " << row;
        QTest::keyClick(w->txtCellEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->txtCellEdit, text);
        QTest::keyClick(w->txtCellEdit, Qt::Key_Return);
    }
    static QColor shownColor(frmOutputSeq* w, int row, int col)
    {
        return w->tblProgram->model()->index(row, col).data(Qt::ForegroundRole).value<QColor>();
    }
    static void clickTool(frmOutputSeq* w, const QString& key)
    {
        QAction* a = w->toolButton(key);
        ASSERT_NE(a, nullptr) << qPrintable(key);
        QTest::mouseClick(w->toolBar->widgetForAction(a), Qt::LeftButton);
    }
    // The editor's WAVEFORMS key opens the library; null where it does not.
    static SeqWavesWindow* openLibrary(frmOutputSeq* w)
    {
        clickTool(w, "WAVEFORMS");
        return dynamic_cast<SeqWavesWindow*>(w->editor().mFrmWaves());
    }
    // EXECUTE on the editor, Yes to storing the sequence, program 7 checked
    // in the browser's save panel and Save: the controller runs program 7.
    static void executeAsProgram7(ScriptedDialogService& dialogs, frmKivStudio* s, frmOutputSeq* w)
    {
        frmOutputSeqBrowser* b = browserOf(s);
        dialogs.answerMsgBox(vbYes);
        QTest::mouseClick(w->cmdExecute, Qt::LeftButton);
        ASSERT_TRUE(b->IsSaveMode());
        checkProgram(b, 7);
        QTest::mouseClick(b->view()->cmdOpenSave, Qt::LeftButton);
        ASSERT_EQ(ask(s, ":PROG:EXEC?"), "7");
    }
    // A segment's volts as the user types them.
    struct SegmentVoltsCase {
        bool cycleBased;
        const char* nominal;   // typed first into phase A (above the half sine's maximum); "" leaves 100 V
        const char* volts;     // typed into phase A of the first segment
        bool red;              // the cell's mark afterwards
    };
    // One sequence file of a table of cases: what `change` does to its
    // model (cycle-based when the case says), and what the user does in
    // the sequence's window once it is open.
    struct SegmentVoltsFile {
        SegmentVoltsCase c;
        std::function<void(OutputSeqModel&)> change;
        std::function<void(frmOutputSeq*)> afterOpen;
        std::string trace;
    };
    // What the user does once, on the connected Studio, before the first
    // sequence opens.
    struct SegmentVoltsSteps {
        QString simulation;   // the simulation file; empty: the demo KIV-74
        std::function<void(frmKivStudio*)> beforeOpen;
    };
    // Each case's three-phase, two-segment sequence is written to a file of
    // its own; the Studio connects once and the steps are done; then, case
    // after case, the user opens the case's file from the browser (leaving
    // the last one's edits unsaved), types the case's volts, and the cell
    // is red, in the model and on screen, as the case says.
    void typeSegmentVolts(const std::vector<SegmentVoltsFile>& files, const SegmentVoltsSteps& steps = {})
    {
        std::vector<QString> paths;
        for (const SegmentVoltsFile& file : files)
            paths.push_back(writeSequence(QStringLiteral("Segments %1.fm3").arg(paths.size() + 1), 2,
                                          [&](SeqFixture& f) {
                                              OutputSeqModel& m = f.model;
                                              if (file.c.cycleBased) {
                                                  m.mTimeBased = false;
                                                  m.ckbCycleBased = 1;
                                                  m.tblSegments.setRows(2 + 2);
                                                  m.mSegmentRows = 2;
                                              }
                                              file.change(m);
                                          }));
        ScriptedDialogService dialogs;
        QPointer<frmKivStudio> s =
            steps.simulation.isEmpty() ? connected(dialogs, "KIV-74") : connectedTo(dialogs, steps.simulation);
        ASSERT_TRUE(s);
        // The Studio closes (and lets the files go) however the cases end.
        const auto close = qScopeGuard([&] {
            delete s.data();
            flush();
        });
        if (steps.beforeOpen)
            steps.beforeOpen(s);
        if (HasFatalFailure())
            return;
        for (size_t i = 0; i < files.size() && !HasFatalFailure(); ++i) {
            SCOPED_TRACE(files[i].trace);
            typeSegmentVoltsOf(dialogs, s, paths[i], files[i]);
        }
    }
    void typeSegmentVoltsOf(ScriptedDialogService& dialogs, frmKivStudio* s, const QString& path,
                            const SegmentVoltsFile& file)
    {
        const SegmentVoltsCase& c = file.c;
        frmOutputSeqBrowser* b = browserOf(s);
        ASSERT_NE(b, nullptr);
        // The last case's sequence holds typed volts: its changes are not saved.
        frmOutputSeq* before = b->mFrmOutputSeq();
        const bool askedToSave = before && before->model().fileDirty();
        if (askedToSave)
            dialogs.answerMsgBox(vbNo);
        const size_t asked = dialogs.prompts("msgbox").size();
        frmOutputSeq* w = openFromBrowser(s, path);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->model().mFileName, path);
        ASSERT_EQ(dialogs.prompts("msgbox").size(), asked + (askedToSave ? 1 : 0));
        if (askedToSave) {
            EXPECT_EQ(dialogs.last()->title, "Save Changes");
        }
        ASSERT_EQ(w->ckbCycleBased->isChecked(), c.cycleBased);
        if (file.afterOpen)
            file.afterOpen(w);
        if (HasFatalFailure())
            return;
        clickTool(w, "WAVEFORMS");
        auto* waves = dynamic_cast<SeqWavesWindow*>(w->editor().mFrmWaves());
        ASSERT_NE(waves, nullptr);
        ASSERT_EQ(waves->window()->tblWave->item(0, 3)->text(), "102,36");
        ASSERT_EQ(waves->window()->tblWave->item(1, 3)->text(), "150,00");

        if (*c.nominal)
            typeInto(w, 1, 1, QString::fromLatin1(c.nominal));
        QTableView* v = w->tblSegments;
        const int row = OutputSeqModel::FirstSegmentRow, col = OutputSeqModel::colVoltsA;
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, col)).center());
        ASSERT_TRUE(w->txtCellEdit->isVisible());
        QTest::keyClick(w->txtCellEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->txtCellEdit, QString::fromLatin1(c.volts));
        QTest::keyClick(w->txtCellEdit, Qt::Key_Return);
        EXPECT_EQ(w->model().tblSegments.foreColor(row, col) == SeqGrid::Red, c.red);
        EXPECT_EQ(v->model()->index(row, col).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red), c.red);
        EXPECT_EQ(w->model().mLimitError, c.red || *c.nominal);
    }
    // A case on a sequence whose own Auto RMS box is on; swapped: phase A's
    // nominal on the square (waveform 2, 150 V), its first segment on the
    // half sine (waveform 1, 102.36 V).
    struct AutoRmsCase {
        bool swapped;
        SegmentVoltsCase c;
    };
    static SegmentVoltsFile autoRmsFile(const AutoRmsCase& k, std::function<void(frmOutputSeq*)> afterOpen = {})
    {
        const SegmentVoltsCase c = k.c;
        const bool swapped = k.swapped;
        return {c,
                [swapped](OutputSeqModel& m) {
                    m.ckbAutoRms = 1;
                    if (!swapped)
                        return;
                    m.cboWave[0].selected = 1;
                    m.tblSegments.setValue(OutputSeqModel::FirstSegmentRow, OutputSeqModel::colWaveA, 1);
                },
                std::move(afterOpen),
                std::string(swapped ? "nominal on the square, " : "") + c.nominal + " " + c.volts};
    }
    // In the browser's save panel the user checks program p's row: a click
    // on the row, then Space.
    static void checkProgram(frmOutputSeqBrowser* b, int p)
    {
        QTableView* g = b->view()->gridPrograms;
        QAbstractItemModel* m = g->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toInt() == p) {
                g->scrollTo(m->index(r, 1));
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(m->index(r, 1)).center());
            }
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Space);
    }
};

} // namespace

// A file with more segments than the controller takes, or with waveform
// numbers it lacks, opens cut or with the sine in their place: the user is
// told and the sequence shows as changed.
TEST_F(SeqEditorOnController, ALoadThatCutsOrSubstitutesIsToldAndMarksTheSequenceChanged)
{
    const struct {
        const char* model;
        int segments;
        bool foreignWaveforms;
        const char* title;
        int segmentsLoaded;
    } cases[] = {
        {"KIV-7", 60, false, "Too Many Segments", 50},
        {"KIV-74", 3, true, "Waveform Substituted", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ScriptedDialogService dialogs;
        const QString path = writeSequence("Load.fm3", c.segments, [&](SeqFixture& f) {
            if (!c.foreignWaveforms)
                return;
            f.model.tblSegments.setValue(2, OutputSeqModel::colWaveA, 40);
            f.model.tblSegments.setValue(3, OutputSeqModel::colWaveA + 1, 77);
        });
        QPointer<frmKivStudio> s = connected(dialogs, c.model);
        ASSERT_TRUE(s);
        frmOutputSeq* w = openFromBrowser(s, path);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->model().mFileName, path);
        const auto boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(w->model().NumSegs(), c.segmentsLoaded);
        EXPECT_TRUE(w->model().fileDirty());
        EXPECT_TRUE(w->windowTitle().endsWith("*")) << qPrintable(w->windowTitle());
        EXPECT_TRUE(w->toolButton("REVERT")->isEnabled());
        if (c.foreignWaveforms) {
            EXPECT_EQ(w->model().tblSegments.value(2, OutputSeqModel::colWaveA).toInt(), 1);
            EXPECT_EQ(w->model().tblSegments.value(3, OutputSeqModel::colWaveA + 1).toInt(), 1);
        }
        // Revert reads the file again: told again, changed again.
        clickTool(w, "REVERT");
        EXPECT_EQ(dialogs.prompts("msgbox").size(), 2u);
        EXPECT_TRUE(w->model().fileDirty());
        delete s.data();
        flush();
    }
}

// Each waveform's Max Vrms comes from its samples: the waveform window
// shows it, volts above it turn red as they are typed, and a sequence with
// red volts is not executed (nothing reaches the controller).
TEST_F(SeqEditorOnController, VoltsAboveTheirWaveformsMaxVrmsAreRedAndNeverRun)
{
    ScriptedDialogService dialogs;
    const QString path = writeSequence("Limits.fm3", 2);
    QPointer<frmKivStudio> s = connected(dialogs, "KIV-74");
    ASSERT_TRUE(s);
    frmOutputSeq* w = openFromBrowser(s, path);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
    ASSERT_FALSE(w->model().mLimitError);

    // 204.75 / 2.0 - 0.01 for the half sine; the square and the full sine
    // are held to 150 V.
    clickTool(w, "WAVEFORMS");
    auto* waves = dynamic_cast<SeqWavesWindow*>(w->editor().mFrmWaves());
    ASSERT_NE(waves, nullptr);
    QTableWidget* table = waves->window()->tblWave;
    ASSERT_GE(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 3)->text(), "102.36");
    EXPECT_EQ(table->item(1, 3)->text(), "150.00");
    EXPECT_EQ(table->item(2, 3)->text(), "150.00");

    const struct {
        int row;           // phase A on waveform 1, B on 2
        const char* volts;
        bool red;
    } cases[] = {{1, "102.36", false}, {1, "102.37", true}, {2, "150", false}, {2, "299", true}, {1, "100", false}};
    for (const auto& c : cases) {
        typeInto(w, c.row, 1, c.volts);
        EXPECT_EQ(w->model().tblProgram.foreColor(c.row, 1) == SeqGrid::Red, c.red) << c.row << " " << c.volts;
        EXPECT_EQ(shownColor(w, c.row, 1) == QColor(Qt::red), c.red) << c.row << " " << c.volts;
    }
    ASSERT_EQ(w->model().tblProgram.foreColor(2, 1), SeqGrid::Red);
    ASSERT_TRUE(w->model().mLimitError);

    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    const size_t asked = dialogs.prompts("msgbox").size();
    QTest::mouseClick(w->cmdExecute, Qt::LeftButton);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), asked + 1);
    EXPECT_TRUE(dialogs.last()->text.contains("outside the allowable limits")) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(w->cmdExecute->isChecked());
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
}

// A segment's volts are held to its own waveform's Max Vrms as the library
// works it out from the samples (the demo KIV-74 has Transient Auto RMS on),
// not to the nominal waveform's; the boundary itself is allowed, and the
// numbers are typed and shown in the user's locale.
TEST_F(SeqEditorOnController, SegmentVoltsAreHeldToTheirWaveformsMaxVrms)
{
    // Phase A: nominal 100 V on waveform 1 (half sine, 102.36 V at most); its
    // first segment on waveform 2 (square, 150 V).
    const struct {
        bool cycleBased;
        bool autoRms;          // the file's own Auto RMS box
        const char* nominal;   // typed first; "" leaves the file's 100 V
        const char* volts;     // typed into phase A of the first segment
        bool red;
    } cases[] = {
        {false, false, "", "102,37", false},   // above the nominal waveform's maximum only
        {false, false, "", "150", false},
        {false, false, "", "150,01", true},
        {false, false, "110", "100", false},   // ramps down from 110 V, below the square's 150 V
        {true, false, "", "102,37", false},
        {true, false, "110", "100", false},
        {true, true, "", "150", false},
        {true, true, "", "150,01", true},
        {true, true, "", "102,37", false},
    };
    std::vector<SegmentVoltsFile> files;
    for (const auto& c : cases) {
        const bool autoRms = c.autoRms;
        files.push_back({{c.cycleBased, c.nominal, c.volts, c.red},
                         [autoRms](OutputSeqModel& m) { m.ckbAutoRms = autoRms ? 1 : 0; },
                         {},
                         std::string(c.cycleBased ? "cycle-based" : "time-based") + (c.autoRms ? ", Auto RMS " : " ") +
                             c.nominal + " " + c.volts});
    }
    ScopedLocale de("de_DE");
    typeSegmentVolts(files);
}

// With Auto RMS off, a segment's volts are held to its phase's nominal
// waveform's Max Vrms, not to the segment's own waveform's: at the maximum
// itself they pass, just above it they turn red. The numbers are in the
// user's locale.

// Auto RMS as the controller's "Transient Auto RMS", cleared by a click on
// the session window's Setup page.
TEST_F(SeqEditorOnController, WithTransientAutoRmsOffSegmentVoltsAreHeldToTheNominalWaveform)
{
    const AutoRmsCase cases[] = {
        {false, {true, "", "102,37", true}},    // the nominal half sine's 102.36 V counts
        {false, {true, "", "102,36", false}},   // its maximum itself
        {true, {true, "", "120", false}},       // above the segment's own half sine only
    };
    SegmentVoltsSteps steps;
    steps.beforeOpen = [](frmKivStudio* s) {
        frmViewEdit* session = s->mFrmKiv;
        session->ShowWindow();
        ASSERT_TRUE(session->SelectTab("Setup"));
        QCheckBox* box = captioned<QCheckBox>(session, QStringLiteral("Transient Auto RMS"));
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->text(), "Transient Auto RMS");
        ASSERT_TRUE(box->isVisible());
        ASSERT_TRUE(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->isChecked(); }, 5000));
        EXPECT_EQ(ask(s, ":TRANS:AUTO?"), "0");
    };
    std::vector<SegmentVoltsFile> files;
    for (const AutoRmsCase& k : cases)
        files.push_back(autoRmsFile(k));
    ScopedLocale de("de_DE");
    typeSegmentVolts(files, steps);
}

// Auto RMS per program (firmware 5.20): the sequence's own "Auto RMS" box,
// cleared by a click once the sequence is open; left on, the segment's own
// waveform holds.
TEST_F(SeqEditorOnController, WithTheSequencesAutoRmsOffSegmentVoltsAreHeldToTheNominalWaveform)
{
    const struct {
        bool clear;
        AutoRmsCase k;
    } cases[] = {
        {true, {false, {true, "", "102,37", true}}},
        {true, {true, {true, "", "120", false}}},
        {false, {true, {true, "", "120", true}}},
    };
    SegmentVoltsSteps steps;
    steps.simulation =
        DemoControllers::fileFromText(AutoRmsPerProgramDemoText(), TestEnv::freshFolder("autorms") + "/KIV-74.mdb");
    std::vector<SegmentVoltsFile> files;
    for (const auto& c : cases) {
        const bool clear = c.clear;
        files.push_back(autoRmsFile(c.k, [clear](frmOutputSeq* w) {
            ASSERT_TRUE(w->ckbAutoRms->isVisible());
            ASSERT_TRUE(w->ckbAutoRms->isChecked());
            if (!clear)
                return;
            QTest::mouseClick(w->ckbAutoRms, Qt::LeftButton, {}, QPoint(8, w->ckbAutoRms->height() / 2));
            ASSERT_FALSE(w->ckbAutoRms->isChecked());
        }));
    }
    ScopedLocale de("de_DE");
    typeSegmentVolts(files, steps);
}

// A saved file holds each waveform's RMS factor as its samples give it,
// for the rows of the file and for those the reference database gave; a
// file that held 0 for them is not believed.
TEST_F(SeqEditorOnController, TheRmsFactorsOfASavedFileComeFromTheSamples)
{
    ScriptedDialogService dialogs;
    const QString path = writeSequence("Factors.fm3", 2, [](SeqFixture& f) {
        for (int n = 1; n <= 4; ++n)
            f.waves.row(n).rmsFactor = 0;   // as an older writer left it
    });
    QPointer<frmKivStudio> s = connected(dialogs, "KIV-74");
    ASSERT_TRUE(s);
    frmOutputSeq* w = openFromBrowser(s, path);
    ASSERT_NE(w, nullptr);
    frmOutputSeqBrowser* b = browserOf(s);
    clickTool(w, "SAVEAS");
    ASSERT_TRUE(b->IsSaveMode());
    b->view()->txtFileName->setText("Factors again");
    QTest::mouseClick(b->view()->cmdOpenSave, Qt::LeftButton);
    const QString saved = frmOutputSeqBrowser::sequenceRoot() + "/Factors again.fm3";
    ASSERT_TRUE(QFileInfo::exists(saved)) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");

    Database db = Database::open(saved, Database::ReadOnly);
    const struct {
        int number;
        float factor;
    } known[] = {{1, 2.0f}, {2, 0.7071f}, {3, 1.0f}};
    for (const auto& k : known) {
        Recordset rs = db.openRecordset(Query("WaveformInfo").where("Number", k.number));
        ASSERT_FALSE(rs.eof()) << k.number;
        EXPECT_NEAR(rs.toSingle("RMS Factor"), k.factor, 1e-4) << k.number;
    }
    // Every row, the reference database's included, agrees with its samples.
    int rows = 0;
    for (Recordset rs = db.openTable("WaveformInfo"); !rs.eof(); rs.moveNext()) {
        const int n = rs.toInteger16("Number");
        std::vector<float> samples;
        for (Recordset v = db.openTable(QString("Waveform%1").arg(n)); !v.eof(); v.moveNext())
            samples.push_back(v.toSingle("Value"));
        float dc = 0, factor = 0;
        CalcWaveRmsFactor(samples, dc, factor);
        EXPECT_FLOAT_EQ(rs.toSingle("RMS Factor"), factor) << n;
        if (n > 4) {
            EXPECT_GT(factor, 0.0f) << "waveform " << n << " of the reference database";
        }
        ++rows;
    }
    EXPECT_EQ(rows, s->mFrmKiv->mMaxWaveforms);
}

// An edit of the sequence the controller executes puts out EXECUTE and
// marks the program panel; Save As then offers the program the sequence
// was saved into, stores the new version there, and EXECUTE runs it.
TEST_F(SeqEditorOnController, EditingTheExecutingSequenceFollowsToSaveAsAndRun)
{
    ScriptedDialogService dialogs;
    const QString path = writeSequence("Run.fm3", 2);
    QPointer<frmKivStudio> s = connected(dialogs, "KIV-74");
    ASSERT_TRUE(s);
    frmOutputSeq* w = openFromBrowser(s, path);
    ASSERT_NE(w, nullptr);
    frmOutputSeqBrowser* b = browserOf(s);
    OutputSeqBrowserView* v = b->view();
    OutputSeqEditor& e = w->editor();

    // Stored into program 7 and run through the save panel.
    dialogs.answerMsgBox(vbYes);
    QTest::mouseClick(w->cmdExecute, Qt::LeftButton);
    ASSERT_TRUE(b->IsSaveMode());
    checkProgram(b, 7);
    ASSERT_EQ(b->checkedPrograms(), QList<int>{7});
    QTest::mouseClick(v->cmdOpenSave, Qt::LeftButton);
    ASSERT_FALSE(b->IsSaveMode());
    ASSERT_EQ(ask(s, ":PROG:EXEC?"), "7");
    ASSERT_TRUE(w->cmdExecute->isChecked());
    StatusPanel* prog = w->staStatus->panel("PROG");
    ASSERT_NE(prog, nullptr);
    EXPECT_EQ(prog->panelText(), "Program 7");
    EXPECT_TRUE(prog->panelEnabled());
    const QString first = programCrc(s, 7);

    // An edit: the controller runs what is no longer this sequence.
    typeInto(w, 1, 1, "90");
    EXPECT_NE(e.model.staStatus.value("CRC").text, first);
    EXPECT_EQ(prog->panelText(), "Program 7*");
    EXPECT_FALSE(prog->panelEnabled());
    EXPECT_FALSE(w->cmdExecute->isChecked());
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7") << "nothing was sent for the edit";

    // Save As offers program 7 still, and stores the edited sequence there.
    clickTool(w, "SAVEAS");
    ASSERT_TRUE(b->IsSaveMode());
    EXPECT_EQ(b->checkedPrograms(), QList<int>{7});
    QTest::mouseClick(v->cmdOpenSave, Qt::LeftButton);
    ASSERT_FALSE(b->IsSaveMode());
    EXPECT_EQ(e.model.ActiveProgram(), 7);
    EXPECT_EQ(programCrc(s, 7), e.model.staStatus.value("CRC").text);
    EXPECT_NE(programCrc(s, 7), first);
    EXPECT_FALSE(e.model.fileDirty());

    // EXECUTE runs the stored sequence again.
    QTest::mouseClick(w->cmdExecute, Qt::LeftButton);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_TRUE(w->cmdExecute->isChecked());
    EXPECT_EQ(prog->panelText(), "Program 7");
    EXPECT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
}

// The waveform lists show the titles the library read: each phase's list
// the title, the segment picker of a one-phase sequence "n - title".
TEST_F(SeqEditorOnController, TheWaveformListsShowTheLibrarysTitles)
{
    for (int form : {3, 1}) {
        SCOPED_TRACE(form);
        ScriptedDialogService dialogs;
        // Waveforms of their own: rows that hold the same waveform (the same
        // CRC) share one title, as the reference database's copies do.
        const QString path = writeSequence(QString("Titles.fm%1").arg(form), 2, [&](SeqFixture& f) {
            f.model.mKivForm = form;
            for (int n = 1; n <= 4; ++n) {
                SeqWaveRow& w = f.waves.row(n);
                w.samples = sine(float(20 + 7 * n));
                w.crcText = QString::number(CalcWaveformCRC(std::span<const float>(w.samples.data(), w.samples.size())));
            }
        });
        QPointer<frmKivStudio> s = connected(dialogs, "KIV-74");
        ASSERT_TRUE(s);
        frmOutputSeq* w = openFromBrowser(s, path);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->model().mKivForm, form);
        for (int n = 1; n <= 4; ++n) {
            EXPECT_EQ(w->cboWave[0]->itemText(n - 1), QString("Wave %1").arg(n));
            EXPECT_EQ(w->model().cboWF.items.value(n - 1),
                      form == 3 ? QString::number(n) : QString("%1 - Wave %1").arg(n));
        }
        delete s.data();
        flush();
    }
}

// The frequency box's right button opens the adjust panel for the nominal
// frequency; a press on a caption ends an open cell edit, keeping the text;
// the plot boxes follow the enabled state of the other controls.
TEST_F(SeqEditorOnController, MouseOnTheBoxesCaptionsAndPlotBoxes)
{
    ScriptedDialogService dialogs;
    const QString path = writeSequence("Mouse.fm3", 2);
    QPointer<frmKivStudio> s = connected(dialogs, "KIV-74");
    ASSERT_TRUE(s);
    frmOutputSeq* w = openFromBrowser(s, path);
    ASSERT_NE(w, nullptr);
    OutputSeqEditor& e = w->editor();
    ASSERT_NE(e.mFrmAdjust(), nullptr);
    ASSERT_FALSE(e.mFrmAdjust()->isVisible());
    QTest::mouseClick(w->num[0], Qt::RightButton);
    EXPECT_TRUE(e.mFrmAdjust()->isVisible());
    EXPECT_EQ(e.mFrmAdjust()->mode(), 4);

    QTableView* v = w->tblProgram;
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(1, 1)).center());
    ASSERT_TRUE(w->txtCellEdit->isVisible());
    QTest::keyClick(w->txtCellEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->txtCellEdit, "95");
    QLabel* caption = nullptr;
    for (QLabel* l : w->fra0->findChildren<QLabel*>())
        if (l->isVisible() && !caption)
            caption = l;
    ASSERT_NE(caption, nullptr);
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_FALSE(w->txtCellEdit->isVisible());
    EXPECT_EQ(SeqNum::parse(w->model().tblProgram.text(1, 1)).value_or(0), 95.0);

    e.EnableControls(false);
    for (QCheckBox* c : w->ckbWave)
        EXPECT_FALSE(c->isEnabled()) << qPrintable(c->objectName());
    e.EnableControls(true);
    for (QCheckBox* c : w->ckbWave)
        EXPECT_TRUE(c->isEnabled()) << qPrintable(c->objectName());
}

// The library opened from the editor shows the editor's status while the
// sequence is stored (the busy layout with the store's text, then the
// normal one), and its CAPTURE panel brings up the session's Probe page.
TEST_F(SeqEditorOnController, TheLibraryShowsTheEditorsStatusAndItsPanelsReachTheSession)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeq* w = openTwoSegments(dialogs, "Relay.fm3", s);
    ASSERT_NE(w, nullptr);
    SeqWavesWindow* waves = openLibrary(w);
    ASSERT_NE(waves, nullptr);
    frmWaves* library = waves->window();
    StatusPanel* status = library->staStatus->panel("STATUS");
    ASSERT_NE(status, nullptr);
    QStringList texts;
    QObject recording;  // ends the recording with the test
    QObject::connect(&w->editor(), &OutputSeqEditor::statusChanged, &recording, [&] {
        if (status->isVisibleTo(library))
            texts << status->panelText();
    });

    executeAsProgram7(dialogs, s, w);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(texts.contains("Storing program 7...")) << qPrintable(texts.join(" | "));
    // Back to the normal layout afterwards.
    EXPECT_FALSE(status->isVisibleTo(library));
    EXPECT_TRUE(library->staStatus->panel("CAPTURE")->isVisibleTo(library));
    EXPECT_TRUE(library->tblWave->isEnabled());

    // Capture switched on in the session's Probe page reaches the library's
    // CAPTURE panel; a click on it there brings the Probe page up again.
    StatusPanel* capture = library->staStatus->panel("CAPTURE");
    ASSERT_FALSE(capture->panelEnabled());
    ASSERT_TRUE(s->mFrmKiv->SelectTab("Probe"));
    QCheckBox* box = captioned<QCheckBox>(s->mFrmKiv, "Capture");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(capture->panelEnabled());
    StatusPanel* sessionCapture = shownPanel(s->mFrmKiv, "CAPTURE");
    ASSERT_NE(sessionCapture, nullptr);
    EXPECT_EQ(capture->toolTip(), sessionCapture->toolTip());
    ASSERT_TRUE(s->mFrmKiv->SelectTab("Setup"));
    QTest::mouseClick(capture, Qt::LeftButton);
    EXPECT_EQ(s->mFrmKiv->selectedTabKey(), "Probe");
}

// The editor's OUTPUT key shows the output's lamp beside its caption, as the
// Studio's key does, and the lamp follows the controller: on from the
// Studio's key, off from the editor's own.
TEST_F(SeqEditorOnController, TheOutputKeyShowsTheOutputsLampAndFollowsTheController)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeq* w = openTwoSegments(dialogs, "Lamp.fm3", s);
    ASSERT_NE(w, nullptr);
    QAction* output = w->tlbMain->actions().value(0);
    ASSERT_NE(output, nullptr);
    auto* key = qobject_cast<QToolButton*>(w->tlbMain->widgetForAction(output));
    ASSERT_NE(key, nullptr);
    const auto lamp = [](const QIcon& icon) { return icon.pixmap(QSize(24, 24)).toImage(); };
    const auto shows = [&](const char* picture) {
        return key->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !key->icon().isNull()
            && lamp(key->icon()) == lamp(StudioToolbarPicture(QString::fromLatin1(picture)));
    };
    EXPECT_TRUE(shows("OUTPUT_OFF"));

    const auto press = [](QWidget* button) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled() && button->isVisible(); }, 10000));
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // The Studio's key, with room for its whole toolbar.
    s->resize(s->sizeHint().expandedTo(QSize(1400, 900)));
    s->show();
    press(s->tlbMain->widgetForAction(s->tlbButton("OUTPUT")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return output->isChecked(); }, 10000));
    EXPECT_EQ(ask(s, ":OUTP?"), "1");
    EXPECT_TRUE(shows("OUTPUT_ON"));

    w->show();
    press(key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !output->isChecked(); }, 10000));
    EXPECT_EQ(ask(s, ":OUTP?"), "0");
    EXPECT_TRUE(shows("OUTPUT_OFF"));
}

// A waveform imported through a plug-in with finer samples than the
// controller keeps is kept as the controller will hold it: after a run the
// sequence's CRC of it is the controller's, so the next run does not send it
// again.
TEST_F(SeqEditorOnController, AWaveformImportedThroughAPlugInIsKeptAsTheControllerHoldsIt)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeq* w = openTwoSegments(dialogs, "Fine.fm3", s);
    ASSERT_NE(w, nullptr);
    SeqWavesWindow* waves = openLibrary(w);
    ASSERT_NE(waves, nullptr);
    frmWaves* library = waves->window();

    const QString plugins = AppInfo::programPath(QStringLiteral("Waveforms"), QStringLiteral("Plugins"));
    const QString plugin = QString::fromLocal8Bit(testPluginServing());
    ASSERT_TRUE(QDir().mkpath(plugins) && QFile::copy(plugin, plugins + u'/' + QFileInfo(plugin).fileName()));
    const auto cleanUp = qScopeGuard([&] { QDir(plugins).removeRecursively(); });
    const QString fine = TestEnv::freshFolder("seq-fine") + "/fine.txt";
    QFile f(fine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    std::vector<float> samples(1024);
    for (int i = 0; i < 1024; ++i) {
        samples[size_t(i)] = 99.0f * std::sin(float(i) * float(2 * M_PI) / 1024.0f);
        f.write(QByteArray::number(double(samples[size_t(i)]), 'f', 6) + '\n');
    }
    f.close();
    // Row 2 (phase B's waveform), then Import with the plug-in's type, which
    // follows the two built-in ones.
    QTableWidget* tbl = library->tblWave;
    QTest::mouseClick(tbl->viewport(), Qt::LeftButton, {}, tbl->visualRect(tbl->model()->index(1, 1)).center());
    dialogs.answerFile(fine, 3);
    QTest::mouseClick(library->toolBar->widgetForAction(library->actImport), Qt::LeftButton);
    const SeqWaveRow imported = waves->waveRow(2);
    ASSERT_EQ(imported.samples.size(), 1024u);
    // The row keeps the samples as the controller will hold them, not as
    // finely as the file gives them.
    EXPECT_NE(QString::number(CalcWaveformCRC(std::span<const float>(samples.data(), samples.size()))),
              imported.crcText);

    executeAsProgram7(dialogs, s, w);
    if (HasFatalFailure())
        return;
    const std::optional<qint16> held =
        ParseWaveformCrcs(ask(s, ":PROG:WFCRC?"), s->engine().identity().mMaxWaveforms).at(1);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(waves->waveRow(2).crcText, QString::number(*held));
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(waves->waveRow(2).samples[i], samples[i], 0.005f) << i;
}

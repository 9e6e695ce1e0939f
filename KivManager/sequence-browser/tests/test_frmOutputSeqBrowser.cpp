// The way a user reaches the sequence editor: the Studio's OUTPUT_SEQ button
// brings the sequence browser forward, which lists the sequence files and
// opens one in its editor, bound to the Studio's live session.

#include "BrowserStudioTest.h"
#include "TestSteps.h"
#include "TestSequenceDocument.h"
#include "frmTestSequence.h"

#include "DialogService.h"
#include "Reachability.h"
#include "ThreadTimes.h"
#include "WaitWatch.h"
#include "frmOutputSeqBrowser.h"
#include "../../sequence-editor/tests/SeqFixture.h"
#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "clsKiv.h"
#include "frmOutputSeq.h"
#include "frmAdjust.h"
#include "MarkerSlider.h"
#include "NumberText.h"
#include "SeqAdjustPanel.h"
#include "StudioAdjust.h"
#include "frmViewEdit.h"
#include "ToggleButton.h"
#include "OutputSeqEditor.h"
#include "ProgramCrc.h"
#include "SeqMinimalParts.h"
#include "SeqHelperWindows.h"
#include "Twips.h"
#include "WindowRegistry.h"

#include "ExchangeWait.h"
#include "frmViewEditState.h"
#include "ShownControls.h"
#include "SeqNumbers.h"
#include "WireTranscript.h"
#include "WindowList.h"
#include "frmMDI.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include "LoopbackScpiServer.h"
#include "SimController.h"
#include "VisaSession.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <QAction>
#include "KivError.h"
#include "Database.h"
#include <QHeaderView>
#include <QSignalSpy>
#include <QUrl>
#include <QMimeData>
#include <QGuiApplication>
#include <QClipboard>
#include <QTableView>
#include "ProgramValues.h"
#include "AppSettings.h"
#include "KeyedStatusBar.h"
#include <QColor>
#include <QFont>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTest>
#include <QStyleOptionViewItem>
#include <QStyle>
#include <QMouseEvent>
#include <QDrag>
#include <QMimeData>
#include <QDropEvent>
#include <QTreeWidgetItemIterator>
#include <QToolBar>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QApplication>
#include <QPushButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

class SeqBrowserTest : public BrowserStudioTest {
protected:
    // The cases are about the browser, not about reading waveforms.
    SeqBrowserTest() { knownWaveformsShared = true; }
    // A three-phase sequence file in the sequence folder (a sub-folder too).
    // Its waveforms are curves of whole percents, each with its own CRC, as
    // a controller computes it from the samples it was sent. Waveform 3, a
    // sine of 63 %, allows about 129 V; the others 150 V.
    // With onWaveformOne, every phase of the nominal values and the segments
    // runs on waveform 1, which the controller never takes from a sequence.
    static QString writeSequence(const QString& relative, bool onWaveformOne = false,
                                 const std::function<void(SeqFixture&)>& change = {})
    {
        SeqFixture f;
        f.fill(2, false);
        if (change)
            change(f);
        if (onWaveformOne) {
            for (int p = 1; p <= 3; ++p)
                f.model.cboWave[p - 1].selected = 0;
            for (int r = OutputSeqModel::FirstSegmentRow; r < f.model.tblSegments.rows(); ++r)
                for (int k = 0; k < 3; ++k)
                    f.model.tblSegments.setValue(r, OutputSeqModel::colWaveA + k, 1);
        }
        const float amplitudes[] = {90, 95, 63, 97};
        for (int n = 1; n <= 4; ++n) {
            SeqWaveRow& w = f.waves.row(n);
            for (size_t i = 0; i < w.samples.size(); ++i)
                w.samples[i] = std::round(amplitudes[n - 1] * std::sin(float(i) * float(2 * M_PI) / 1024.0f));
            w.crcText = QString::number(CalcWaveformCRC(std::span<const float>(w.samples.data(), w.samples.size())));
        }
        const QString path = frmOutputSeqBrowser::sequenceRoot() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        f.store.CreateSequenceFile(path, true, false);
        return path;
    }
    // Connects a Studio into s and shows its browser, as the Sequences key
    // does; null (the test failed) when either failed.
    frmOutputSeqBrowser* shownBrowser(ScriptedDialogService& dialogs, QPointer<frmKivStudio>& s)
    {
        s = connected(dialogs);
        EXPECT_TRUE(s);
        auto* browser = s ? browserOf(s) : nullptr;
        if (browser)
            s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
        return browser;
    }
    // As shownBrowser, once the browser shows and its grid takes input;
    // null (the test failed) when it did not.
    frmOutputSeqBrowser* readyBrowser(ScriptedDialogService& dialogs, QPointer<frmKivStudio>& s)
    {
        frmOutputSeqBrowser* browser = shownBrowser(dialogs, s);
        OutputSeqBrowserView* v = browser ? browser->view() : nullptr;
        const bool ready = v && QTest::qWaitFor([v] { return v->isVisible() && v->gridPrograms->isEnabled(); }, 10000);
        EXPECT_TRUE(ready);
        return ready ? browser : nullptr;
    }
    // The browser of a connected Studio, showing file in its editor; null
    // (the test failed) when the Studio did not connect or the file did not open.
    static frmOutputSeqBrowser* openedIn(frmKivStudio* s, const QString& file)
    {
        auto* browser = browserOf(s);
        EXPECT_NE(browser, nullptr);
        return browser && browser->OpenFile(file) ? browser : nullptr;
    }
    // Field of program p's definition as the controller holds it.
    static QString held(frmKivStudio* s, int p, const QString& field)
    {
        const QStringList parts = ask(s, QStringLiteral(":PROG:NAME %1;:PROG:DEF?").arg(p)).split(QLatin1Char(','));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            if (parts[i].trimmed() == field)
                return parts[i + 1].trimmed();
        return QString();
    }
    // The CRC of user waveform n as the controller lists it.
    static QString waveformCrc(frmKivStudio* s, int n)
    {
        return ask(s, ":PROG:WFCRC?").split(QLatin1Char(',')).value(n - 1).trimmed();
    }
    // The grid's cell of program p (its row wherever sorting put it).
    static QVariant cell(frmOutputSeqBrowser* b, int p, int column, int role = Qt::DisplayRole)
    {
        QAbstractItemModel* m = b->view()->gridPrograms->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toInt() == p)
                return m->index(r, column).data(role);
        return {};
    }
    // The user presses F5 in the programs grid.
    static void pressRefresh(frmOutputSeqBrowser* b)
    {
        OutputSeqBrowserView* v = b->view();
        QWidget* top = v->window();
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
        v->gridPrograms->setFocus();
        QTest::keyClick(v->gridPrograms, Qt::Key_F5);
    }
    // The user chooses a file of the root folder in the list and presses Open.
    static void openInList(frmOutputSeqBrowser* b, const QString& path)
    {
        QTreeWidget* list = b->view()->FileView;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == path)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->topLevelItem(i)).center());
        QTest::mouseClick(b->view()->cmdOpenSave, Qt::LeftButton);
    }
    // The user clicks (or double-clicks) program p's row in the grid.
    static void clickRow(frmOutputSeqBrowser* b, int p, bool twice = false)
    {
        QTableView* g = b->view()->gridPrograms;
        QAbstractItemModel* m = g->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toInt() == p) {
                g->scrollTo(m->index(r, 1));
                const QPoint at = g->visualRect(m->index(r, 1)).center();
                if (!twice) {
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
                    return;
                }
                // A double click as the window system delivers it: all its
                // events queue up at once, so the later ones may arrive
                // while the first press is still being handled.
                const QPoint global = g->viewport()->mapToGlobal(at);
                for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                             QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                    const bool down = t != QEvent::MouseButtonRelease;
                    QCoreApplication::postEvent(g->viewport(),
                                                new QMouseEvent(t, QPointF(at), QPointF(global), Qt::LeftButton,
                                                                down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
                }
                QCoreApplication::sendPostedEvents(g->viewport());
                QCoreApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no row for program " << p;
    }
    // A key pressed in the grid.
    static void gridKey(frmOutputSeqBrowser* b, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        b->view()->gridPrograms->setFocus();
        QTest::keyClick(b->view()->gridPrograms, Qt::Key(key), m);
    }
    // In save mode the user checks exactly these programs: with the mouse,
    // a click on the mark of each row to change; with the keys, a click on
    // the row (it moves the cursor only) and Space.
    static void checkOnly(frmOutputSeqBrowser* b, const QList<int>& programs, bool mouse = false)
    {
        QTableView* g = b->view()->gridPrograms;
        QAbstractItemModel* m = g->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex mark = m->index(r, ProgramsGridModel::colNumber);
            const int p = mark.data().toInt();
            if ((mark.data(Qt::CheckStateRole).toInt() == Qt::Checked) == programs.contains(p))
                continue;
            if (!mouse) {
                clickRow(b, p);
                gridKey(b, Qt::Key_Space);
                continue;
            }
            g->scrollTo(mark);
            QStyleOptionViewItem option;
            option.initFrom(g->viewport());
            option.rect = g->visualRect(mark);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            const QRect box = g->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, g);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, box.center());
        }
        EXPECT_EQ(b->checkedPrograms().size(), programs.size());
    }
    // The main window shown and active, with a Studio connected in it as
    // File > KIV Studio opens it; null (the test failed) when that failed.
    QPointer<frmKivStudio> studioInMain(frmMDI& main, ScriptedDialogService& dialogs)
    {
        main.MDIForm_Load(StartupKeys{false, true});
        main.show();
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
        QPointer<frmKivStudio> s = connected(dialogs);
        EXPECT_TRUE(s);
        if (s)
            WindowRegistry::showAsChild(s);
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
        return s;
    }
    // The browser of a Studio connected in the main window, shown with the
    // Studio's button; null (the test failed) when either is missing.
    OutputSeqBrowserView* browserInMain(frmMDI& main, ScriptedDialogService& dialogs)
    {
        QPointer<frmKivStudio> s = studioInMain(main, dialogs);
        frmOutputSeqBrowser* browser = s ? browserOf(s) : nullptr;
        EXPECT_NE(browser, nullptr);
        if (!browser)
            return nullptr;
        s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
        return browser->view();
    }
    static std::string focusName()
    {
        QWidget* f = QApplication::focusWidget();
        return f ? (f->objectName() + " " + f->metaObject()->className()).toStdString() : "none";
    }
    // The programs the controller holds none of (form 0), from 1 up.
    static QList<int> emptySlots(frmKivStudio* s)
    {
        const QStringList pairs = ask(s, ":PROG:CRC?").split(QLatin1Char(','));
        QList<int> out;
        for (int p = 1; p <= 99; ++p)
            if (pairs.value(2 * p).trimmed() == "0")
                out << p;
        return out;
    }
    static void send(frmKivStudio* s, const QString& command)
    {
        s->engine().reader()->mKiv()->Wr(command);
    }
    // The browser of a connected Studio, shown, with Ramp.fm3 (written
    // before) stored in program 5; null (the test failed) when that failed.
    static frmOutputSeqBrowser* withRampInProgram5(frmKivStudio* s, QString* rampPath = nullptr)
    {
        auto* browser = browserOf(s);
        if (!browser)
            return nullptr;
        s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
        const QString ramp = frmOutputSeqBrowser::sequenceRoot() + "/Ramp.fm3";
        if (rampPath)
            *rampPath = ramp;
        OutputSeqEditor* w = browser->mFrmTempOutputSeq();
        try {
            w->OpenSequenceFile(ramp, -1, 0);
            w->store().CloseSequenceDatabase();
            Database db = Database::open(ramp, Database::ReadOnly);
            w->store().StoreProgram(db, 5, 1);
        } catch (const KivError& e) {
            ADD_FAILURE() << qPrintable(e.description());
            return nullptr;
        }
        return browser;
    }
    // As withRampInProgram5, then the grid refreshed by F5 and, when
    // clickedProgram is above 0, that program's row clicked.
    static frmOutputSeqBrowser* rampShownInProgram5(frmKivStudio* s, int clickedProgram = 0, QString* rampPath = nullptr)
    {
        frmOutputSeqBrowser* browser = withRampInProgram5(s, rampPath);
        if (browser)
            pressRefresh(browser);
        if (browser && clickedProgram > 0)
            clickRow(browser, clickedProgram);
        return browser;
    }
    // Ramp.fm3 written, a Studio connected to a demo KIV-74 (into s), and
    // then as rampShownInProgram5.
    frmOutputSeqBrowser* rampInProgram5(ScriptedDialogService& dialogs, QPointer<frmKivStudio>& s, int clickedProgram = 0,
                                        QString* rampPath = nullptr)
    {
        writeSequence("Ramp.fm3");
        s = connected(dialogs);
        return s ? rampShownInProgram5(s, clickedProgram, rampPath) : nullptr;
    }
};

// The first of the controller's frequency spans (setup field 2) that holds
// the frequency, or -1 when none does.
int firstSpanHolding(const SetupValues& spans, double hz)
{
    for (int k = 0; k < spans.items(2).size(); ++k)
        if (spans.items(2).value(k).toDouble() >= hz)
            return k;
    return -1;
}

} // namespace

TEST_F(SeqBrowserTest, OutputSeqShowsTheBrowserWhichOpensAFileInTheEditor)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    const QString sag = writeSequence("Tests/Sag.fm3");
    QPointer<frmKivStudio> s;
    auto* browser = shownBrowser(dialogs, s);
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    ASSERT_TRUE(v && v->isVisible());
    EXPECT_EQ(v->windowTitle(), "Output Sequence Browser - SIM::KIV-74");
    // The tree shows the sequence folder and its sub-folder; the list the
    // files of the chosen folder.
    QTreeWidget* tree = v->fldrView;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), "Output Sequences");
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(0), "Tests");
    ASSERT_EQ(v->FileView->topLevelItemCount(), 1);
    EXPECT_EQ(v->FileView->topLevelItem(0)->text(0), "Ramp.fm3");

    // Opening the file in the sub-folder shows it in the editor, which
    // knows the connected controller.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(top->child(0)).center());
    ASSERT_EQ(v->FileView->topLevelItemCount(), 1);
    QTreeWidgetItem* sagItem = v->FileView->topLevelItem(0);
    EXPECT_EQ(sagItem->data(0, Qt::UserRole).toString(), sag);
    QTest::mouseClick(v->FileView->viewport(), Qt::LeftButton, {}, v->FileView->visualItemRect(sagItem).center());
    QTest::mouseClick(v->cmdOpenSave, Qt::LeftButton);
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->model().mFileName, sag);
    EXPECT_EQ(editor->windowTitle(), "Output Sequence - SIM::KIV-74 - Program Not Stored - Sag");
    ASSERT_NE(editor->editor().mFrmKiv(), nullptr);
    EXPECT_EQ(editor->editor().mFrmKiv()->mModel, "KIV-74");
    // Its waveform lists offer the controller's waveform slots.
    EXPECT_EQ(editor->model().cboWave[0].count(), s->engine().identity().mMaxWaveforms);
    EXPECT_GT(editor->model().cboWave[0].count(), 0);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);

    // A changed sequence is offered for saving before another file opens;
    // Cancel keeps it.
    editor->model().txtComment = "changed";
    editor->editor().txtComment_LostFocus();
    ASSERT_TRUE(editor->model().fileDirty());
    dialogs.answerMsgBox(vbCancel);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(top).center());
    ASSERT_EQ(v->FileView->topLevelItemCount(), 1);
    EXPECT_EQ(v->FileView->topLevelItem(0)->data(0, Qt::UserRole).toString(), ramp);
    QTest::mouseClick(v->cmdOpenSave, Qt::LeftButton);
    EXPECT_EQ(editor->model().mFileName, sag);
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title, "Save Changes");
}

// The editor drives the Studio's live session: executing a sequence that is
// stored in no program asks to save and store it first, and No sends
// nothing to the controller.
TEST_F(SeqBrowserTest, TheEditorExecutesThroughTheStudiosSession)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    frmOutputSeqBrowser* browser = openedIn(s, ramp);
    ASSERT_NE(browser, nullptr);
    const QString before = ask(s, ":PROG:EXEC?");
    dialogs.answerMsgBox(vbNo);
    browser->mFrmOutputSeq()->editor().setCmdExecute(true);
    ASSERT_TRUE(dialogs.last());
    EXPECT_TRUE(dialogs.last()->text.contains("not stored in your KIV")) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(browser->mFrmOutputSeq()->editor().cmdExecute.value);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), before);

    // The editor's OUTPUT button switches the controller's output off.
    s->engine().SetOutput(true);
    EXPECT_EQ(ask(s, ":OUTP?"), "1");
    browser->mFrmOutputSeq()->editor().tlbMain_ButtonClick(false);
    EXPECT_EQ(ask(s, ":OUTP?"), "0");
}

// Executing a sequence on the live Studio runs every step: the sequence is
// saved and stored into its program, the waveforms the controller lacks are
// written (a manual-mode phase on such a waveform above what the new one
// allows goes to waveform 1 first), and the program runs with the output on.
// Opened again, the file is found in that program by its CRC; an unchanged
// run sends no waveform again.
TEST_F(SeqBrowserTest, AnExecuteStoresWritesTheMissingWaveformsAndRunsTheProgram)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    auto* browser = browserOf(s);
    ASSERT_NE(browser, nullptr);
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });

    ASSERT_TRUE(browser->OpenFile(ramp));
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    OutputSeqEditor& e = editor->editor();
    EXPECT_EQ(editor->windowTitle(), "Output Sequence - SIM::KIV-74 - Program Not Stored - Ramp");
    ASSERT_FALSE(e.model.mLimitError);
    const QString wave1 = waveformCrc(s, 1);
    SeqWaves* waves = e.mFrmWaves();
    ASSERT_NE(waveformCrc(s, 3), waves->waveRow(3).crcText);

    // Manual mode runs phase A on waveform 3 at 140 V; the sequence's
    // waveform 3 allows less.
    s->SelectProgram("P0");
    s->mFrmKiv->UpdateTableField(3, 1, 1, "140");
    s->mFrmKiv->UpdateTableField(3, 1, 2, "3");
    ASSERT_EQ(held(s, 0, "WAVEFORM1"), "3");
    ASSERT_EQ(held(s, 0, "VOLT1").toDouble(), 140.0);
    ASSERT_LT(MaxVrmsOf(waves->waveRow(3).maxVrms).value_or(1000), 140.0f) << qPrintable(waves->waveRow(3).maxVrms);

    // The sequence belongs to program 7, which the controller does not hold yet.
    e.model.setActiveProgram(7);
    dialogs.answerMsgBox(vbYes);
    sent.clear();
    e.setCmdExecute(true);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_EQ(ask(s, ":OUTP?"), "1");
    EXPECT_EQ(programCrc(s, 7), e.model.staStatus.value("CRC").text);
    // Waveforms 2 and 3 are the sequence's now; waveform 1 is never written.
    EXPECT_EQ(waveformCrc(s, 1), wave1);
    EXPECT_EQ(waveformCrc(s, 2), waves->waveRow(2).crcText);
    EXPECT_EQ(waveformCrc(s, 3), waves->waveRow(3).crcText);
    EXPECT_FALSE(sent.contains(":PROG:NAME WF1"));
    // Phase A of manual mode went to waveform 1 before waveform 3 was written.
    EXPECT_EQ(held(s, 0, "WAVEFORM1"), "1");
    qsizetype wf3 = -1;
    for (qsizetype i = 0; i < sent.size() && wf3 < 0; ++i)
        if (sent[i].startsWith(":PROG:NAME WF3"))
            wf3 = i;
    ASSERT_GE(wf3, 0) << qPrintable(sent.join(" | "));
    qsizetype phaseA = -1;
    for (qsizetype i = 0; i < sent.size(); ++i)
        if (sent[i].startsWith(":SOUR:WAVEFORM 1") && phaseA < 0)
            phaseA = i;
    EXPECT_GE(phaseA, 0) << qPrintable(sent.join(" | "));
    EXPECT_LT(phaseA, wf3);
    // The editor shows its program executing.
    EXPECT_TRUE(e.cmdExecute.value);
    EXPECT_EQ(e.cmdExecute.onColor, OutputSeqEditor::Green);
    EXPECT_EQ(e.panel("PROG").text, "Program 7");
    EXPECT_TRUE(e.panel("PROG").enabled);
    EXPECT_EQ(editor->windowTitle(), "Output Sequence - SIM::KIV-74 - Program #7 - Ramp");

    // Off, and on again: nothing to save, no waveform written again.
    e.setCmdExecute(false);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "0");
    sent.clear();
    e.setCmdExecute(true);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7");
    for (const QString& c : sent)
        EXPECT_FALSE(c.startsWith(":PROG:NAME WF")) << qPrintable(c);
    e.setCmdExecute(false);

    // Opened again, the file is found in program 7 by its CRC.
    ASSERT_TRUE(browser->OpenFile(ramp));
    EXPECT_EQ(editor->windowTitle(), "Output Sequence - SIM::KIV-74 - Program #7 - Ramp");
    EXPECT_EQ(e.model.ActiveProgram(), 7);
    EXPECT_EQ(e.StoredProgramCRC(), e.model.staStatus.value("CRC").text);
}

// What the controller receives when the editor stores a sequence into a
// program it does not hold yet, writes the missing waveforms and runs it,
// and when the run is switched off: recorded once, held byte for byte.
TEST_F(SeqBrowserTest, StoreAndExecuteSendTheRecordedTexts)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    auto* browser = browserOf(s);
    ASSERT_NE(browser, nullptr);
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    ASSERT_TRUE(browser->OpenFile(ramp));
    OutputSeqEditor& e = browser->mFrmOutputSeq()->editor();
    e.model.setActiveProgram(7);
    dialogs.answerMsgBox(vbYes);
    sent.clear();
    e.setCmdExecute(true);
    EXPECT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
    EXPECT_TRUE(WireTranscript::matches(sent, "KivManager/sequence-editor/tests/wire/store-execute-kiv74.txt"));
    sent.clear();
    e.setCmdExecute(false);
    EXPECT_TRUE(WireTranscript::matches(sent, "KivManager/sequence-editor/tests/wire/execute-off-kiv74.txt"));
}

// Executing a sequence file that no program holds asks to save and store
// it: the browser's panel turns into a save panel with the file's name and
// no program. It refuses a save without a program and a name a file cannot
// have; saved under a new name into program 7, the sequence is stored there
// and runs.
TEST_F(SeqBrowserTest, AnUnstoredSequenceIsSavedThroughTheSavePanelAndThenRuns)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    frmOutputSeqBrowser* browser = openedIn(s, ramp);
    ASSERT_NE(browser, nullptr);
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    OutputSeqEditor& e = editor->editor();
    OutputSeqBrowserView* v = browser->view();
    const QString crcs = ask(s, ":PROG:CRC?");
    const QString executing = ask(s, ":PROG:EXEC?");

    dialogs.answerMsgBox(vbYes);
    e.setCmdExecute(true);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.last()->text.contains("not stored in your KIV"));
    ASSERT_TRUE(browser->IsSaveMode());
    EXPECT_EQ(browser->saveRequest(), 1);
    EXPECT_TRUE(v->isVisible());
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_TRUE(e.cmdExecute.value) << "the key stays down until the save is done";
    EXPECT_EQ(v->txtFileName->text(), "Ramp.fm3");
    EXPECT_TRUE(browser->checkedPrograms().isEmpty());
    EXPECT_EQ(ask(s, ":PROG:CRC?"), crcs) << "nothing stored yet";
    QCoreApplication::processEvents();
    EXPECT_TRUE(Reachability::problems(v).isEmpty()) << qPrintable(Reachability::problems(v).join("\n"));
    EXPECT_TRUE(Reachability::tabWalkProblems(v).isEmpty()) << qPrintable(Reachability::tabWalkProblems(v).join("\n"));

    // Refused saves stay in save mode and write nothing.
    struct Refusal {
        const char* name;
        int program;
        const char* title;
    };
    for (const Refusal& r : {Refusal{"Ramp copy", 0, "KIV Program not selected"},
                             Refusal{"Ramp?copy", 7, "Invalid File Name"}}) {
        v->txtFileName->setText(r.name);
        checkOnly(browser, r.program ? QList<int>{r.program} : QList<int>{});
        v->cmdOpenSave->click();
        ASSERT_TRUE(dialogs.last());
        EXPECT_EQ(dialogs.last()->title, r.title) << r.name;
        EXPECT_TRUE(browser->IsSaveMode()) << r.name;
        EXPECT_FALSE(QFileInfo::exists(frmOutputSeqBrowser::sequenceRoot() + "/Ramp copy.fm3")) << r.name;
        EXPECT_EQ(ask(s, ":PROG:CRC?"), crcs) << r.name;
    }
    EXPECT_TRUE(dialogs.last()->text.endsWith("\\/:*?\"<>|"));
    // An empty name cannot be saved.
    v->txtFileName->clear();
    EXPECT_FALSE(v->cmdOpenSave->isEnabled());

    // A typed extension of another form gives way to the sequence's own.
    v->txtFileName->setText("Ramp copy.fm1");
    // Two programs checked: both are stored, the first runs. No row is
    // highlighted meanwhile.
    checkOnly(browser, {7, 9}, true);
    EXPECT_TRUE(v->gridPrograms->selectionModel()->selectedIndexes().isEmpty());
    const size_t asked = dialogs.prompts("msgbox").size();
    v->cmdOpenSave->click();
    EXPECT_EQ(dialogs.prompts("msgbox").size(), asked) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
    const QString copy = frmOutputSeqBrowser::sequenceRoot() + "/Ramp copy.fm3";
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(frmOutputSeqBrowser::sequenceRoot() + "/Ramp copy.fm1"));
    EXPECT_FALSE(browser->IsSaveMode());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_EQ(e.model.mFileName, copy);
    EXPECT_EQ(e.model.ActiveProgram(), 7);
    EXPECT_EQ(programCrc(s, 7), e.model.staStatus.value("CRC").text);
    EXPECT_EQ(programCrc(s, 9), e.model.staStatus.value("CRC").text);
    EXPECT_EQ(cell(browser, 7, ProgramsGridModel::colFileName).toString(), "Ramp copy.fm3");
    EXPECT_EQ(cell(browser, 9, ProgramsGridModel::colFileName).toString(), "Ramp copy.fm3");
    EXPECT_TRUE(cell(browser, 7, ProgramsGridModel::colNumber, Qt::CheckStateRole).isNull()) << "no marks in open mode";
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_TRUE(e.cmdExecute.value);
    EXPECT_EQ(e.cmdExecute.onColor, OutputSeqEditor::Green);
    EXPECT_EQ(editor->windowTitle(), "Output Sequence - SIM::KIV-74 - Program #7 - Ramp copy");
    // The list shows the new file.
    QStringList listed;
    for (int i = 0; i < v->FileView->topLevelItemCount(); ++i)
        listed << v->FileView->topLevelItem(i)->text(0);
    EXPECT_TRUE(listed.contains("Ramp copy.fm3")) << qPrintable(listed.join(", "));
    (void)executing;
}

// Cancel in save mode writes and stores nothing and drops the execute; a
// save-as from the toolbar needs no program: it writes the file only.
TEST_F(SeqBrowserTest, CancelInTheSavePanelDropsTheExecuteAndSaveAsNeedsNoProgram)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    frmOutputSeqBrowser* browser = openedIn(s, ramp);
    ASSERT_NE(browser, nullptr);
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    OutputSeqEditor& e = editor->editor();
    OutputSeqBrowserView* v = browser->view();
    const QString crcs = ask(s, ":PROG:CRC?");
    const QString executing = ask(s, ":PROG:EXEC?");
    const QStringList before = QDir(frmOutputSeqBrowser::sequenceRoot()).entryList(QDir::Files);

    dialogs.answerMsgBox(vbYes);
    e.setCmdExecute(true);
    ASSERT_TRUE(browser->IsSaveMode());
    v->txtFileName->setText("Other");
    checkOnly(browser, {9});
    v->cmdCancel->click();
    EXPECT_FALSE(browser->IsSaveMode());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_FALSE(e.cmdExecute.value);
    EXPECT_TRUE(e.cmdExecute.tag.isEmpty());
    EXPECT_EQ(QDir(frmOutputSeqBrowser::sequenceRoot()).entryList(QDir::Files), before);
    EXPECT_EQ(ask(s, ":PROG:CRC?"), crcs);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), executing);
    EXPECT_EQ(e.model.mFileName, ramp);

    // Save as, no program: the file is written, no program stored, and the
    // sequence belongs to none.
    e.toolBar_ButtonClick("SAVEAS");
    ASSERT_TRUE(browser->IsSaveMode());
    EXPECT_EQ(browser->saveRequest(), 0);
    v->txtFileName->setText("Kept");
    checkOnly(browser, {});
    v->cmdOpenSave->click();
    EXPECT_FALSE(browser->IsSaveMode());
    EXPECT_TRUE(QFileInfo::exists(frmOutputSeqBrowser::sequenceRoot() + "/Kept.fm3"));
    EXPECT_EQ(e.model.ActiveProgram(), -1);
    EXPECT_EQ(ask(s, ":PROG:CRC?"), crcs);
    EXPECT_FALSE(e.cmdExecute.value);

}

// With the keys alone: Save As from the editor's tool bar, a name typed,
// Tab to Save (or Cancel) and Space. Afterwards the editor is in front and
// the browser keeps the keyboard on its file list: a Space in the editor
// and one back in the browser (Ctrl+F6) send nothing to the controller.
TEST_F(SeqBrowserTest, AfterTheSavePanelClosesByKeysTheBrowsersKeyboardIsOnTheFileList)
{
    ScriptedDialogService dialogs;
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    // The Studio is a child of the main window, as File > KIV Studio makes it.
    WindowRegistry::showAsChild(s);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    frmOutputSeqBrowser* browser = openedIn(s, ramp);
    ASSERT_NE(browser, nullptr);
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    OutputSeqBrowserView* v = browser->view();
    s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
    const int slot = emptySlots(s).value(0);
    ASSERT_GT(slot, 0);
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    const auto space = [] {
        QWidget* at = QApplication::focusWidget();
        if (at)
            QTest::keyClick(at, Qt::Key_Space);
        QCoreApplication::processEvents();
        return at ? at->objectName() : QStringLiteral("(none)");
    };

    for (QPushButton* closing : {v->cmdCancel, v->cmdOpenSave}) {
        SCOPED_TRACE(closing->text().toStdString());
        WindowRegistry::activate(editor);
        // Save As by a click: the editor's keyboard stays where it was.
        QWidget* saveAs = editor->toolBar->widgetForAction(editor->toolButton("SAVEAS"));
        QTest::mouseClick(saveAs, Qt::LeftButton, {}, QPoint(saveAs->width() / 3, saveAs->height() / 2));
        ASSERT_TRUE(browser->IsSaveMode());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == v->txtFileName; }, 5000));
        QTest::keyClicks(v->txtFileName, "Walked");
        // The program to store into: the cursor to its row, Space.
        v->gridPrograms->setFocus();
        QTest::keyClick(v->gridPrograms, Qt::Key_Home, Qt::ControlModifier);
        while (browser->currentProgram() != slot && browser->currentProgram() < 99)
            QTest::keyClick(v->gridPrograms, Qt::Key_Down);
        QTest::keyClick(v->gridPrograms, Qt::Key_Space);
        ASSERT_EQ(browser->checkedPrograms(), QList<int>{slot});
        for (int i = 0; i < 30 && QApplication::focusWidget() != closing; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), closing);
        QTest::keyClick(closing, Qt::Key_Space);
        ASSERT_FALSE(browser->IsSaveMode());
        QCoreApplication::processEvents();
        sent.clear();

        // The editor is in front; a Space there and one back in the browser.
        EXPECT_EQ(main.activeChild(), static_cast<QWidget*>(editor));
        const QString inEditor = space();
        for (int i = 0; i < 10 && main.activeChild() != v; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier);
        ASSERT_EQ(main.activeChild(), static_cast<QWidget*>(v));
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == v->FileView; }, 5000);
        EXPECT_EQ(QApplication::focusWidget(), v->FileView)
            << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName() + " "
                                                          + QApplication::focusWidget()->metaObject()->className())
                                            : "none");
        const QString inBrowser = space();
        EXPECT_TRUE(sent.isEmpty()) << qPrintable(inEditor + ", " + inBrowser + ": " + sent.join(" | "));
        EXPECT_FALSE(v->cmdTrigger->isChecked());
        EXPECT_FALSE(v->cmdExecute->isChecked());
    }
    EXPECT_TRUE(QFileInfo::exists(frmOutputSeqBrowser::sequenceRoot() + "/Walked.fm3"));
    EXPECT_EQ(editor->model().ActiveProgram(), slot);
}

// The save panel writes into the folder the tree shows, which the user
// picks there (with the mouse or the arrow keys): a save into the test
// steps' folder or one below it is refused, a write that fails says
// "Unable to save", keeps the panel and stores nothing, and a file of the
// same name is replaced without a question.
TEST_F(SeqBrowserTest, TheSavePanelWritesIntoTheFolderShownAndRefusesTheTestSteps)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    const QString other = writeSequence("Sub/Other.fm3", false, [](SeqFixture& f) {
        f.model.txtComment = "the old file";
    });
    const QString steps = frmOutputSeqBrowser::testStepsFolder();
    QDir().mkpath(steps + "/Step 1");
    // A folder where the file would go: the write cannot replace it.
    QDir().mkpath(frmOutputSeqBrowser::sequenceRoot() + "/Blocked.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    frmOutputSeqBrowser* browser = openedIn(s, ramp);
    ASSERT_NE(browser, nullptr);
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    OutputSeqEditor& e = editor->editor();
    OutputSeqBrowserView* v = browser->view();
    QTreeWidget* tree = v->fldrView;
    const QString crcs = ask(s, ":PROG:CRC?");
    const QByteArray otherBytes = [&] { QFile f(other); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // The browser is shown, and the user made it larger.
    s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
    QWidget* frame = WindowRegistry::frameOf(v);
    ASSERT_TRUE(frame && frame->isVisible());
    frame->resize(frame->size() + QSize(40, 30));
    const QSize shown = frame->size();

    QTest::mouseClick(editor->toolBar->widgetForAction(editor->toolButton("SAVEAS")), Qt::LeftButton);
    ASSERT_TRUE(browser->IsSaveMode());
    ASSERT_TRUE(tree->currentItem());
    EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toString(), frmOutputSeqBrowser::sequenceRoot());
    // The user picks a folder in the tree and types a name; Save.
    auto pick = [&](const QString& folder) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == folder) {
                tree->scrollToItem(*it);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(*it).center());
                return;
            }
        ADD_FAILURE() << qPrintable(folder);
    };
    auto save = [&](const QString& name, int program) {
        v->txtFileName->setFocus();
        QTest::keyClick(v->txtFileName, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(v->txtFileName, name);
        checkOnly(browser, program ? QList<int>{program} : QList<int>{});
        QTest::mouseClick(v->cmdOpenSave, Qt::LeftButton);
    };

    // Into the test steps' folder: refused; one below it, reached with the keys, too.
    pick(steps);
    save("Kept", 7);
    ASSERT_TRUE(dialogs.last());
    EXPECT_TRUE(dialogs.last()->text.contains("Test Steps")) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(browser->IsSaveMode());
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Right);
    QTest::keyClick(tree, Qt::Key_Down);
    ASSERT_EQ(tree->currentItem()->data(0, Qt::UserRole).toString(), steps + "/Step 1");
    const size_t refusals = dialogs.prompts("msgbox").size();
    save("Kept", 7);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), refusals + 1);
    EXPECT_TRUE(dialogs.last()->text.contains("Test Steps")) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(QDir(steps).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(steps + "/Step 1").entryList(QDir::Files).isEmpty());

    // A write that fails: told, still in the panel, nothing stored.
    pick(frmOutputSeqBrowser::sequenceRoot());
    save("Blocked", 7);
    ASSERT_TRUE(dialogs.last());
    EXPECT_TRUE(dialogs.last()->text.startsWith("Unable to save \"Blocked.fm3\"")) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(browser->IsSaveMode());
    EXPECT_TRUE(QFileInfo(frmOutputSeqBrowser::sequenceRoot() + "/Blocked.fm3").isDir());
    EXPECT_EQ(ask(s, ":PROG:CRC?"), crcs);
    EXPECT_EQ(e.model.mFileName, ramp);

    // The same name as a file in the folder picked: replaced, no question.
    pick(QFileInfo(other).absolutePath());
    const size_t asked = dialogs.prompts("msgbox").size();
    save("Other", 0);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), asked) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(browser->IsSaveMode());
    EXPECT_EQ(e.model.mFileName, other);
    const QByteArray now = [&] { QFile f(other); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_NE(now, otherBytes);
    Database db = Database::open(other, Database::ReadOnly);
    Recordset program = db.openTable("Program");
    ASSERT_FALSE(program.eof());
    EXPECT_NE(program.value("Comments").toString(), "the old file");
    EXPECT_EQ(ask(s, ":PROG:CRC?"), crcs);
    // The browser stays as it was before the save, at its size.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->size(), shown);
}

// A sequence of another form or coupling than the controller runs starts
// with the output switched off; one of the same form and coupling leaves
// the output as it is. The cases run one after another on one connected
// Studio, each on a file of its own opened from the browser.
TEST_F(SeqBrowserTest, ASequenceOfAnotherFormOrCouplingRunsWithTheOutputSwitchedOffFirst)
{
    struct Case {
        const char* name;
        int combo;          // the editor's form (0) or coupling (1) list, -1 none
        bool offFirst;
    };
    const Case cases[] = {
        {"same form and coupling", -1, false},
        {"another coupling", 1, true},
        {"another form", 0, true},
    };
    // No waveform goes to the controller, so no output off of their own.
    QStringList files;
    while (files.size() < qsizetype(std::size(cases)))
        files << writeSequence(QStringLiteral("Ramp %1.fm3").arg(files.size() + 1), true);
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    const auto close = qScopeGuard([&] {
        if (s)
            s->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    // The user picks entry `index` of a list with the arrow keys.
    auto pickWithKeys = [](QComboBox* list, int index) {
        list->setFocus();
        while (list->currentIndex() != index) {
            const int was = list->currentIndex();
            QTest::keyClick(list, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
            if (list->currentIndex() == was)
                return;
        }
    };
    for (qsizetype k = 0; k < files.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        auto* browser = browserOf(s);
        ASSERT_NE(browser, nullptr);
        // The last case's sequence was changed: its changes are not saved.
        if (browser->mFrmOutputSeq() && browser->mFrmOutputSeq()->model().fileDirty())
            dialogs.answerMsgBox(vbNo);
        ASSERT_TRUE(browser->OpenFile(files[k]));
        frmOutputSeq* window = browser->mFrmOutputSeq();
        ASSERT_NE(window, nullptr);
        OutputSeqEditor& e = window->editor();
        ASSERT_EQ(e.model.mFileName, files[k]);
        ASSERT_EQ(e.model.mKivForm, s->mKivForm);
        // The user picks the other entry of the list the case names (or, for
        // the same form and coupling, the controller's coupling).
        QComboBox* coupling = window->cbo[1];
        pickWithKeys(coupling, s->mCoupling);
        ASSERT_EQ(coupling->currentIndex(), s->mCoupling);
        if (c.combo >= 0) {
            QComboBox* list = window->cbo[size_t(c.combo)];
            ASSERT_GE(list->count(), 2);
            const int other = list->currentIndex() == 0 ? 1 : 0;
            pickWithKeys(list, other);
            ASSERT_EQ(list->currentIndex(), other);
        }
        ASSERT_EQ(e.model.mKivForm != s->mKivForm || e.model.mCoupling != s->mCoupling, c.offFirst);
        // The last case's sequence still runs: the user stops it first.
        if (window->cmdExecute->isChecked()) {
            QTest::mouseClick(window->cmdExecute, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->cmdExecute->isChecked(); }, 10000));
        }
        if (!s->engine().frontPanel().output())
            s->engine().SetOutput(true);
        ASSERT_TRUE(s->engine().frontPanel().output());

        QStringList sent;
        QObject recording;
        QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
        e.model.setActiveProgram(7);
        dialogs.answerMsgBox(vbYes);
        QTest::mouseClick(window->cmdExecute, Qt::LeftButton);
        qsizetype off = -1, executed = -1;
        static const QRegularExpression outputOff(QStringLiteral(":OUTP[ ,]0"));
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (off < 0 && outputOff.match(sent[i]).hasMatch())
                off = i;
            // The sequence's own program starting (a program the last case
            // left running is first switched to program 0).
            if (executed < 0 && sent[i].contains(":PROG:NAME 7;:PROG:EXEC"))
                executed = i;
        }
        ASSERT_GE(executed, 0) << qPrintable(sent.join(" | "));
        if (c.offFirst) {
            EXPECT_GE(off, 0) << qPrintable(sent.join(" | "));
            EXPECT_LT(off, executed) << qPrintable(sent.join(" | "));
        } else {
            EXPECT_TRUE(off < 0 || off > executed) << qPrintable(sent.join(" | "));
        }
    }
}

// On the small family the run first gives the controller the frequency
// span that holds the sequence's highest frequency: the frequency limits go
// to the controller's whole range, then the span is chosen in the
// session's span list, which writes it.
TEST_F(SeqBrowserTest, OnTheSmallFamilyTheRunChoosesTheSpanOfTheHighestFrequency)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs, "KIV-7");
    ASSERT_TRUE(s);
    auto* browser = browserOf(s);
    ASSERT_NE(browser, nullptr);
    const SetupValues& spans = s->engine().setup();
    ASSERT_GE(spans.items(2).size(), 2);
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });

    ASSERT_TRUE(browser->OpenFile(ramp));
    OutputSeqEditor& e = browser->mFrmOutputSeq()->editor();
    // A segment at 200 Hz, inside the controller's frequency limits: the
    // first span that holds it is not the one the controller has.
    e.model.tblSegments.setText(3, 1, "200.000000");
    e.UpdateGraph();
    ASSERT_FALSE(e.model.mLimitError);
    const int k = firstSpanHolding(spans, 200);
    ASSERT_GE(k, 0) << "no frequency span holds 200 Hz";
    ASSERT_NE(spans.current(2), k);

    e.model.setActiveProgram(7);
    dialogs.answerMsgBox(vbYes);
    sent.clear();
    e.setCmdExecute(true);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
    EXPECT_EQ(spans.current(2), k);
    EXPECT_EQ(ask(s, ":FREQ:SPAN?").toDouble(), spans.items(2).value(k).toDouble());
    const QString lo = SeqNum::singleText(s->mFrmKiv->mFreqRangeLow);
    const QString hi = SeqNum::singleText(s->mFrmKiv->mFreqRangeHigh);
    EXPECT_EQ(ask(s, ":FREQ:LIM:MIN?").toDouble(), lo.toDouble());
    EXPECT_EQ(ask(s, ":FREQ:LIM:MAX?").toDouble(), hi.toDouble());
    // The limits went before the span, the program ran after it.
    qsizetype limits = -1, span = -1, executed = -1;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (sent[i].contains(":FREQ:LIM:MAX,") && limits < 0)
            limits = i;
        if (sent[i].startsWith(":FREQ:SPAN ") && span < 0)
            span = i;
        if (sent[i].contains(":PROG:EXEC;"))
            executed = i;
    }
    ASSERT_GE(limits, 0) << qPrintable(sent.filter("FREQ").join(" | "));
    EXPECT_TRUE(sent[limits].contains(":FREQ:LIM:MIN," + lo + ";:FREQ:LIM:MAX," + hi)) << qPrintable(sent[limits]);
    ASSERT_GE(span, 0) << qPrintable(sent.join(" | "));
    EXPECT_LT(limits, span);
    EXPECT_LT(span, executed);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_TRUE(e.cmdExecute.value);
}

// The programs grid on the demo KIV-74: a sequence stored into program 5
// through the sequence store shows in row 5 with its file at the next
// refresh (F5), the "PROG" panel names it while program 5 runs, and once
// the program is changed on the controller the next refresh shows it
// untitled. Programs the controller does not hold are empty gray rows.
TEST_F(SeqBrowserTest, AStoredSequenceShowsLinkedUntilTheControllerChangesIt)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s;
    auto* browser = shownBrowser(dialogs, s);
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    openInList(browser, ramp);
    OutputSeqEditor& e = browser->mFrmOutputSeq()->editor();
    ASSERT_EQ(e.model.mFileName, ramp);
    {
        const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
        e.store().CloseSequenceDatabase();
        Database db = Database::open(ramp, Database::ReadOnly);
        e.store().StoreProgram(db, 5, 1);
    }
    ASSERT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
    const QString crc5 = programCrc(s, 5);
    ASSERT_FALSE(crc5.isEmpty());

    pressRefresh(browser);
    EXPECT_EQ(cell(browser, 5, ProgramsGridModel::colFileName).toString(), "Ramp.fm3");
    EXPECT_EQ(cell(browser, 5, ProgramsGridModel::colFileName, Qt::UserRole).toString(), ramp);
    EXPECT_EQ(cell(browser, 5, ProgramsGridModel::colCrc).toString(), crc5);
    EXPECT_TRUE(cell(browser, 5, ProgramsGridModel::colNumber, Qt::UserRole).toBool());
    EXPECT_FALSE(cell(browser, 5, 0, Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(cell(browser, 5, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_FALSE(cell(browser, 5, ProgramsGridModel::colVolts).toString().isEmpty());
    QString name;
    EXPECT_EQ(browser->GetProgNameCRC(5, name), crc5);
    EXPECT_EQ(name, "Ramp.fm3");
    // Every program the controller does not hold is an empty gray row.
    const QStringList pairs = ask(s, ":PROG:CRC?").split(QLatin1Char(','));
    int emptySlots = 0;
    for (int p = 1; p <= 99; ++p) {
        if (pairs.value(2 * p).trimmed() != "0")
            continue;
        ++emptySlots;
        EXPECT_TRUE(cell(browser, p, ProgramsGridModel::colFileName).toString().isEmpty()) << p;
        EXPECT_TRUE(cell(browser, p, ProgramsGridModel::colCrc).toString().isEmpty()) << p;
        EXPECT_EQ(cell(browser, p, 0, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128)) << p;
    }
    EXPECT_GT(emptySlots, 0);

    // Program 5 runs: the browser's and the Studio's "PROG" panels name its file.
    send(s, ":PROG:NAME 5;:PROG:EXEC");
    pressRefresh(browser);
    EXPECT_EQ(browser->ExecutingProgram(), 5);
    EXPECT_EQ(v->staStatus->panel("PROG")->panelText(), "Program 5 - Ramp.fm3");
    EXPECT_EQ(s->staStatus->panel("PROG")->panelText(), "Program 5 - Ramp.fm3");
    send(s, ":PROG:NAME 0;:PROG:EXEC");

    // Changed on the controller, program 5 no longer matches the file.
    send(s, ":PROG:NAME 5;:PROG:DEF FREQ,55");
    const QString changed = programCrc(s, 5);
    ASSERT_NE(changed, crc5);
    pressRefresh(browser);
    EXPECT_EQ(cell(browser, 5, ProgramsGridModel::colFileName).toString(), "Untitled #5.fm3");
    EXPECT_EQ(cell(browser, 5, ProgramsGridModel::colCrc).toString(), changed);
    EXPECT_TRUE(cell(browser, 5, 0, Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(cell(browser, 5, ProgramsGridModel::colNumber, Qt::UserRole).toBool());
    EXPECT_EQ(browser->ExecutingProgram(), 0);
    EXPECT_EQ(v->staStatus->panel("PROG")->panelText(), "Manual Mode");
    // The file is still listed.
    ASSERT_EQ(v->FileView->topLevelItemCount(), 1);
    EXPECT_EQ(v->FileView->topLevelItem(0)->text(0), "Ramp.fm3");
}

// A refresh (F5) draws all 99 rows and tells the grid once, for every row
// and column, so its CRC column is fitted to the numbers once and not row
// by row; the column is then wide enough for every CRC it shows. The
// header, whose sort mark stays, is not told (measured and drawn again).
TEST_F(SeqBrowserTest, ARefreshTellsTheGridOnceForAllItsRows)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    auto* browser = shownBrowser(dialogs, s);
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->isVisible() && v->gridPrograms->isEnabled(); }, 10000));
    QAbstractItemModel* m = v->gridPrograms->model();
    ASSERT_EQ(m->rowCount(), 99);

    QSignalSpy told(m, &QAbstractItemModel::dataChanged);
    QSignalSpy toldHeader(m, &QAbstractItemModel::headerDataChanged);
    pressRefresh(browser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty() && !s->mFrmKiv->exchangeWait()->waiting(); }, 10000));
    EXPECT_EQ(toldHeader.size(), 0);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0][0].value<QModelIndex>(), m->index(0, 0));
    EXPECT_EQ(told[0][1].value<QModelIndex>(), m->index(98, ProgramsGridModel::Columns - 1));
    EXPECT_FALSE(cell(browser, 1, ProgramsGridModel::colCrc).toString().isEmpty());
    const int need = static_cast<QAbstractItemView*>(v->gridPrograms)->sizeHintForColumn(ProgramsGridModel::colCrc);
    EXPECT_EQ(std::max(need, v->gridPrograms->columnWidth(ProgramsGridModel::colCrc)),
              v->gridPrograms->columnWidth(ProgramsGridModel::colCrc));
}

// The CRC column narrowed by the user (its border dragged) widens again at
// F5 to what its widest number needs, the widest not being in its first
// row (sorted by CRC, descending).
TEST_F(SeqBrowserTest, ACrcColumnNarrowedByTheUserWidensToItsWidestNumberAtARefresh)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = readyBrowser(dialogs, s);
    ASSERT_NE(browser, nullptr);
    QTableView* g = browser->view()->gridPrograms;
    QHeaderView* header = g->horizontalHeader();
    const int c = ProgramsGridModel::colCrc;
    for (int press = 0; press < 2; ++press)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    ASSERT_EQ(browser->sortOrder(c), 2);
    const QString first = g->model()->index(0, c).data().toString();
    const QPoint edge(header->sectionViewportPosition(c) + header->sectionSize(c) - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge - QPoint(header->sectionSize(c) - 12, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge - QPoint(header->sectionSize(c) - 12, 0));
    const int need = static_cast<QAbstractItemView*>(g)->sizeHintForColumn(c);
    ASSERT_LT(g->columnWidth(c), need);

    pressRefresh(browser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->mFrmKiv->exchangeWait()->waiting(); }, 10000));
    EXPECT_EQ(g->columnWidth(c), need);
    EXPECT_EQ(g->columnWidth(c), static_cast<QAbstractItemView*>(g)->sizeHintForColumn(c));
    EXPECT_LT(g->fontMetrics().horizontalAdvance(first), g->fontMetrics().horizontalAdvance("-31348")) << first.toStdString();
}

// The file panel as the user sees it: its first paint, during the connect
// that opens the browser, already shows the sequence folders and the root's
// files with the first chosen. Restored after it was minimised, and at F5 in
// the grid, it lists what the disk holds then.
TEST_F(SeqBrowserTest, TheFilePanelShowsTheFilesFromItsFirstPaintAndAnewWhenRestoredOrRefreshed)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    writeSequence("Sub/Inner.fm3");
    const auto folders = [](QTreeWidget* tree) {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(0);
        return out;
    };
    const auto files = [](QTreeWidget* list) {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    };
    // What each list holds when it is first painted.
    struct FirstPaints : QObject {
        std::function<QStringList(QTreeWidget*)> folders, files;
        std::map<QString, QStringList> seen;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* list = event->type() == QEvent::Paint ? qobject_cast<QTreeWidget*>(watched->parent()) : nullptr;
            if (!list || watched != list->viewport() || seen.count(list->objectName()))
                return false;
            QWidget* in = list;
            while (in && in->objectName() != "frmOutputSeqBrowser")
                in = in->parentWidget();
            if (in)
                seen[list->objectName()] = list->objectName() == "fldrView" ? folders(list) : files(list);
            return false;
        }
    } firstPaints;
    firstPaints.folders = folders;
    firstPaints.files = files;
    qApp->installEventFilter(&firstPaints);
    frmMDI main;
    QPointer<frmKivStudio> s = studioInMain(main, dialogs);
    qApp->removeEventFilter(&firstPaints);
    frmOutputSeqBrowser* browser = s ? browserOf(s) : nullptr;
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    EXPECT_EQ(firstPaints.seen["fldrView"], QStringList({"Output Sequences", "Sub", "Test Steps"}));
    EXPECT_EQ(firstPaints.seen["FileView"], QStringList{"Ramp.fm3"});
    ASSERT_NE(v->FileView->currentItem(), nullptr);
    EXPECT_EQ(v->FileView->currentItem()->data(0, Qt::UserRole).toString(), ramp);
    ASSERT_NE(v->fldrView->currentItem(), nullptr);
    EXPECT_EQ(v->fldrView->currentItem()->text(0), "Output Sequences");

    // Minimised, then restored: a file written meanwhile is listed.
    auto* frame = qobject_cast<QMdiSubWindow*>(WindowRegistry::frameOf(v));
    ASSERT_NE(frame, nullptr);
    frame->showMinimized();
    QCoreApplication::processEvents();
    writeSequence("Later.fm3");
    frame->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->isVisible(); }, 5000));
    EXPECT_EQ(files(v->FileView), QStringList({"Later.fm3", "Ramp.fm3"}));

    // F5 in the grid: a new folder and file are listed, the choices kept.
    writeSequence("Fresh.fm3");
    QDir().mkpath(frmOutputSeqBrowser::sequenceRoot() + "/New");
    pressRefresh(browser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->mFrmKiv->exchangeWait()->waiting(); }, 10000));
    EXPECT_EQ(folders(v->fldrView), QStringList({"Output Sequences", "New", "Sub", "Test Steps"}));
    EXPECT_EQ(files(v->FileView), QStringList({"Fresh.fm3", "Later.fm3", "Ramp.fm3"}));
    ASSERT_NE(v->FileView->currentItem(), nullptr);
    EXPECT_EQ(v->FileView->currentItem()->data(0, Qt::UserRole).toString(), ramp);
}

// F5 in the grid reads the programs and lists the folders and files again.
// Lists whose folders and files have not changed stay as the user left
// them: the same rows, the folder opened, the file chosen and the scroll.
// A list whose folder changed shows the change.
TEST_F(SeqBrowserTest, ARefreshLeavesTheFileListsAsTheUserLeftThemWhenNothingChanged)
{
    ScriptedDialogService dialogs;
    for (int i = 0; i < 30; ++i)
        writeSequence(QStringLiteral("File%1.fm3").arg(i, 2, 10, QLatin1Char('0')));
    writeSequence("Sub/Deeper/Inner.fm3");
    frmMDI main;
    QPointer<frmKivStudio> s = studioInMain(main, dialogs);
    frmOutputSeqBrowser* browser = s ? browserOf(s) : nullptr;
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    const auto rows = [](QTreeWidget* list) {
        QList<QTreeWidgetItem*> out;
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            out << *it;
        return out;
    };
    const auto texts = [](QTreeWidget* list) {
        QStringList out;
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            out << (*it)->text(0);
        return out;
    };
    struct Case {
        const char* change;   // made on disk before the refresh
        bool filesKept, foldersKept;
    };
    for (const Case& c : {Case{"", true, true}, Case{"file", false, true}, Case{"folder", true, false}}) {
        SCOPED_TRACE(c.change);
        // The user opens Sub in the folder tree (a click and the Right key),
        // goes back to the top folder, scrolls the file list down to its
        // last file and clicks it.
        const auto folderNamed = [&](const QString& name) -> QTreeWidgetItem* {
            for (QTreeWidgetItemIterator it(v->fldrView); *it; ++it)
                if ((*it)->text(0) == name)
                    return *it;
            return nullptr;
        };
        QTreeWidgetItem* sub = folderNamed("Sub");
        ASSERT_NE(sub, nullptr);
        sub->setExpanded(false);
        const QRect subRow = v->fldrView->visualItemRect(sub);
        QTest::mouseClick(v->fldrView->viewport(), Qt::LeftButton, {}, subRow.center());
        ASSERT_EQ(v->fldrView->currentItem(), sub);
        QTest::keyClick(v->fldrView, Qt::Key_Right);
        ASSERT_TRUE(sub->isExpanded());
        QTreeWidgetItem* top = v->fldrView->topLevelItem(0);
        QTest::mouseClick(v->fldrView->viewport(), Qt::LeftButton, {}, v->fldrView->visualItemRect(top).center());
        ASSERT_EQ(v->fldrView->currentItem(), top);
        QTreeWidgetItem* last = v->FileView->topLevelItem(v->FileView->topLevelItemCount() - 1);
        v->FileView->scrollToItem(last);
        QTest::mouseClick(v->FileView->viewport(), Qt::LeftButton, {}, v->FileView->visualItemRect(last).center());
        ASSERT_EQ(v->FileView->currentItem(), last);
        const int scroll = v->FileView->verticalScrollBar()->value();
        ASSERT_GT(scroll, 0);
        const QList<QTreeWidgetItem*> files = rows(v->FileView), folders = rows(v->fldrView);
        const QStringList fileTexts = texts(v->FileView), folderTexts = texts(v->fldrView);
        if (QLatin1String(c.change) == "file")
            writeSequence("Added.fm3");
        else if (QLatin1String(c.change) == "folder")
            QDir().mkpath(frmOutputSeqBrowser::sequenceRoot() + "/Sub/Other");

        pressRefresh(browser);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s->mFrmKiv->exchangeWait()->waiting(); }, 10000));
        QCoreApplication::processEvents();

        if (c.filesKept) {
            EXPECT_EQ(rows(v->FileView), files);
            EXPECT_EQ(v->FileView->verticalScrollBar()->value(), scroll);
        } else {
            QStringList shown = fileTexts;
            shown.prepend("Added.fm3");
            EXPECT_EQ(texts(v->FileView), shown);
        }
        if (c.foldersKept) {
            EXPECT_EQ(rows(v->fldrView), folders);
            ASSERT_NE(folderNamed("Sub"), nullptr);
            EXPECT_TRUE(folderNamed("Sub")->isExpanded());
        } else {
            EXPECT_EQ(texts(v->fldrView), QStringList({"Output Sequences", "Sub", "Deeper", "Other", "Test Steps"}));
            EXPECT_EQ(folderTexts, QStringList({"Output Sequences", "Sub", "Deeper", "Test Steps"}));
        }
        ASSERT_NE(v->FileView->currentItem(), nullptr);
        EXPECT_EQ(v->FileView->currentItem()->text(0), "File29.fm3");
        ASSERT_NE(v->fldrView->currentItem(), nullptr);
        EXPECT_EQ(v->fldrView->currentItem()->text(0), "Output Sequences");
        EXPECT_TRUE(v->fldrView->topLevelItem(0)->isExpanded());
    }
}

// The user connects a Studio with its Connect key: the browser's Execute,
// Transient and Open keys are painted, from their first paint on, in the
// state they are left in once the connect has ended (no program chosen:
// Execute and Transient off; Open on only when the file list has a file
// chosen).
TEST_F(SeqBrowserTest, TheBrowsersKeysArePaintedFromTheFirstInTheStateTheConnectLeaves)
{
    struct Case {
        const char* name;
        bool withFile;
        bool open;
    };
    for (const Case& c : {Case{"no file", false, false}, Case{"a file", true, true}}) {
        SCOPED_TRACE(c.name);
        ScriptedDialogService dialogs;
        if (c.withFile)
            writeSequence("Ramp.fm3");
        // Each paint of the three keys, with the state it painted.
        struct Paints : QObject {
            std::vector<std::pair<QString, bool>> seen;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                static const QStringList keys{"cmdExecute", "cmdTrigger", "cmdOpenSave"};
                auto* key = event->type() == QEvent::Paint ? qobject_cast<QPushButton*>(watched) : nullptr;
                if (!key || !keys.contains(key->objectName()))
                    return false;
                QWidget* in = key;
                while (in && in->objectName() != "frmOutputSeqBrowser")
                    in = in->parentWidget();
                if (in)
                    seen.emplace_back(key->objectName(), key->isEnabled());
                return false;
            }
        } paints;
        storeSimulation("KIV-74");
        QPointer<frmKivStudio> s = open();
        ASSERT_TRUE(s);
        QCoreApplication::processEvents();
        qApp->installEventFilter(&paints);
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        ASSERT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        frmOutputSeqBrowser* browser = browserOf(s);
        ASSERT_NE(browser, nullptr);
        OutputSeqBrowserView* v = browser->view();
        const auto painted = [&](const QString& key) {
            return std::any_of(paints.seen.begin(), paints.seen.end(), [&](const auto& p) { return p.first == key; });
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return painted("cmdExecute") && painted("cmdTrigger") && painted("cmdOpenSave"); },
                                    5000));
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&paints);
        const std::map<QString, bool> after{{"cmdExecute", v->cmdExecute->isEnabled()},
                                            {"cmdTrigger", v->cmdTrigger->isEnabled()},
                                            {"cmdOpenSave", v->cmdOpenSave->isEnabled()}};
        EXPECT_EQ(after, (std::map<QString, bool>{{"cmdExecute", false}, {"cmdTrigger", false}, {"cmdOpenSave", c.open}}));
        for (const auto& [key, enabled] : paints.seen)
            EXPECT_EQ(enabled, after.at(key)) << qPrintable(key);
        delete WindowRegistry::frameOf(s);
        flush();
        QDir(frmOutputSeqBrowser::sequenceRoot()).removeRecursively();
    }
}

// The browser's Output key shows the same lamp as the Studio's own at each
// press: on once the controller's output is on, and the first picture
// again once it is off.
TEST_F(SeqBrowserTest, TheBrowsersOutputKeyShowsTheStudiosLampForEachState)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = readyBrowser(dialogs, s);
    QWidget* key = browser ? browser->view()->tlbMain->widgetForAction(browser->view()->actOutput) : nullptr;
    ASSERT_TRUE(key && key->isEnabled());
    OutputSeqBrowserView* v = browser->view();
    const auto lamp = [](const QIcon& icon) { return icon.pixmap(QSize(24, 24)).toImage(); };
    const QImage off = lamp(v->actOutput->icon());
    EXPECT_EQ(off, lamp(s->tlbButton("OUTPUT")->icon()));
    for (const bool on : {true, false}) {
        QTest::mouseClick(key, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return v->actOutput->isChecked() == on; }, 10000));
        EXPECT_EQ(ask(s, ":OUTP?"), on ? "1" : "0");
        EXPECT_EQ(lamp(v->actOutput->icon()), lamp(s->tlbButton("OUTPUT")->icon())) << on;
        EXPECT_EQ(lamp(v->actOutput->icon()) == off, !on);
    }
}

// Stored placement values of the editor's waveform window that are not
// numbers do not stop the Studio's connect: the window gets the default
// size; the browser stores its placement again when the Studio closes.
TEST_F(SeqBrowserTest, PlacementValuesThatAreNoNumbersDoNotStopTheConnect)
{
    ScriptedDialogService dialogs;
    const QString sec = SettingsSection();
    SaveSetting(sec, "Output Sequence Waveform Top", "abc");
    SaveSetting(sec, "Output Sequence Waveform  Left", "x");
    SaveSetting(sec, "Output Sequence Waveform Width", "wide");
    SaveSetting(sec, "Output Sequence Waveform Height", "7095");
    SaveSetting(sec, "Output Sequence Waveform Splitter", "0.95");
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->engine().connected());
    ASSERT_NE(browserOf(s), nullptr);
    s->mOwned.browser.reset();
    bool ok = false;
    GetSetting(sec, "Output Sequence Waveform Top").toDouble(&ok);
    EXPECT_TRUE(ok) << qPrintable(GetSetting(sec, "Output Sequence Waveform Top"));
    EXPECT_NEAR(GetSetting(sec, "Output Sequence Waveform Width").toDouble(), 8520, 30);
    EXPECT_EQ(GetSetting(sec, "Output Sequence Waveform Splitter"), "0.41");
}

// The browser window as a keyboard and mouse user meets it: every control
// inside the window, uncovered and reached with Tab in reading order, at
// its default size, large and at its minimum size.
TEST_F(SeqBrowserTest, EveryControlIsReachableAtEverySize)
{
    ScriptedDialogService dialogs;
    writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s;
    auto* browser = shownBrowser(dialogs, s);
    ASSERT_NE(browser, nullptr);
    QWidget* w = browser->view();
    QWidget* frame = w->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    auto check = [&](const char* size) {
        QCoreApplication::processEvents();
        const QStringList problems = Reachability::problems(w) + Reachability::tabWalkProblems(w);
        EXPECT_TRUE(problems.isEmpty()) << size << ":\n  " << problems.join("\n  ").toStdString();
    };
    check("default");
    frame->resize(1500, 950);
    check("1500 x 950");
    frame->resize(frame->minimumSizeHint().expandedTo(frame->minimumSize()));
    check("minimum size");
}

// In the main window the browser is a child window. Its frame, dragged by
// its lower right corner far up and left, stops at the browser's least
// size, where every control still shows whole with what it holds: the file
// types the controller takes, listed once it is connected, too.
TEST_F(SeqBrowserTest, InTheMainWindowItsLeastSizeShowsEveryControlWhole)
{
    ScriptedDialogService dialogs;
    frmMDI main;
    OutputSeqBrowserView* v = browserInMain(main, dialogs);
    ASSERT_NE(v, nullptr);
    QWidget* frame = WindowRegistry::frameOf(v);
    ASSERT_TRUE(frame && frame != v);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible() && v->cboFileType->count() > 1; }, 5000));
    const QSize before = frame->size();
    const QPoint corner(frame->width() - 2, frame->height() - 2);
    QTest::mouseMove(frame, corner);
    QTest::mousePress(frame, Qt::LeftButton, {}, corner);
    QTest::mouseMove(frame, corner - QPoint(before.width(), before.height()));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, corner - QPoint(before.width(), before.height()));
    QCoreApplication::processEvents();
    ASSERT_LT(frame->width(), before.width());
    EXPECT_EQ(frame->size(), frame->minimumSizeHint());
    EXPECT_TRUE(v->cboFileType->currentText().startsWith("All Supported Forms")) << v->cboFileType->currentText().toStdString();
    const QStringList problems = Reachability::problems(v);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

// The file-type list, filled once the controller has told its forms, is as
// wide at least as its widest item needs (as a list of those items that
// follows them measures itself), builds its popup only when the user opens
// it, and there lists every file type; the last one chosen by keys shows the
// files of that form alone.
TEST_F(SeqBrowserTest, TheFileTypeListFitsItsItemsAndBuildsItsPopupWhenOpened)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    for (const char* other : {"Ramp.fm1", "Ramp.fm2"})
        ASSERT_TRUE(QFile::copy(ramp, frmOutputSeqBrowser::sequenceRoot() + "/" + other));
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = readyBrowser(dialogs, s);
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    QComboBox* types = v->cboFileType;
    ASSERT_GT(types->count(), 1);
    EXPECT_EQ(types->findChild<QAbstractItemView*>(), nullptr);

    QStringList items;
    for (int i = 0; i < types->count(); ++i)
        items << types->itemText(i);
    QComboBox measure(v->fraFileName);
    measure.addItems(items);
    measure.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    EXPECT_EQ(types->minimumWidth(), measure.sizeHint().width());
    EXPECT_GE(types->width(), types->minimumWidth());

    QTest::mouseClick(types, Qt::LeftButton);
    auto* list = types->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    QStringList shown;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        shown << list->model()->index(r, 0).data().toString();
    EXPECT_EQ(shown, items);
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 5000));

    types->setFocus();
    QTest::keyClick(types, Qt::Key_End);
    EXPECT_EQ(types->currentIndex(), types->count() - 1);
    const QString form = items.last().mid(items.last().indexOf('*') + 1, 4);
    QStringList files;
    for (int i = 0; i < v->FileView->topLevelItemCount(); ++i)
        files << v->FileView->topLevelItem(i)->text(0);
    EXPECT_EQ(files, QStringList{"Ramp" + form}) << items.last().toStdString();
}

// By keys alone: F5 and the arrows choose a stored program in the grid,
// Return opens it, and the keyboard is in the editor's segment table on its
// first segment, where a frequency typed and Return change the sequence.
TEST_F(SeqBrowserTest, AProgramOpenedByKeysHasTheKeyboardInItsSegmentTable)
{
    ScriptedDialogService dialogs;
    frmMDI main;
    writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = studioInMain(main, dialogs);
    ASSERT_TRUE(s);
    frmOutputSeqBrowser* browser = rampShownInProgram5(s);
    ASSERT_NE(browser, nullptr);
    QTableView* grid = browser->view()->gridPrograms;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }, 5000)) << focusName();
    for (int i = 0; i < 10 && browser->currentProgram() != 5; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(browser->currentProgram(), 5);
    QTest::keyClick(grid, Qt::Key_Return);

    frmOutputSeq* editor = browser->mFrmOutputSeq();
    ASSERT_NE(editor, nullptr);
    QTableView* segments = editor->tblSegments;
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible() && QApplication::focusWidget() == segments; }, 10000))
        << focusName();
    EXPECT_EQ(main.activeChild(), static_cast<QWidget*>(editor));
    EXPECT_EQ(editor->model().ActiveProgram(), 5);
    EXPECT_EQ(segments->currentIndex().row(), OutputSeqModel::FirstSegmentRow);
    EXPECT_EQ(segments->currentIndex().column(), int(OutputSeqModel::colFreq));
    // Each key where the keyboard is: the first one opens the cell's editor.
    for (const char key : {'6', '5', '\r'}) {
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), key == '\r' ? Qt::Key_Return : Qt::Key(key));
    }
    EXPECT_EQ(editor->model().tblSegments.text(OutputSeqModel::FirstSegmentRow, OutputSeqModel::colFreq), "65.000000");
    EXPECT_TRUE(editor->model().fileDirty());
    EXPECT_EQ(QApplication::focusWidget(), segments) << focusName();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
}

// Tab from the file list goes through the file panel: the file type (the
// name box, which shows the chosen file, takes a name only in a save), Open
// when a file is chosen, then Cancel; Shift+Tab goes back the same way. The
// folder is clicked in the tree and Tab goes on to its list.
TEST_F(SeqBrowserTest, TabFromTheFileListGoesThroughTheFileTypeToOpenAndCancel)
{
    ScriptedDialogService dialogs;
    frmMDI main;
    writeSequence("Ramp.fm3");
    QDir().mkpath(frmOutputSeqBrowser::sequenceRoot() + "/Empty");
    OutputSeqBrowserView* v = browserInMain(main, dialogs);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == v->FileView; }, 5000)) << focusName();
    EXPECT_TRUE(v->cboFileType->isVisible() && v->cboFileType->isEnabled());
    EXPECT_TRUE(v->txtFileName->isVisible());
    EXPECT_FALSE(v->txtFileName->isEnabled());
    QTreeWidget* tree = v->fldrView;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QTreeWidgetItem* empty = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == "Empty")
            empty = root->child(i);
    ASSERT_NE(empty, nullptr);

    const struct {
        const char* what;
        QTreeWidgetItem* folder;
        QString name;
        QList<QWidget*> order;
    } cases[] = {
        {"Ramp.fm3 chosen", root, QStringLiteral("Ramp.fm3"), {v->cboFileType, v->cmdOpenSave, v->cmdCancel}},
        {"an empty folder", empty, QString(), {v->cboFileType, v->cmdCancel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(c.folder).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 5000)) << focusName();
        QTest::keyClick(tree, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), v->FileView) << focusName();
        // Down chooses the first file when none is chosen yet.
        if (!c.name.isEmpty() && !v->FileView->currentItem())
            QTest::keyClick(v->FileView, Qt::Key_Down);
        EXPECT_EQ(v->txtFileName->text(), c.name);
        for (QWidget* next : c.order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << focusName();
        }
        QList<QWidget*> back = c.order;
        back.removeLast();
        std::reverse(back.begin(), back.end());
        back << v->FileView;
        for (QWidget* previous : back) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), previous) << focusName();
        }
    }
}

// The CRC columns of the file list and of the program grid show each number
// whole at the window's font.
TEST_F(SeqBrowserTest, TheCrcColumnsShowTheirNumbersWhole)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = rampInProgram5(dialogs, s);
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v->window()));
    // Widths in pixels, not times: each column is waited for until it is at
    // least what the view's own item painting needs for the rows it shows
    // (the widths follow the rows as they arrive), then checked.
    const auto crcColumnsFit = [v] {
        return v->FileView->columnWidth(1) >= static_cast<QAbstractItemView*>(v->FileView)->sizeHintForColumn(1)
            && v->gridPrograms->columnWidth(ProgramsGridModel::colCrc)
                   >= static_cast<QAbstractItemView*>(v->gridPrograms)->sizeHintForColumn(ProgramsGridModel::colCrc);
    };
    (void)QTest::qWaitFor(crcColumnsFit, 5000);
    QStringList seen;
    for (int r = 0; r < v->FileView->topLevelItemCount(); ++r)
        seen << v->FileView->topLevelItem(r)->text(1);
    EXPECT_GE(v->FileView->columnWidth(1), static_cast<QAbstractItemView*>(v->FileView)->sizeHintForColumn(1))
        << "file list: " << seen.join(' ').toStdString();
    QAbstractItemModel* m = v->gridPrograms->model();
    for (int r = 0; r < m->rowCount(); ++r)
        seen << m->index(r, ProgramsGridModel::colCrc).data().toString();
    EXPECT_GE(v->gridPrograms->columnWidth(ProgramsGridModel::colCrc),
              static_cast<QAbstractItemView*>(v->gridPrograms)->sizeHintForColumn(ProgramsGridModel::colCrc))
        << "program grid: " << seen.join(' ').toStdString();
    // A CRC of five digits and a sign, the widest, is among them.
    EXPECT_GE(seen.filter(QRegularExpression("^-\\d{5}$")).size(), 1) << seen.join(' ').toStdString();
}

// Selecting a row loads its program; a double click on an empty slot asks
// to create the program: Yes defines it on the controller and opens it in
// the editor as an untitled sequence, No leaves the controller as it was.
// The double click's later events arrive while its first press still reads
// the row's program; the editor opens once, with no error after it.
TEST_F(SeqBrowserTest, ADoubleClickOnAnEmptySlotOffersToCreateTheProgram)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    auto* browser = shownBrowser(dialogs, s);
    ASSERT_NE(browser, nullptr);
    pressRefresh(browser);
    const QList<int> empty = emptySlots(s);
    ASSERT_GE(empty.size(), 2);
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });

    const int declined = empty[0];
    dialogs.answerMsgBox(vbNo);
    clickRow(browser, declined, true);
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title, "Create Program");
    EXPECT_EQ(dialogs.last()->text, QString("Program #%1 not stored. Do you want to create a new program?").arg(declined));
    EXPECT_TRUE(sent.filter(QRegularExpression(QString("^:PROG:NAME %1;:PROG:DEF(;|$)").arg(declined))).isEmpty());
    EXPECT_FALSE(browser->mFrmOutputSeq()->isVisible());

    const int p = empty[1];
    dialogs.answerMsgBox(vbYes);
    clickRow(browser, p, true);
    const QRegularExpression define(QString("^:PROG:NAME %1;:PROG:DEF(;|$)").arg(p));
    EXPECT_FALSE(sent.filter(define).isEmpty()) << qPrintable(sent.join(" | "));
    EXPECT_FALSE(emptySlots(s).contains(p));
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->model().ActiveProgram(), p);
    EXPECT_FALSE(editor->model().FileExists());
    EXPECT_EQ(cell(browser, p, ProgramsGridModel::colFileName).toString(),
              QString("Untitled #%1.fm%2").arg(p).arg(editor->model().mKivForm));
    // The untitled program's file is the editor's now: nothing rewrites it
    // under the editor, so no error follows the question.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title.toStdString(), "Create Program") << qPrintable(dialogs.last()->text);
    EXPECT_EQ(editor->model().mFileName, cell(browser, p, ProgramsGridModel::colFileName, Qt::UserRole).toString());
}

// Delete on the executing program asks first; Yes runs manual mode, then
// deletes the program on the controller, and its row becomes an empty slot.
// X alone cuts: the file goes to the clipboard, then the same question.
TEST_F(SeqBrowserTest, DeletingTheExecutingProgramRunsManualModeFirst)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    QString ramp;
    frmOutputSeqBrowser* browser = rampInProgram5(dialogs, s, 0, &ramp);
    ASSERT_NE(browser, nullptr);
    send(s, ":PROG:NAME 5;:PROG:EXEC");
    pressRefresh(browser);
    ASSERT_EQ(browser->ExecutingProgram(), 5);
    clickRow(browser, 5);
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });

    // X: cut asks; No keeps the program, the clipboard holds the file.
    dialogs.answerMsgBox(vbNo);
    gridKey(browser, Qt::Key_X);
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title, "Confirm KIV Program Delete");
    EXPECT_EQ(dialogs.last()->text, "Are you sure you want to delete KIV Program #5?");
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip && clip->hasUrls());
    EXPECT_EQ(clip->urls().value(0).toLocalFile(), ramp);
    EXPECT_TRUE(sent.filter(":PROG:DEL").isEmpty());

    dialogs.answerMsgBox(vbYes);
    gridKey(browser, Qt::Key_Delete);
    qsizetype manual = -1, deleted = -1;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (manual < 0 && sent[i].contains(":PROG:NAME 0;:PROG:EXEC"))
            manual = i;
        if (deleted < 0 && sent[i].contains(":PROG:NAME 5;:PROG:DEL"))
            deleted = i;
    }
    ASSERT_GE(manual, 0) << qPrintable(sent.join(" | "));
    ASSERT_GE(deleted, 0) << qPrintable(sent.join(" | "));
    EXPECT_LT(manual, deleted);
    EXPECT_TRUE(emptySlots(s).contains(5));
    EXPECT_TRUE(cell(browser, 5, ProgramsGridModel::colFileName).toString().isEmpty());
    EXPECT_EQ(cell(browser, 5, 0, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
}

// Execute on a linked row runs its program through the editor; a second
// press returns to manual mode.
TEST_F(SeqBrowserTest, ExecuteRunsTheRowsProgramAndItsReleaseReturnsToManualMode)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = rampInProgram5(dialogs, s, 5);
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    ASSERT_TRUE(v->cmdExecute->isEnabled());
    QTest::mouseClick(v->cmdExecute, Qt::LeftButton);
    EXPECT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "5");
    EXPECT_TRUE(v->cmdExecute->isChecked());
    EXPECT_EQ(browser->mFrmOutputSeq()->editor().model.ActiveProgram(), 5);
    EXPECT_TRUE(browser->mFrmOutputSeq()->editor().cmdExecute.value);
    EXPECT_EQ(v->staStatus->panel("PROG")->panelText(), "Program 5 - Ramp.fm3");
    QTest::mouseClick(v->cmdExecute, Qt::LeftButton);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "0");
    EXPECT_FALSE(v->cmdExecute->isChecked());

}

// The editor's window is built when it first shows, not with the browser.
// Whatever the editor heard before (the output switched on and the row's
// program executed from the browser), the window then shows what a window
// built with the browser shows, and building it sends the controller
// nothing.
TEST_F(SeqBrowserTest, TheEditorWindowBuiltWhenFirstShownShowsWhatOneBuiltAtTheStartShows)
{
    struct Seen {
        QStringList shown;     // what the editor window shows once open
        QStringList commands;  // the settings the controller received on the way
        QString executing, output;
    };
    const auto run = [this](bool builtAtStart) {
        Seen seen;
        ScriptedDialogService dialogs;
        QPointer<frmKivStudio> s;
        writeSequence("Ramp.fm3");
        s = connected(dialogs);
        frmOutputSeqBrowser* browser = browserOf(s);
        if (!browser) {
            ADD_FAILURE() << "no browser";
            return seen;
        }
        EXPECT_EQ(browser->editorWindow(), nullptr) << "the connect showed the editor";
        if (builtAtStart) {
            EXPECT_NE(browser->mFrmOutputSeq(), nullptr);
        }
        if (!rampShownInProgram5(s)) {
            ADD_FAILURE() << "program 5 not stored";
            return seen;
        }
        OutputSeqBrowserView* v = browser->view();
        QObject recording;
        QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&seen](const QString& t) {
            if (!t.contains(QLatin1Char('?')))
                seen.commands << t.trimmed();
        });
        // The user switches the output on, runs program 5 from its row and
        // then opens that row in the editor.
        QTest::mouseClick(v->tlbMain->widgetForAction(v->actOutput), Qt::LeftButton);
        clickRow(browser, 5);
        QTest::mouseClick(v->cmdExecute, Qt::LeftButton);
        EXPECT_TRUE(v->cmdExecute->isChecked());
        EXPECT_EQ(browser->editorWindow() != nullptr, builtAtStart) << "the execute built the window";
        clickRow(browser, 5, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser->editorWindow() && browser->editorWindow()->isVisible(); },
                                    10000));
        frmOutputSeq* e = browser->editorWindow();
        if (!e)
            return seen;
        seen.shown << e->windowTitle();
        seen.shown << QStringLiteral("execute %1 %2, trigger %3")
                          .arg(e->cmdExecute->isChecked())
                          .arg(e->cmdExecute->isEnabled())
                          .arg(e->cmdTrigger->isChecked());
        if (QAction* output = e->tlbMain->actions().value(0))
            seen.shown << QStringLiteral("output %1").arg(output->isChecked());
        for (const char* key : {"PROG", "CRC", "COMMENT"})
            if (StatusPanel* p = e->staStatus->panel(QString::fromLatin1(key)))
                seen.shown << QStringLiteral("%1 %2 %3").arg(key, p->panelText(), p->picture());
        for (const QTableView* t : {e->tblProgram, e->tblSegments})
            for (int r = 0; r < t->model()->rowCount(); ++r)
                for (int c = 0; c < t->model()->columnCount(); ++c)
                    if (!t->isRowHidden(r) && !t->isColumnHidden(c))
                        seen.shown << t->model()->index(r, c).data().toString();
        for (const QLineEdit* n : e->num)
            seen.shown << n->text();
        seen.shown << e->txtComment->text();
        seen.executing = ask(s, ":PROG:EXEC?");
        seen.output = ask(s, ":OUTP?");
        EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
        return seen;
    };
    const Seen atStart = run(true);
    // The second run starts afresh, as a test does.
    TearDown();
    SetUp();
    const Seen whenShown = run(false);

    ASSERT_FALSE(atStart.shown.isEmpty());
    EXPECT_TRUE(atStart.shown.first().contains("Ramp")) << qPrintable(atStart.shown.first());
    EXPECT_TRUE(atStart.shown.contains("execute 1 1, trigger 0")) << qPrintable(atStart.shown.join('\n'));
    EXPECT_TRUE(atStart.shown.contains("output 1")) << qPrintable(atStart.shown.join('\n'));
    EXPECT_EQ(atStart.executing, "5");
    EXPECT_EQ(atStart.output, "1");
    EXPECT_EQ(whenShown.shown, atStart.shown);
    EXPECT_EQ(whenShown.commands, atStart.commands);
    EXPECT_EQ(whenShown.executing, atStart.executing);
    EXPECT_EQ(whenShown.output, atStart.output);
}

// The adjust panels (the Studio's and the editor's) make their controls when
// they first open, not when the connect makes them: opened after the
// connect, by the mouse, they show what panels whose controls were made at
// once show, the controller's limits among them, and a value typed on the
// editor's panel reaches its table as before.
TEST_F(SeqBrowserTest, AdjustPanelsMadeWhenFirstOpenedShowWhatOnesMadeAtOnceShow)
{
    struct Seen {
        QStringList shown;     // what the panels show once open
        QStringList commands;  // what the controller received meanwhile
        QString typedCell;     // the editor's cell after a value typed on its panel
    };
    // What a panel shows, and where it opened from its owner's window.
    const auto drawn = [](const frmAdjust* p, const QWidget* owner) {
        const auto n = [](double v) { return QString::number(v); };
        const QPoint at = p->pos() - owner->mapToGlobal(QPoint(0, 0));
        QStringList out{p->windowTitle(), QStringLiteral("%1x%2 at %3,%4").arg(p->width()).arg(p->height()).arg(at.x()).arg(at.y())};
        for (size_t k = 0; k < 3; ++k) {
            const MarkerSlider* sl = p->slide[k];
            out << QStringList{sl->caption(), n(sl->minimum()), n(sl->maximum()), n(sl->value()), n(sl->marker()),
                               n(sl->step()), n(sl->isVisible()), n(sl->isEnabled()), n(p->ckb[k]->isChecked()),
                               n(p->ckb[k]->isVisible())}
                       .join(' ');
        }
        for (size_t k : {0, 1, 2, 3, 4, 6}) {
            const QLineEdit* box = p->num[k];
            out << QStringList{box->text(), n(box->isVisible()), n(box->isEnabled()),
                               box->palette().color(QPalette::Text).name()}
                       .join(' ');
        }
        out << QStringList{n(p->slideSlew->isVisible()), n(p->lblRamp->isVisible()), n(p->cmdCancel->isEnabled())}.join(' ');
        return out;
    };
    const auto run = [&](bool madeAtOnce) {
        // The run with the controls made when opened is the second; it
        // starts afresh, as a test does.
        if (!madeAtOnce) {
            TearDown();
            SetUp();
        }
        Seen seen;
        ScriptedDialogService dialogs;
        writeSequence("Ramp.fm3");
        QPointer<frmKivStudio> s = connected(dialogs);
        frmOutputSeqBrowser* browser = browserOf(s);
        if (!browser || !s->adjustPanel()) {
            ADD_FAILURE() << "no browser or no adjust panel";
            return seen;
        }
        frmAdjust* studioPanel = s->adjustPanel()->form();
        auto* seqAdjust = dynamic_cast<SeqAdjustPanel*>(browser->sequenceEditor().mFrmAdjust());
        if (!studioPanel || !seqAdjust || !seqAdjust->form()) {
            ADD_FAILURE() << "the panels were not made";
            return seen;
        }
        frmAdjust* seqPanel = seqAdjust->form();
        EXPECT_FALSE(studioPanel->isBuilt()) << "the connect made the Studio's panel's controls";
        EXPECT_FALSE(seqPanel->isBuilt()) << "the connect made the editor's panel's controls";
        if (madeAtOnce) {
            studioPanel->ensureBuilt();
            seqPanel->ensureBuilt();
        }
        if (!rampShownInProgram5(s)) {
            ADD_FAILURE() << "program 5 not stored";
            return seen;
        }
        QObject recording;
        QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&seen](const QString& t) {
            if (!t.contains(QLatin1Char('?')))
                seen.commands << t.trimmed();
        });
        // The Studio's frequency frame, right button: the panel holds the
        // controller's frequency limits.
        s->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s));
        QTest::mouseClick(s->fra[0], Qt::RightButton, {}, QPoint(5, 5));
        EXPECT_TRUE(studioPanel->isVisible());
        EXPECT_EQ(studioPanel->mode(), 4);
        EXPECT_DOUBLE_EQ(KivText::parseInvariant(studioPanel->num[3]->text()).value_or(-1),
                         ask(s, ":FREQ:LIM:MAX?").toDouble());
        EXPECT_DOUBLE_EQ(KivText::parseInvariant(studioPanel->num[4]->text()).value_or(-1),
                         ask(s, ":FREQ:LIM:MIN?").toDouble());
        seen.shown << drawn(studioPanel, s);
        studioPanel->close();
        EXPECT_FALSE(studioPanel->isVisible());

        // Program 5 opened in the editor by a double click; the right button
        // on its frequency box, then on phase A's volts.
        clickRow(browser, 5, true);
        frmOutputSeq* e = nullptr;
        const bool opened = QTest::qWaitFor([&] { return (e = browser->editorWindow()) && e->isVisible(); }, 10000);
        EXPECT_TRUE(opened) << "the double click opened no editor";
        if (!opened)
            return seen;
        QTest::mouseClick(e->num[0], Qt::RightButton);
        EXPECT_TRUE(seqPanel->isVisible());
        EXPECT_EQ(seqPanel->mode(), 4);
        EXPECT_FALSE(seqPanel->num[3]->text().isEmpty());
        seen.shown << drawn(seqPanel, e);
        QTableView* v = e->tblProgram;
        QTest::mouseClick(v->viewport(), Qt::RightButton, {}, v->visualRect(v->model()->index(1, 1)).center());
        EXPECT_EQ(seqPanel->mode(), 1);
        EXPECT_EQ(seqPanel->num[0]->text(), e->model().tblProgram.text(1, 1));
        seen.shown << drawn(seqPanel, e);
        // A value typed on the panel's box and Enter: the table takes it on
        // the panel's next tick.
        QLineEdit* box = seqPanel->num[0];
        seqPanel->activateWindow();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("130"));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return SeqNum::parse(e->model().tblProgram.text(1, 1)).value_or(0) == 130.0; }, 5000))
            << qPrintable(e->model().tblProgram.text(1, 1));
        EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
        seen.shown << drawn(seqPanel, e);
        seen.typedCell = e->model().tblProgram.text(1, 1);
        return seen;
    };
    const Seen atOnce = run(true);
    const Seen whenOpened = run(false);

    ASSERT_EQ(atOnce.shown.size(), whenOpened.shown.size());
    for (qsizetype i = 0; i < atOnce.shown.size(); ++i)
        EXPECT_EQ(whenOpened.shown[i].toStdString(), atOnce.shown[i].toStdString()) << i;
    EXPECT_EQ(whenOpened.commands, atOnce.commands);
    EXPECT_EQ(whenOpened.typedCell, atOnce.typedCell);
    EXPECT_EQ(SeqNum::parse(whenOpened.typedCell).value_or(0), 130.0);
}

// The editor's waveform window is made when it is first needed (shown, or
// given the rows of a sequence), not with the editor: it then shows what the
// session reported before (the executing program, the lamps) and takes the
// size the settings give it.
TEST_F(SeqBrowserTest, TheEditorsWaveformWindowMadeWhenFirstNeededShowsWhatWasReportedBefore)
{
    ScriptedDialogService dialogs;
    SaveSetting(SettingsSection(), "Output Sequence Waveform Width", "9000");
    SaveSetting(SettingsSection(), "Output Sequence Waveform Height", "6000");
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = rampInProgram5(dialogs, s, 5);
    ASSERT_NE(browser, nullptr);
    OutputSeqEditor& e = browser->sequenceEditor();
    auto* waves = dynamic_cast<SeqWavesWindow*>(e.mFrmWaves());
    ASSERT_NE(waves, nullptr);
    EXPECT_EQ(waves->madeWindow(), nullptr);
    // The run reads the file's waveforms into the window's rows: it is made then.
    QTest::mouseClick(browser->view()->cmdExecute, Qt::LeftButton);
    ASSERT_EQ(ask(s, ":PROG:EXEC?"), "5");

    clickRow(browser, 5, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->editorWindow() && browser->editorWindow()->isVisible(); },
                                10000));
    frmOutputSeq* editor = browser->editorWindow();
    QTest::mouseClick(editor->toolBar->widgetForAction(editor->toolButton("WAVEFORMS")), Qt::LeftButton);
    frmWaves* shown = waves->madeWindow();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible(); }, 10000));
    EXPECT_TRUE(e.panel("PROG").text.contains("5")) << qPrintable(e.panel("PROG").text);
    for (const char* key : {"PROG", "ERR", "PON", "REM"}) {
        const StatusPanel* p = shown->staStatus->panel(QString::fromLatin1(key));
        ASSERT_NE(p, nullptr) << key;
        if (QLatin1String(key) == QLatin1String("PROG")) {
            EXPECT_EQ(p->panelText(), e.panel(key).text);
        }
        EXPECT_EQ(p->picture(), e.panel(key).picture) << key;
    }
    const QWidget* frame = WindowRegistry::frameOf(shown);
    EXPECT_NEAR(frame->width(), Twips::toPixels(9000), 2);
    EXPECT_NEAR(frame->height(), Twips::toPixels(6000), 2);
}

// The controller executes program 5 through the session and the editor
// shows another file: the browser's Execute shows pressed on row 5. The
// user clicks the session's EXECUTE and, before that click has been
// handled, the browser's Execute. The release finds only the session's
// execute on: it waits for it to end and then runs manual mode once, after
// the session's own execute.
TEST_F(SeqBrowserTest, ReleasingExecuteWhileTheSessionStillExecutesRunsManualModeOnceAfterIt)
{
    ScriptedDialogService dialogs;
    writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    frmOutputSeqBrowser* browser = withRampInProgram5(s);
    ASSERT_NE(browser, nullptr);
    ToggleButton* sessionExecute = captioned<ToggleButton>(s->mFrmKiv, "Execute");
    ASSERT_NE(sessionExecute, nullptr);
    s->SelectProgram("P5");
    QTest::mouseClick(sessionExecute, Qt::LeftButton);
    ASSERT_EQ(ask(s, ":PROG:EXEC?"), "5");
    ASSERT_FALSE(sessionExecute->Value());
    pressRefresh(browser);
    clickRow(browser, 5);
    OutputSeqBrowserView* v = browser->view();
    ASSERT_TRUE(v->cmdExecute->isChecked());
    ASSERT_FALSE(browser->mFrmOutputSeq()->editor().cmdExecute.value);
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });

    // Both clicks queue up at once, as the window system delivers them.
    for (QWidget* key : std::initializer_list<QWidget*>{sessionExecute, v->cmdExecute}) {
        const QPoint at = key->rect().center();
        for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(key, new QMouseEvent(t, QPointF(at), QPointF(key->mapToGlobal(at)), Qt::LeftButton,
                                                             t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                             Qt::NoModifier));
    }
    const QRegularExpression manual("^:PROG:NAME 0;:PROG:EXEC(;|$)");
    QTRY_VERIFY_WITH_TIMEOUT(!sent.filter(manual).isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ask(s, ":PROG:EXEC?"), QString("0"), 20000);
    // The wait for the session's execute ends (no further turn is due) and
    // manual mode ran once.
    const QTimer* turns = v->findChild<QTimer*>(QStringLiteral("tmrUpdateState"));
    ASSERT_NE(turns, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !turns->isActive(); }, 10000)) << "the wait went on";
    QCoreApplication::processEvents();
    EXPECT_FALSE(turns->isActive());
    EXPECT_EQ(sent.filter(manual).size(), 1) << qPrintable(sent.join(" | "));
    qsizetype session = -1, manualAt = -1;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (session < 0 && sent[i].contains(QRegularExpression("^:PROG:NAME 5;:PROG:EXEC(;|$)")))
            session = i;
        if (manualAt < 0 && sent[i].contains(manual))
            manualAt = i;
    }
    ASSERT_GE(session, 0) << qPrintable(sent.join(" | "));
    EXPECT_LT(session, manualAt) << qPrintable(sent.join(" | "));
    EXPECT_FALSE(sessionExecute->Value());
    EXPECT_FALSE(v->cmdExecute->isChecked());
    EXPECT_FALSE(browser->mFrmOutputSeq()->editor().cmdExecute.value);
    EXPECT_EQ(browser->ExecutingProgram(), 0);
}

// Keys of the grid: Home runs manual mode; Ctrl+C and Ctrl+V copy a
// program's file onto an empty slot, which the controller then holds; a
// file from a folder beside the sequence folder (its name beginning the
// same) is first copied into the folder shown; a file whose waveforms the
// controller cannot take is refused and nothing is stored.
TEST_F(SeqBrowserTest, CopyAndPasteStoreAFileIntoAnotherProgram)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = rampInProgram5(dialogs, s);
    ASSERT_NE(browser, nullptr);
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });

    send(s, ":PROG:NAME 5;:PROG:EXEC");
    clickRow(browser, 5);
    gridKey(browser, Qt::Key_Home);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "0");

    gridKey(browser, Qt::Key_C, Qt::ControlModifier);
    const QList<int> empty = emptySlots(s);
    ASSERT_FALSE(empty.isEmpty());
    const int p = empty.first();
    clickRow(browser, p);
    gridKey(browser, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
    EXPECT_EQ(programCrc(s, p), programCrc(s, 5));
    EXPECT_EQ(cell(browser, p, ProgramsGridModel::colFileName).toString(), "Ramp.fm3");

    // A file beside the sequence folder is copied into the folder shown.
    const QString beside = frmOutputSeqBrowser::sequenceRoot() + "2/Other.fm3";
    QDir().mkpath(QFileInfo(beside).absolutePath());
    ASSERT_TRUE(QFile::copy(frmOutputSeqBrowser::sequenceRoot() + "/Ramp.fm3", beside));
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(beside)});
    QGuiApplication::clipboard()->setMimeData(data);
    const int q = emptySlots(s).first();
    clickRow(browser, q);
    gridKey(browser, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(frmOutputSeqBrowser::sequenceRoot() + "/Other.fm3"));
    EXPECT_EQ(programCrc(s, q), programCrc(s, 5));
    QDir(QFileInfo(beside).absolutePath()).removeRecursively();

    // Waveform 77 is none of the controller's: refused, nothing stored.
    const QString foreign = writeSequence("Foreign.fm3", false, [](SeqFixture& f) {
        f.model.tblSegments.setValue(OutputSeqModel::FirstSegmentRow, OutputSeqModel::colWaveA, 77);
    });
    data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(foreign)});
    QGuiApplication::clipboard()->setMimeData(data);
    const int r = emptySlots(s).first();
    clickRow(browser, r);
    sent.clear();
    gridKey(browser, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title, "Waveform Not Supported");
    EXPECT_TRUE(sent.filter(":PROG:DEF").isEmpty()) << qPrintable(sent.join(" | "));
    EXPECT_TRUE(emptySlots(s).contains(r));
}

// The editor holds the file it opened from a row; Ctrl+C on that row and
// Ctrl+V on an empty one store the file all the same, and the editor still
// holds it afterwards.
TEST_F(SeqBrowserTest, APasteStoresTheFileTheEditorHolds)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    QString ramp;
    frmOutputSeqBrowser* browser = rampInProgram5(dialogs, s, 0, &ramp);
    ASSERT_NE(browser, nullptr);
    clickRow(browser, 5, true);
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    ASSERT_NE(editor, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible(), 5000);
    EXPECT_EQ(editor->model().mFileName, ramp);
    EXPECT_EQ(editor->model().ActiveProgram(), 5);
    ASSERT_TRUE(editor->editor().store().mSeqDB().isOpen()) << "the editor holds its file";
    QStringList sent;
    QObject recording;
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });

    clickRow(browser, 5);
    gridKey(browser, Qt::Key_C, Qt::ControlModifier);
    const QList<int> empty = emptySlots(s);
    ASSERT_FALSE(empty.isEmpty());
    const int p = empty.first();
    clickRow(browser, p);
    const size_t asked = dialogs.prompts("msgbox").size();
    gridKey(browser, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), asked) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(sent.filter(QRegularExpression(QString("^:PROG:NAME %1;:PROG:DEF ").arg(p))).isEmpty())
        << qPrintable(sent.join(" | "));
    EXPECT_EQ(programCrc(s, p), programCrc(s, 5));
    EXPECT_EQ(cell(browser, p, ProgramsGridModel::colFileName).toString(), "Ramp.fm3");
    EXPECT_EQ(cell(browser, p, ProgramsGridModel::colFileName, Qt::UserRole).toString(), ramp);
    // The editor keeps its program and its file.
    EXPECT_EQ(editor->model().mFileName, ramp);
    EXPECT_EQ(editor->model().ActiveProgram(), 5);
    EXPECT_TRUE(editor->editor().store().mSeqDB().isOpen());
    EXPECT_TRUE(Database::isInUse(ramp));

    // The editor can still save its file: a new comment, Save As, Save,
    // all with the keys (Tab reaches the editor's tool buttons).
    QWidget* top = editor->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    editor->txtComment->setFocus();
    QTest::keyClick(editor->txtComment, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor->txtComment, "saved after the paste");
    QWidget* saveAs = editor->toolBar->widgetForAction(editor->toolButton("SAVEAS"));
    for (int i = 0; i < 80 && QApplication::focusWidget() && QApplication::focusWidget() != saveAs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), saveAs);
    QTest::keyClick(saveAs, Qt::Key_Space);
    ASSERT_TRUE(browser->IsSaveMode());
    // The name box has the name chosen: what the user types replaces it.
    EXPECT_EQ(browser->view()->txtFileName->text(), "Ramp.fm3");
    EXPECT_EQ(browser->view()->txtFileName->selectedText(), "Ramp.fm3");
    QTest::keyClicks(browser->view()->txtFileName, "Ramp");
    EXPECT_EQ(browser->view()->txtFileName->text(), "Ramp");
    checkOnly(browser, {});
    QTest::mouseClick(browser->view()->cmdOpenSave, Qt::LeftButton);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), asked) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(browser->IsSaveMode());
    EXPECT_EQ(editor->model().mFileName, ramp);
    EXPECT_TRUE(editor->editor().store().mSeqDB().isOpen());
    {
        Database db = Database::open(ramp, Database::ReadOnly);
        Recordset program = db.openTable("Program");
        ASSERT_FALSE(program.eof());
        EXPECT_EQ(program.value("Comments").toString(), "saved after the paste");
    }

    // Renamed in the file list while the editor holds it (F2, a new name,
    // Enter), the file opens from the list again: the editor holds it by
    // its new name.
    QTreeWidget* list = browser->view()->FileView;
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == "Ramp.fm3")
            item = list->topLevelItem(i);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QTest::keyClick(list, Qt::Key_F2);
    auto* name = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, "Renamed.fm3");
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString renamed = frmOutputSeqBrowser::sequenceRoot() + "/Renamed.fm3";
    ASSERT_TRUE(QFileInfo::exists(renamed));
    EXPECT_EQ(editor->model().mFileName, renamed);
    openInList(browser, renamed);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), asked) << qPrintable(dialogs.last()->text);
    EXPECT_EQ(editor->model().mFileName, renamed);
    EXPECT_TRUE(editor->editor().store().mSeqDB().isOpen());
    EXPECT_TRUE(Database::isInUse(renamed));
}

// A press on a header sorts by that column, ascending first and then
// descending; the selected program stays selected. The relays: the "PROG"
// picture without an executing program, and EnableControls twice off then
// on brings every control back as it was.
TEST_F(SeqBrowserTest, HeaderPressesSortAndTheRelaysKeepTheWindowsState)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = rampInProgram5(dialogs, s, 5);
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    QHeaderView* header = v->gridPrograms->horizontalHeader();
    auto pressHeader = [&](int c) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    };
    // Each press moves or turns the sort mark, and tells the header.
    QAbstractItemModel* m = v->gridPrograms->model();
    const auto mark = [m](int c) { return m->headerData(c, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>().toImage(); };
    const QImage up = mark(ProgramsGridModel::colNumber);
    ASSERT_FALSE(up.isNull());
    QSignalSpy toldHeader(m, &QAbstractItemModel::headerDataChanged);
    pressHeader(ProgramsGridModel::colCrc);
    EXPECT_EQ(browser->sortOrder(ProgramsGridModel::colCrc), 1);
    EXPECT_EQ(browser->currentProgram(), 5);
    EXPECT_EQ(toldHeader.size(), 1);
    EXPECT_TRUE(mark(ProgramsGridModel::colNumber).isNull());
    EXPECT_EQ(mark(ProgramsGridModel::colCrc), up);
    pressHeader(ProgramsGridModel::colCrc);
    EXPECT_EQ(browser->sortOrder(ProgramsGridModel::colCrc), 2);
    EXPECT_EQ(browser->currentProgram(), 5);
    EXPECT_EQ(toldHeader.size(), 2);
    EXPECT_FALSE(mark(ProgramsGridModel::colCrc).isNull());
    EXPECT_NE(mark(ProgramsGridModel::colCrc), up);
    pressHeader(ProgramsGridModel::colNumber);
    EXPECT_EQ(toldHeader.size(), 3);
    EXPECT_EQ(m->index(0, 0).data().toInt(), 1);
    pressHeader(ProgramsGridModel::colNumber);
    EXPECT_EQ(m->index(0, 0).data().toInt(), 99);
    EXPECT_EQ(browser->currentProgram(), 5);

    browser->setExecutingProgram(-1);
    browser->ButtonStatus(3, false);
    EXPECT_EQ(v->staStatus->panel("PROG")->picture(), "NO_EXEC");
    EXPECT_EQ(v->staStatus->panel("PROG")->panelText(), "Not Executing");
    browser->setExecutingProgram(0);
    browser->ButtonStatus(3, false);
    EXPECT_EQ(v->staStatus->panel("PROG")->picture(), "SS");

    const bool trigger = v->cmdTrigger->isEnabled();
    v->cboFileType->setEnabled(false);
    browser->EnableControls(false);
    browser->EnableControls(false);
    EXPECT_FALSE(v->gridPrograms->isEnabled());
    EXPECT_FALSE(v->cmdExecute->isEnabled());
    browser->EnableControls(true);
    EXPECT_TRUE(v->gridPrograms->isEnabled());
    EXPECT_TRUE(v->cmdExecute->isEnabled());
    EXPECT_EQ(v->cmdTrigger->isEnabled(), trigger);
    EXPECT_FALSE(v->cboFileType->isEnabled());
}

namespace {

constexpr int kTimeout = 1500;
constexpr int kAnsweringTimeout = 20000;
// For a run that answers at first and falls silent part way.
constexpr int kLoadedTimeout = 5000;

// Runs action on a Studio's engine while a timer looks on; presses the
// wait's Cancel key once it has run 300 ms and cancelWhen agrees (the wait
// for the exchange the test means, not one the session's own status check
// happened to start meanwhile).
WaitWatch watchCancelled(frmViewEdit* engine, const std::function<bool()>& cancelWhen, const std::function<void()>& action)
{
    QPointer<frmViewEdit> w(engine);
    WaitWatch r;
    r.waiting = [w] { return w && w->exchangeWait()->waiting(); };
    r.stop = [w] { w->exchangeWait()->cancelButton()->click(); };
    r.stopWhen = cancelWhen;
    r.run(action);
    return r;
}

// The demo KIV-74 served over a loopback socket: a controller that can fall
// silent or answer slowly.
class SeqBrowserLoopback : public SeqBrowserTest {
protected:
    void SetUp() override
    {
        SeqBrowserTest::SetUp();
        frmConnectSettings::forceTimeout(kTimeout);
        sim.beep = [] {};
        sim.open(DemoControllers::store("KIV-74"));
        server = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            {
                std::lock_guard lock(simMutex);
                if (!silentFrom.isEmpty() && line.contains(silentFrom))
                    silent = true;
            }
            if (silent)
                return a;
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            // A program's definition waits until the test lets it go (30 s at most).
            for (int i = 0; i < 6000 && holdProgramReads.load() && line.contains(":PROG:DEF?"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // So does a command that executes a program.
            for (int i = 0; i < 6000 && holdExecutes.load()
                            && (line.contains(":PROG:EXEC;") || line.endsWith(":PROG:EXEC"));
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (replyAfterATurn) {
                // The reply waits until the program's event loop has run
                // since the command came (90 s at most, longer than any
                // session time-out here): a wait that keeps the window from
                // working never gets it in time.
                const int seen = turns.load();
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
                while (turns.load() == seen && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            return a;
        });
    }
    void TearDown() override
    {
        SeqBrowserTest::TearDown();
        frmConnectSettings::forceTimeout(std::nullopt);
        server.reset();
    }
    frmKivStudio* connectedOverSocket(const QString& model = "KIV-74")
    {
        if (model != "KIV-74") {
            std::lock_guard lock(simMutex);
            sim.open(DemoControllers::store(model));
        }
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile(model));
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
        frmKivStudio* s = open();
        if (!s)
            return nullptr;
        frmViewEditState::of(*s->mFrmKiv).mRsrcName = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port());
        s->cmdConnect_Click();
        return s->engine().connected() ? s : nullptr;
    }
    // The editor of a connected Studio holding Ramp.fm3, to be stored in program 7.
    OutputSeqEditor* editorForProgram7(frmKivStudio* s)
    {
        auto* browser = browserOf(s);
        if (!browser || !browser->OpenFile(writeSequence("Ramp.fm3")))
            return nullptr;
        OutputSeqEditor& e = browser->mFrmOutputSeq()->editor();
        e.model.setActiveProgram(7);
        return &e;
    }
    // The controller's last command was not a status query: a wait now is
    // for the run's own exchange.
    bool waitingForTheRun() const
    {
        const QList<QByteArray> lines = server->lines();
        return !lines.isEmpty() && !lines.last().startsWith("*STB?");
    }
    // Commands the controller received from line `from` on.
    QList<QByteArray> linesFrom(qsizetype from) const { return server->lines().mid(from); }
    // The connected link's timeout from now on: kTimeout while the controller
    // is silent, so that each wait on it ends soon; kAnsweringTimeout while
    // it answers, so that a reply a loaded machine delays is still taken.
    static void setLinkTimeout(frmKivStudio* s, int ms) { s->engine().reader()->mKiv()->visa->setTimeout(ms); }

    SimController sim;
    std::mutex simMutex;
    std::atomic<bool> silent{false};
    // The controller falls silent at the first line holding this (under simMutex).
    QByteArray silentFrom;
    std::atomic<int> delayMs{0};
    std::atomic<bool> replyAfterATurn{false};
    // While set, a program's definition is not answered.
    std::atomic<bool> holdProgramReads{false};
    // While set, a command that executes a program is not taken.
    std::atomic<bool> holdExecutes{false};
    std::atomic<int> turns{0};   // of the event loop, counted while replyAfterATurn
    std::unique_ptr<LoopbackScpiServer> server;
};

// A command that makes the controller execute a program.
bool executes(const QByteArray& line)
{
    return line.contains(":PROG:EXEC;") || line.endsWith(":PROG:EXEC");
}

} // namespace

// The user presses the Studio's Connect key, on the simulator and on a
// controller over a socket whose every reply comes only after the window
// has worked meanwhile: the connect succeeds, and once it has ended the
// browser asks the controller for its programs, once, after the connect's
// own exchanges, and its grid shows them without a refresh. The browser is
// listed in the main window's Window menu, and chosen there it comes
// forward.
TEST_F(SeqBrowserLoopback, AfterTheUsersConnectTheGridShowsTheProgramsAndTheWindowMenuListsTheBrowser)
{
    ScriptedDialogService dialogs;
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    frmConnectSettings::forceTimeout(30000);
    for (const bool overSocket : {false, true}) {
        SCOPED_TRACE(overSocket ? "over a socket" : "simulator");
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
        QPointer<frmKivStudio> s = open();
        ASSERT_TRUE(s);
        if (overSocket)
            frmViewEditState::of(*s->mFrmKiv).mRsrcName =
                QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port());
        QStringList sent;
        QObject recording;
        QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [this] { ++turns; });
        tick.start(5);
        replyAfterATurn = overSocket;
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        replyAfterATurn = false;
        tick.stop();
        ASSERT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
        EXPECT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
        auto* browser = browserOf(s);
        ASSERT_NE(browser, nullptr);
        // The one sequence window is the editor the user opens, built when
        // first asked for: the connect and the program reader behind the
        // grid build none.
        const auto editorWindows = [] {
            int n = 0;
            for (QWidget* w : QApplication::allWidgets())
                n += w->objectName() == QLatin1String("frmOutputSeq") ? 1 : 0;
            return n;
        };
        EXPECT_EQ(editorWindows(), 0);
        EXPECT_EQ(browser->mFrmOutputSeq()->objectName(), QLatin1String("frmOutputSeq"));
        EXPECT_EQ(editorWindows(), 1);

        // Asked once, after the connect's own exchanges.
        const QString query = ":PROG:EXEC?;:PROG:CRC?";
        EXPECT_EQ(sent.count(query), 1) << qPrintable(sent.join(" | "));
        EXPECT_GT(sent.indexOf(query), sent.lastIndexOf(":PROG:WFCRC?")) << qPrintable(sent.join(" | "));
        EXPECT_EQ(sent.value(sent.size() - 1), query) << qPrintable(sent.join(" | "));
        // Every program as the controller holds it: stored ones with their
        // CRC and an untitled name, empty slots gray and blank.
        const QStringList pairs = ask(s, ":PROG:CRC?").split(QLatin1Char(','));
        int stored = 0;
        for (int p = 1; p <= 99; ++p) {
            const bool empty = pairs.value(2 * p).trimmed() == "0";
            stored += empty ? 0 : 1;
            EXPECT_EQ(cell(browser, p, ProgramsGridModel::colCrc).toString(),
                      empty ? QString() : pairs.value(2 * p + 1).trimmed()) << p;
            EXPECT_EQ(cell(browser, p, ProgramsGridModel::colFileName).toString().startsWith("Untitled #"), !empty) << p;
            EXPECT_EQ(cell(browser, p, 0, Qt::ForegroundRole).value<QColor>() == QColor(128, 128, 128), empty) << p;
        }
        EXPECT_GT(stored, 0);

        // Alt+W on the main window: the browser is listed; chosen, it comes forward.
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_W, Qt::AltModifier);
        ASSERT_TRUE(browser->view()->windowTitle().startsWith("Output Sequence Browser - "));
        QMenu* menu = main.mnuWindow;
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 5000));
        QAction* entry = nullptr;
        QStringList listed;
        for (QAction* a : menu->actions())
            if (a->isVisible()) {
                listed << a->text();
                if (a->text().remove('&') == browser->view()->windowTitle())
                    entry = a;
            }
        ASSERT_NE(entry, nullptr) << qPrintable(listed.join(" | "));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return main.activeChild() == browser->view(); }, 5000));

        delete WindowRegistry::frameOf(s);
        flush();
    }
    frmConnectSettings::forceTimeout(std::nullopt);
}

// The user double-clicks a stored program's row while the controller is
// still answering the read its first press started: the grid takes no
// press meanwhile, and the editor opens on that program once it is read.
TEST_F(SeqBrowserLoopback, ADoubleClickWhileTheRowIsReadOpensTheProgramOnceRead)
{
    ScriptedDialogService dialogs;
    frmConnectSettings::forceTimeout(30000);
    QPointer<frmKivStudio> s = connectedOverSocket();
    ASSERT_TRUE(s) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    auto* browser = browserOf(s);
    ASSERT_NE(browser, nullptr);
    int p = 0;
    for (int q = 1; q <= 99 && !p; ++q)
        if (!cell(browser, q, ProgramsGridModel::colCrc).toString().isEmpty())
            p = q;
    ASSERT_GT(p, 0) << "the demo controller holds a program";
    QTableView* g = browser->view()->gridPrograms;
    QAbstractItemModel* m = g->model();
    QPoint at;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toInt() == p) {
            g->scrollTo(m->index(r, 1));
            at = g->visualRect(m->index(r, 1)).center();
        }
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(m->index(0, 1)).center());
    if (m->index(0, 0).data().toInt() == p)
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(m->index(1, 1)).center());
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    ASSERT_FALSE(editor->isVisible());
    // F5: the session forgets the programs it read, so a selection asks the controller.
    pressRefresh(browser);

    const qsizetype from = server->lines().size();
    holdProgramReads = true;
    WaitWatch watch;
    watch.waiting = [&] { return s && s->mFrmKiv->exchangeWait()->waiting(); };
    watch.stopAfterMs = 0;
    watch.stopWhen = [&] {
        const QList<QByteArray> lines = linesFrom(from);
        return !lines.isEmpty() && lines.last().contains(":PROG:DEF?");
    };
    // The press reads the row; the release and the second click come while
    // the read waits, then the controller answers.
    watch.stop = [&] {
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        holdProgramReads = false;
    };
    watch.run([&] { QTest::mousePress(g->viewport(), Qt::LeftButton, {}, at); });
    holdProgramReads = false;
    EXPECT_TRUE(watch.stopped);
    EXPECT_FALSE(s->mFrmKiv->exchangeWait()->waiting());
    EXPECT_EQ(browser->currentProgram(), p);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->model().ActiveProgram(), p);
    EXPECT_TRUE(editor->windowTitle().contains(QString("Program #%1").arg(p))) << qPrintable(editor->windowTitle());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
    frmConnectSettings::forceTimeout(std::nullopt);
}

// The controller falls silent while the editor saves and stores its
// sequence: the program stays alive, the wait can be cancelled, nothing of
// the run is sent after the failure, and the editor shows no stored or
// executing program. Once the controller answers again the same run works.
TEST_F(SeqBrowserLoopback, AnExecuteOnASilentControllerCanBeCancelledAndShowsNothingStored)
{
    ScriptedDialogService dialogs;
    // The connect waits for a controller that answers, however late a loaded
    // machine lets it; the short timeout is for the silence below.
    frmConnectSettings::forceTimeout(kAnsweringTimeout);
    QPointer<frmKivStudio> s = connectedOverSocket();
    ASSERT_TRUE(s) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    OutputSeqEditor* e = editorForProgram7(s);
    ASSERT_NE(e, nullptr);
    setLinkTimeout(s, kAnsweringTimeout);
    const QString before = programCrc(s, 7);

    dialogs.answerMsgBox(vbYes);
    setLinkTimeout(s, kTimeout);
    silent = true;
    const qsizetype from = server->lines().size();
    qsizetype atCancel = -1;
    ThreadTimes atStop;
    const WaitWatch watch = watchCancelled(s->mFrmKiv, [&] {
        if (!waitingForTheRun())
            return false;
        atCancel = server->lines().size();
        atStop = threadTimes();
        return true;
    }, [&] { e->setCmdExecute(true); });
    const ThreadTimes atEnd = threadTimes();
    // The window kept working while it waited, and the Cancel key ended
    // the run: nothing but the session's own status checks went to the
    // controller after it.
    EXPECT_TRUE(watch.turnedWhileWaiting);
    ASSERT_TRUE(watch.stopped);
    // Each of those checks (a status query, or the marker that brings the
    // link back in step) may wait out one timeout on the silent controller:
    // the time the window's thread sat waiting after the Cancel is held to
    // that. What it spent working, or ready to work while a loaded machine
    // gave its CPU to others, is no wait on the controller.
    const QList<QByteArray> afterCancel = linesFrom(atCancel);
    for (const QByteArray& line : afterCancel)
        EXPECT_TRUE(line.startsWith("*STB?") || line.startsWith("*OPC?")) << line.constData();
    // (The thread's times are read a moment outside the watch's own span.)
    const qint64 busy = (atEnd.running - atStop.running) + (atEnd.queued - atStop.queued);
    const qint64 waited = std::max<qint64>(watch.afterStop - busy, 0);
    EXPECT_TRUE(watch.stopped && endedWithinSeconds(waited, double(afterCancel.size() + 1) * kTimeout / 1000.0 + 5))
        << watch.afterStop << " ms after the Cancel, " << busy << " ms of it working or ready to work";
    EXPECT_FALSE(s->mFrmKiv->exchangeWait()->waiting());
    for (const QByteArray& line : linesFrom(from)) {
        EXPECT_FALSE(executes(line)) << line.constData();
        EXPECT_FALSE(line.startsWith(":PROG:NAME WF")) << line.constData();
    }
    // Nothing shown as stored or executing.
    EXPECT_FALSE(e->cmdExecute.value);
    EXPECT_NE(e->panel("PROG").text, "Program 7");
    EXPECT_FALSE(e->panel("PROG").enabled);

    silent = false;
    setLinkTimeout(s, kAnsweringTimeout);
    EXPECT_NE(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_EQ(programCrc(s, 7), before);
    EXPECT_NE(e->StoredProgramCRC(), e->model.staStatus.value("CRC").text);

    // The controller answers again: the run stores and executes program 7.
    dialogs.answerMsgBox(vbYes);
    e->setCmdExecute(true);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_EQ(programCrc(s, 7), e->model.staStatus.value("CRC").text);
    EXPECT_TRUE(e->cmdExecute.value);
    EXPECT_EQ(e->panel("PROG").text, "Program 7");
}

// A sequence run on the small family widens the frequency span, first
// opening the frequency limits; the controller stops answering at that
// write: one "Update control failed." box, nothing executed or changed
// after it, and once the controller answers again the same run stores,
// widens the span and executes.
TEST_F(SeqBrowserLoopback, ASpanWideningTheControllerStopsAnsweringIsReportedOnceAndNothingRuns)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connectedOverSocket("KIV-7");
    ASSERT_TRUE(s) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    OutputSeqEditor* e = editorForProgram7(s);
    ASSERT_NE(e, nullptr);
    const SetupValues& spans = s->engine().setup();
    e->model.tblSegments.setText(3, 1, "200.000000");
    e->UpdateGraph();
    ASSERT_FALSE(e->model.mLimitError);
    const int k = firstSpanHolding(spans, 200);
    ASSERT_GE(k, 0) << "no frequency span holds 200 Hz";
    const int spanBefore = spans.current(2);
    ASSERT_NE(spanBefore, k);
    auto errorBoxes = [&] {
        std::vector<ScriptedDialogService::Prompt> boxes;
        for (const auto& p : dialogs.prompts("msgbox"))
            if (p.title.startsWith("KIV Error"))
                boxes.push_back(p);
        return boxes;
    };

    dialogs.answerMsgBox(vbYes);
    {
        std::lock_guard lock(simMutex);
        silentFrom = ":FREQ:LIM:MAX,";
    }
    // The run's exchanges before the silence must still be answered on a
    // loaded machine, and the silence should cost only a few seconds.
    setLinkTimeout(s, kLoadedTimeout);
    const qsizetype from = server->lines().size();
    e->setCmdExecute(true);
    {
        std::lock_guard lock(simMutex);
        silentFrom.clear();
    }
    const auto boxes = errorBoxes();
    QStringList told;
    for (const auto& b : boxes)
        told << b.text;
    ASSERT_EQ(boxes.size(), 1u) << qPrintable(told.join(QStringLiteral(" | ")));
    EXPECT_TRUE(boxes[0].text.contains("Update control failed.")) << qPrintable(boxes[0].text);
    const QList<QByteArray> sent = linesFrom(from);
    qsizetype limits = -1;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (limits < 0 && sent[i].contains(":FREQ:LIM:MAX,"))
            limits = i;
        EXPECT_FALSE(executes(sent[i])) << sent[i].constData();
        EXPECT_FALSE(sent[i].startsWith(":FREQ:SPAN ")) << sent[i].constData();
    }
    ASSERT_GE(limits, 0);
    EXPECT_FALSE(e->cmdExecute.value);
    EXPECT_EQ(spans.current(2), spanBefore);

    silent = false;
    EXPECT_NE(ask(s, ":PROG:EXEC?"), "7");
    dialogs.answerMsgBox(vbYes);
    e->setCmdExecute(true);
    EXPECT_EQ(errorBoxes().size(), 1u) << qPrintable(dialogs.last()->text);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_EQ(spans.current(2), k);
    EXPECT_EQ(ask(s, ":FREQ:SPAN?").toDouble(), spans.items(2).value(k).toDouble());
    EXPECT_TRUE(e->cmdExecute.value);
}

// The controller falls silent while the save panel stores a sequence for
// an execute: the wait can be cancelled, the file stays written, nothing
// runs and the panel is back in open mode with the editor in use.
TEST_F(SeqBrowserLoopback, ASaveForAnExecuteOnASilentControllerWritesTheFileAndRunsNothing)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connectedOverSocket();
    ASSERT_TRUE(s) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    frmOutputSeqBrowser* browser = openedIn(s, writeSequence("Ramp.fm3"));
    ASSERT_NE(browser, nullptr);
    OutputSeqEditor& e = browser->mFrmOutputSeq()->editor();
    OutputSeqBrowserView* v = browser->view();
    setLinkTimeout(s, kAnsweringTimeout);
    const QString before = programCrc(s, 7);

    dialogs.answerMsgBox(vbYes);
    e.setCmdExecute(true);
    ASSERT_TRUE(browser->IsSaveMode());
    v->txtFileName->setText("Ramp copy");
    checkOnly(browser, {7});
    setLinkTimeout(s, kTimeout);
    silent = true;
    const qsizetype from = server->lines().size();
    const WaitWatch watch = watchCancelled(s->mFrmKiv, [this] { return waitingForTheRun(); },
                                           [&] { v->cmdOpenSave->click(); });
    EXPECT_TRUE(watch.turnedWhileWaiting);
    EXPECT_TRUE(watch.stopped);
    EXPECT_FALSE(s->mFrmKiv->exchangeWait()->waiting());
    for (const QByteArray& line : linesFrom(from))
        EXPECT_FALSE(executes(line)) << line.constData();
    EXPECT_TRUE(QFileInfo::exists(frmOutputSeqBrowser::sequenceRoot() + "/Ramp copy.fm3"));
    EXPECT_FALSE(browser->IsSaveMode());
    EXPECT_TRUE(browser->mFrmOutputSeq()->isEnabled());
    EXPECT_FALSE(e.cmdExecute.value);

    silent = false;
    setLinkTimeout(s, kAnsweringTimeout);
    EXPECT_NE(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_EQ(programCrc(s, 7), before);
}

// A controller that answers slowly: the run keeps the program alive and
// sends its steps in order (program stored, waveforms written, then the
// program executed).
TEST_F(SeqBrowserLoopback, AnExecuteOnASlowControllerRunsItsStepsInOrder)
{
    ScriptedDialogService dialogs;
    // Slow, not silent: a loaded machine's disk may hold the controller's
    // own store up for seconds, far beyond the short timeout the silent
    // tests use.
    frmConnectSettings::forceTimeout(30000);
    QPointer<frmKivStudio> s = connectedOverSocket();
    ASSERT_TRUE(s) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    OutputSeqEditor* e = editorForProgram7(s);
    ASSERT_NE(e, nullptr);

    dialogs.answerMsgBox(vbYes);
    delayMs = 40;
    const qsizetype from = server->lines().size();
    // Every reply waits until the window has worked meanwhile.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [this] { ++turns; });
    tick.start(5);
    replyAfterATurn = true;
    e->setCmdExecute(true);
    replyAfterATurn = false;
    tick.stop();
    delayMs = 0;
    EXPECT_TRUE(s->mErrDesc.isEmpty()) << qPrintable(s->mErrDesc);
    const QList<QByteArray> lines = linesFrom(from);
    qsizetype stored = -1, waves = -1, executed = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(":PROG:NAME 7") && lines[i].contains(":PROG:DEF") && stored < 0)
            stored = i;
        if (lines[i].startsWith(":PROG:NAME WF"))
            waves = i;
        if (executes(lines[i]))
            executed = i;
    }
    ASSERT_GE(stored, 0);
    ASSERT_GE(waves, 0);
    ASSERT_GE(executed, 0);
    EXPECT_LT(stored, waves);
    EXPECT_LT(waves, executed);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "7");
    EXPECT_TRUE(e->cmdExecute.value);
    EXPECT_EQ(e->panel("PROG").text, "Program 7");
}

// The controller falls silent while the user refreshes the programs: the
// window keeps working while it waits, the wait's Cancel ends it, and the
// rows keep what they showed before.
TEST_F(SeqBrowserLoopback, ARefreshOnASilentControllerCanBeCancelledAndKeepsTheRows)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connectedOverSocket();
    ASSERT_TRUE(s) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    auto* browser = browserOf(s);
    ASSERT_NE(browser, nullptr);
    s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
    pressRefresh(browser);
    QStringList before;
    for (int p = 1; p <= 99; ++p)
        before << cell(browser, p, ProgramsGridModel::colCrc).toString();
    ASSERT_FALSE(before.join("").isEmpty());

    silent = true;
    const qsizetype from = server->lines().size();
    const WaitWatch watch = watchCancelled(s->mFrmKiv, [&] {
        const QList<QByteArray> lines = linesFrom(from);
        return !lines.isEmpty() && lines.last().startsWith(":PROG:EXEC?");
    }, [&] { pressRefresh(browser); });
    EXPECT_TRUE(watch.turnedWhileWaiting);
    EXPECT_TRUE(watch.stopped);
    EXPECT_FALSE(s->mFrmKiv->exchangeWait()->waiting());
    QStringList after;
    for (int p = 1; p <= 99; ++p)
        after << cell(browser, p, ProgramsGridModel::colCrc).toString();
    EXPECT_EQ(after, before);
    silent = false;
}

// Transient and then Execute, clicked while the controller still works on
// an earlier Execute, are not dropped: once the controller is free they
// run in the order clicked, so the transient runs on the program first and
// the second Execute then returns the source to manual mode.
TEST_F(SeqBrowserLoopback, ClicksOnTransientAndExecuteDuringAnExchangeRunInTheOrderClicked)
{
    ScriptedDialogService dialogs;
    frmConnectSettings::forceTimeout(30000);
    writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connectedOverSocket();
    ASSERT_TRUE(s) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    frmOutputSeqBrowser* browser = rampShownInProgram5(s, 5);
    ASSERT_NE(browser, nullptr);
    OutputSeqBrowserView* v = browser->view();
    ASSERT_TRUE(v->cmdExecute->isEnabled());
    ASSERT_TRUE(v->cmdTrigger->isEnabled());

    const qsizetype from = server->lines().size();
    holdExecutes = true;
    WaitWatch watch;
    watch.waiting = [&] { return s && s->mFrmKiv->exchangeWait()->waiting(); };
    watch.stopAfterMs = 0;
    watch.stopWhen = [&] {
        for (const QByteArray& line : linesFrom(from))
            if (executes(line))
                return true;
        return false;
    };
    // While the controller holds the execute back, Transient then Execute.
    watch.stop = [&] {
        QTest::mouseClick(v->cmdTrigger, Qt::LeftButton);
        QTest::mouseClick(v->cmdExecute, Qt::LeftButton);
        EXPECT_EQ(browser->queuedClicks(), 2);
        holdExecutes = false;
    };
    watch.run([&] { QTest::mouseClick(v->cmdExecute, Qt::LeftButton); });
    holdExecutes = false;
    EXPECT_TRUE(watch.stopped);
    QTRY_VERIFY_WITH_TIMEOUT(browser->queuedClicks() == 0 && !s->mFrmKiv->exchangeWait()->waiting()
                                 && !v->cmdExecute->isChecked(),
                             30000);

    const QList<QByteArray> lines = linesFrom(from);
    qsizetype program = -1, transient = -1, manual = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (program < 0 && executes(lines[i]) && lines[i].contains("NAME 5"))
            program = i;
        if (program >= 0 && transient < 0 && lines[i].contains("*TRG"))
            transient = i;
        if (transient >= 0 && manual < 0 && executes(lines[i]) && lines[i].contains("NAME 0"))
            manual = i;
    }
    QStringList all;
    for (const QByteArray& l : lines)
        if (l != "*STB?")
            all << QString::fromLatin1(l.left(60));
    EXPECT_GE(program, 0) << qPrintable(all.join(" | "));
    EXPECT_GT(transient, program) << qPrintable(all.join(" | "));
    EXPECT_GT(manual, transient) << qPrintable(all.join(" | "));
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), "0");
    EXPECT_FALSE(v->cmdTrigger->isChecked());
    frmConnectSettings::forceTimeout(std::nullopt);
}

// The file list's commands, with the keys: F2 renames a file, keeping the
// extension of its sequence's form and refusing names that would leave the
// folder, and the program that showed the file follows the new name;
// Delete asks and deletes, and the program then shows unlinked; Ctrl+C and
// Ctrl+V copy a file into another folder; the tree's Ctrl+Shift+N makes a
// folder whose name is edited at once. Nothing in the test steps' folder
// is renamed, deleted or pasted into, and a refused command leaves the
// clipboard empty.
TEST_F(SeqBrowserTest, TheFileListRenamesDeletesAndPastesFilesButLeavesTheTestStepsAlone)
{
    ScriptedDialogService dialogs;
    const QString other = writeSequence("Sub/Other.fm3");
    const QString step = writeSequence("Test Steps/Step.fm3");
    QPointer<frmKivStudio> s;
    frmOutputSeqBrowser* browser = rampInProgram5(dialogs, s);
    ASSERT_NE(browser, nullptr);
    const QString root = frmOutputSeqBrowser::sequenceRoot();
    ASSERT_EQ(cell(browser, 5, ProgramsGridModel::colFileName).toString(), "Ramp.fm3");
    OutputSeqBrowserView* v = browser->view();
    QTreeWidget* tree = v->fldrView;
    QTreeWidget* list = v->FileView;
    auto pickFolder = [&](const QString& folder) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == folder) {
                tree->scrollToItem(*it);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(*it).center());
                return;
            }
        ADD_FAILURE() << qPrintable(folder);
    };
    auto pickFile = [&](const QString& name) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(i)).center());
                return;
            }
        ADD_FAILURE() << qPrintable(name);
    };
    auto fileKey = [&](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key(key), m);
    };
    // F2, the new name typed over the old one, Enter.
    auto rename = [&](const QString& name) {
        fileKey(Qt::Key_F2);
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        if (!editor) {
            ADD_FAILURE() << "no name editor";
            return;
        }
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over in a posted event, and goes; no
        // timer runs meanwhile.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    pickFolder(root);
    pickFile("Ramp.fm3");
    struct Refused {
        const char* name;
        const char* title;
    };
    for (const Refused& r : {Refused{"Ramp.fm1", "Invalid File Extension"}, Refused{"Ramp", "Invalid File Extension"},
                             Refused{"Ramp.FM3", "Invalid File Extension"}, Refused{"../Out.fm3", "Invalid File Name"},
                             Refused{"Sub\\Out.fm3", "Invalid File Name"}}) {
        const size_t asked = dialogs.prompts("msgbox").size();
        rename(r.name);
        ASSERT_EQ(dialogs.prompts("msgbox").size(), asked + 1) << r.name;
        EXPECT_EQ(dialogs.last()->title, r.title) << r.name;
        EXPECT_TRUE(QFileInfo::exists(root + "/Ramp.fm3")) << r.name;
        EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList{"Ramp.fm3"}) << r.name;
        ASSERT_TRUE(list->currentItem());
        EXPECT_EQ(list->currentItem()->text(0), "Ramp.fm3") << r.name;
    }
    bool toldTheForm = false;
    for (const auto& prompt : dialogs.prompts("msgbox"))
        toldTheForm = toldTheForm
                      || prompt.text == "The file extension should be \".fm3\" to match the Form of this output sequence.";
    EXPECT_TRUE(toldTheForm);
    const size_t asked = dialogs.prompts("msgbox").size();
    rename("Walk.fm3");
    EXPECT_EQ(dialogs.prompts("msgbox").size(), asked) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(QFileInfo::exists(root + "/Walk.fm3"));
    EXPECT_FALSE(QFileInfo::exists(root + "/Ramp.fm3"));
    // The file is renamed first; the rows follow on the timer's next turn,
    // and a row chosen before that turn does not drop it.
    EXPECT_EQ(browser->pendingAction(), 3);
    EXPECT_EQ(cell(browser, 5, ProgramsGridModel::colFileName).toString(), "Ramp.fm3");
    clickRow(browser, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(browser, 5, ProgramsGridModel::colFileName).toString() == "Walk.fm3"; },
                                10000));
    EXPECT_EQ(cell(browser, 5, ProgramsGridModel::colFileName, Qt::UserRole).toString(), root + "/Walk.fm3");
    EXPECT_EQ(browser->pendingAction(), 0);

    // Delete: No keeps the file, Yes deletes it and the program shows unlinked.
    pickFile("Walk.fm3");
    dialogs.answerMsgBox(vbNo);
    fileKey(Qt::Key_Delete);
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title, "Delete File");
    EXPECT_TRUE(QFileInfo::exists(root + "/Walk.fm3"));
    dialogs.answerMsgBox(vbYes);
    fileKey(Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(root + "/Walk.fm3"));
    // (The row then shows another file of the same sequence, or none.)
    EXPECT_NE(cell(browser, 5, ProgramsGridModel::colFileName).toString(), "Walk.fm3");
    EXPECT_NE(cell(browser, 5, ProgramsGridModel::colFileName, Qt::UserRole).toString(), root + "/Walk.fm3");

    // Copy in one folder, paste into another.
    pickFolder(QFileInfo(other).absolutePath());
    pickFile("Other.fm3");
    const QString otherCrc = list->currentItem() ? list->currentItem()->text(1) : QString();
    EXPECT_FALSE(otherCrc.isEmpty());
    fileKey(Qt::Key_C, Qt::ControlModifier);
    pickFolder(root);
    fileKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(root + "/Other.fm3"));
    EXPECT_TRUE(QFileInfo::exists(other));
    // The copy is listed at once; its CRC once the list is built again on
    // the timer's next turn.
    const auto pastedCrc = [&]() -> QString {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == "Other.fm3")
                return list->topLevelItem(i)->text(1);
        return "(not listed)";
    };
    EXPECT_EQ(browser->pendingAction(), 2);
    EXPECT_EQ(pastedCrc(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pastedCrc() == otherCrc; }, 10000)) << qPrintable(pastedCrc());

    // The test steps: no rename, no delete, no paste; the clipboard is emptied.
    pickFolder(QFileInfo(step).absolutePath());
    pickFile("Step.fm3");
    const size_t before = dialogs.prompts("msgbox").size();
    fileKey(Qt::Key_F2);
    EXPECT_EQ(list->viewport()->findChild<QLineEdit*>(), nullptr);
    fileKey(Qt::Key_Delete);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), before);
    EXPECT_TRUE(QFileInfo::exists(step));
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(other)});
    QGuiApplication::clipboard()->setMimeData(data);
    fileKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(step).absolutePath() + "/Other.fm3"));
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!clip || !clip->hasUrls());

    // A new folder in the root, named as it is made.
    pickFolder(root);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QFileInfo(root + "/New Folder").isDir());
    auto* name = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, "Fresh");
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo(root + "/Fresh").isDir());
    EXPECT_FALSE(QFileInfo::exists(root + "/New Folder"));
}

// The file panel tells the test steps apart: their folder has its own
// picture in the tree; in it, a step's file shows its step's kind (steady
// state or transient) with the CRC and comments the open test sequence
// gives, and a file that no step owns shows no picture. The other
// sequence files show the sequence file picture.
TEST_F(SeqBrowserTest, TheFilePanelShowsTheTestStepsFilesByTheirStepsKind)
{
    ScriptedDialogService dialogs;
    RegisterTestSequenceWindow();
    writeSequence("Ramp.fm3");
    const QString steps = frmOutputSeqBrowser::testStepsFolder();
    QDir().mkpath(steps);
    QFile stray(steps + "/Stray.fm3");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    const QString tsq = frmOutputSeqBrowser::sequenceRoot() + "/Walk.tsq";
    QDir().mkpath(AppInfo::programPath(QStringLiteral("Temp")));
    {
        TestSequenceDocument doc;
        doc.CreateScratchSequence();
        TestStepRecord nominal = TestSteps::steadyState();
        nominal.Form = "3";
        nominal.Comment = "nominal";
        TestStepRecord dip = TestSteps::plainStep(TestStepType::Transient, "Dip");
        dip.Comment = "dip";
        doc.mSteps << nominal << dip << TestSteps::plainStep(TestStepType::Timer, "Wait");
        ASSERT_TRUE(doc.SaveTestSequence(tsq));
    }
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s && s->mOwned.testSequence);
    // The test sequence opened through its window's File, Open.
    auto* test = qobject_cast<frmTestSequence*>(s->mOwned.testSequence->window());
    ASSERT_NE(test, nullptr);
    dialogs.answerFile(tsq, 1);
    test->mnuFileOpen->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(test->document().mSteps.size(), 3);
    const QString ssCrc = QString::number(test->document().mSteps[0].ModCrc);

    auto* browser = browserOf(s);
    ASSERT_NE(browser, nullptr);
    s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
    OutputSeqBrowserView* v = browser->view();
    QTreeWidget* tree = v->fldrView;
    QTreeWidget* list = v->FileView;
    const int iconRole = Qt::UserRole + 1;
    auto listed = [&](const QString& name) -> QTreeWidgetItem* {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name)
                return list->topLevelItem(i);
        return nullptr;
    };
    ASSERT_TRUE(tree->topLevelItem(0));
    EXPECT_EQ(tree->topLevelItem(0)->data(0, iconRole).toString(), "FOLDER");
    QTreeWidgetItem* ramp = listed("Ramp.fm3");
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->data(0, iconRole).toString(), "FILE");
    EXPECT_FALSE(ramp->icon(0).isNull());

    QTreeWidgetItem* stepsNode = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == "Test Steps")
            stepsNode = *it;
    ASSERT_TRUE(stepsNode);
    EXPECT_EQ(stepsNode->data(0, iconRole).toString(), "TEST_FOLDER");
    EXPECT_FALSE(stepsNode->icon(0).isNull());
    tree->scrollToItem(stepsNode);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(stepsNode).center());
    ASSERT_EQ(tree->currentItem(), stepsNode);

    struct Shown {
        const char* name;
        QString icon, crc, comments;
    };
    for (const Shown& c : {Shown{"Walk Step 1.fm3", "STEP_SS", ssCrc, "nominal"},
                           Shown{"Walk Step 2.fm3", "STEP_TRANS", ssCrc, "Transient of Step 1 - dip"},
                           Shown{"Stray.fm3", "", "", ""}}) {
        QTreeWidgetItem* item = listed(c.name);
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->data(0, iconRole).toString(), c.icon) << c.name;
        EXPECT_EQ(item->icon(0).isNull(), c.icon.isEmpty()) << c.name;
        EXPECT_EQ(item->text(1), c.crc) << c.name;
        EXPECT_EQ(item->text(2), c.comments) << c.name;
    }
}

// A drag with the mouse from one view of the browser onto another: pressed
// on `from`, moved past the drag distance (the drag starts), then dropped on
// `to` at `target`. The window system would carry the drag's data across;
// here its enter, move and drop reach the target with the data of the drag
// the window started. False when no drag started.
static bool dragAndDrop(QAbstractItemView* from, QPoint at, QAbstractItemView* to, QPoint target)
{
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseMove(from->viewport(), at + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, at);
    // The drag ended (no window system carries it here) and goes away
    // with the next events: its data is taken now.
    QDrag* drag = from->findChild<QDrag*>();
    if (!drag || !drag->mimeData())
        return false;
    const Qt::DropActions actions = drag->supportedActions();
    QMimeData data;
    data.setUrls(drag->mimeData()->urls());
    QDragEnterEvent enter(target, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to->viewport(), &enter);
    if (!enter.isAccepted())
        return true;
    QDragMoveEvent move(target, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to->viewport(), &move);
    QDropEvent drop(QPointF(target), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to->viewport(), &drop);
    return true;
}

// A sequence file dragged from the file list onto an empty program row is
// stored into that program, which then shows the file; that row dragged
// onto a folder of the tree copies the program's file into the folder.
TEST_F(SeqBrowserTest, AFileDraggedOntoARowIsStoredAndARowDraggedOntoAFolderCopiesItsFile)
{
    ScriptedDialogService dialogs;
    writeSequence("Ramp.fm3");
    QDir().mkpath(frmOutputSeqBrowser::sequenceRoot() + "/Sub");
    QPointer<frmKivStudio> s;
    auto* browser = shownBrowser(dialogs, s);
    ASSERT_NE(browser, nullptr);
    pressRefresh(browser);
    const QList<int> empty = emptySlots(s);
    ASSERT_FALSE(empty.isEmpty());
    const int p = empty.first();
    OutputSeqBrowserView* v = browser->view();
    QTreeWidget* list = v->FileView;
    QTableView* grid = v->gridPrograms;
    QTreeWidgetItem* ramp = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == "Ramp.fm3")
            ramp = list->topLevelItem(i);
    ASSERT_TRUE(ramp);
    const QString rampCrc = ramp->text(1);
    auto rowOf = [&](int prog) {
        QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toInt() == prog) {
                grid->scrollTo(m->index(r, 1));
                return grid->visualRect(m->index(r, 1)).center();
            }
        return QPoint();
    };

    ASSERT_TRUE(dragAndDrop(list, list->visualItemRect(ramp).center(), grid, rowOf(p)));
    EXPECT_EQ(programCrc(s, p), rampCrc);
    EXPECT_EQ(cell(browser, p, ProgramsGridModel::colFileName).toString(), "Ramp.fm3");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);

    QTreeWidget* tree = v->fldrView;
    QTreeWidgetItem* sub = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == "Sub")
            sub = *it;
    ASSERT_TRUE(sub);
    tree->scrollToItem(sub);
    clickRow(browser, p);
    ASSERT_TRUE(dragAndDrop(grid, rowOf(p), tree, tree->visualItemRect(sub).center()));
    EXPECT_TRUE(QFileInfo::exists(frmOutputSeqBrowser::sequenceRoot() + "/Sub/Ramp.fm3"));
    EXPECT_TRUE(QFileInfo::exists(frmOutputSeqBrowser::sequenceRoot() + "/Ramp.fm3"));
}

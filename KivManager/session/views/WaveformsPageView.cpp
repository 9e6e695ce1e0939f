/*
 * Runs the Waveforms page: its buttons and graph are drawn from sample tables in the engine's
 * database, and a waveform missing there is read from the controller in mode 2. A click goes
 * through SelectWaveform to ShowWaveform, and a graph left hidden by that leads on to
 * ReadWaveform, which shows the result. Range walks repeat this path for several buttons and share
 * mWaveWalkEscape and mWaveWalkFailed with ReadWaveform to learn how each read ended. Button
 * indexes count from 0, waveform and bank numbers from 1. While mBypassEvent is set, button clicks
 * are ignored, so code can press buttons without starting reads.
 */
#include "WaveformsPageView.h"

#include "ControllerEngine.h"
#include "EscapeLatch.h"
#include "KivError.h"
#include "LoadSteps.h"
#include "NumberText.h"
#include "PageRefresh.h"
#include "SessionReads.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "SessionMenusView.h"
#include "RangeWalk.h"
#include "SettingsPrint.h"
#include "AppSettings.h"
#include "WaveGraph.h"
#include "WaveformExchanges.h"
#include "WaveformsPage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>

namespace {
// Puts back the old value rather than false, so a scope nested in another leaves the outer one in
// force. The flag must outlive the object.
struct FlagOn {
    explicit FlagOn(bool& f, bool value = true) : flag(f), old(f) { flag = value; }
    ~FlagOn() { flag = old; }
    bool& flag;
    bool old;
};
} // namespace

// The view is a child of pageArea and is deleted with it. The engine, the bypass flag and the wave
// index are held by reference and must outlive the view. Nothing is connected until bind() runs.
WaveformsPageView::WaveformsPageView(ControllerEngine& engine, QWidget* pageArea, bool& bypass, int& waveIndex,
                                     Hooks hooks)
    : QObject(pageArea), mEngine(engine), mBypassEvent(bypass), mWaveIndex(waveIndex), mHooks(std::move(hooks))
{
    mPage = new WaveformsPage(pageArea);
}

void WaveformsPageView::bind()
{
    WaveformsPage* p = mPage;
    connect(p, &WaveformsPage::waveformClicked, this, [this](int i) {
        if (!mBypassEvent)
            SelectWaveform(i);
    });
    // activated comes only from a user's choice, so selecting a bank from code does not redraw or
    // read anything.
    connect(p->cboViewBank, &QComboBox::activated, this, [this] { cboViewBank_Click(); });
    // Whoever changed a waveform through the engine, this page shows it.
    connect(&mEngine, &ControllerEngine::WaveformChanged, this, &WaveformsPageView::engineWaveformChanged);
    connect(p->waveGraph, &WaveGraph::cursorMoved, this, [this] { UpdateCursorText(); });
    // A right-button release on the graph pops up the window's Waveform
    // menu; its items drive the graph.
    connect(p->waveGraph, &WaveGraph::menuRequested, this, [this](const QPoint& at) { mHooks.menus->waveform->popup(at); });
    // triggered is not emitted by setChecked, so AnnotateWave can tick this action without being
    // called again.
    connect(p->mnuWaveformCursor, &QAction::triggered, this, [this](bool on) { AnnotateWave(on); });
    // The answer goes back through the pointer, so it must be written before the signal returns; a
    // queued connection would be too late.
    connect(p, &WaveformsPage::buttonMouseDown, this,
            [this](int i, Qt::MouseButton b, Qt::KeyboardModifiers m, bool* consumed) {
                *consumed = optWave_MouseDown(i, b, m);
            });
    connect(p, &WaveformsPage::buttonMouseUp, this, &WaveformsPageView::optWave_MouseUp);
    connect(p, &WaveformsPage::selectAllWaveforms, this, &WaveformsPageView::SelectAllWaveforms);
}

int WaveformsPageView::buttonCount() const
{
    return int(mPage->optWave.size());
}

// An index out of range counts as not down, so callers may pass wfNum - 1 unchecked, even for
// wfNum 0.
bool WaveformsPageView::buttonDown(int index) const
{
    return index >= 0 && index < buttonCount() && mPage->optWave[size_t(index)]->isChecked();
}

int WaveformsPageView::shownBank() const
{
    // An empty list has index -1, which would give bank 0 and is raised to 1; index 2 gives bank
    // 3.
    return std::max(1, mPage->cboViewBank->currentIndex() + 1);
}

void WaveformsPageView::fillButtons(int count)
{
    mPage->setWaveformCount(count, false);
}

void WaveformsPageView::DrawButtonWaveform(int wfNum)
{
    if (wfNum < 1 || wfNum > buttonCount())
        return;
    // The samples are read with the pictures, when the Waveforms page shows:
    // a file opened on another page does not read its waveforms twice.
    const int bank = shownBank();
    // The bank is fixed now but the database is looked up when the pictures are made. Without an
    // open database both pictures are made from no samples.
    mPage->setButtonPictures(wfNum - 1, [this, wfNum, bank] {
        std::optional<QList<float>> samples;
        if (mEngine.database().isOpen())
            samples = ReadWaveformSamples(mEngine.database(), wfNum, bank);
        return std::pair(WaveformView::ButtonPicture(wfNum, samples, false),
                         WaveformView::ButtonPicture(wfNum, samples, true));
    });
}

void WaveformsPageView::DrawAllButtonWaveforms()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int n = 1; n <= buttonCount(); ++n)
        DrawButtonWaveform(n);
    QApplication::restoreOverrideCursor();
}

bool WaveformsPageView::IsWaveformShown(int index) const
{
    // isHidden() tells only whether the graph itself was hidden, not whether it is out of sight
    // because a parent is.
    return !mPage->waveGraph->isHidden() && buttonDown(index);
}

void WaveformsPageView::ShowCheckedWaveform()
{
    for (int i = 0; i < buttonCount(); ++i)
        if (buttonDown(i)) {
            ShowWaveform(i);
            return;
        }
}

// Shows only what the database holds and never asks the controller. Without samples the graph ends
// hidden, which SelectWaveform takes as its cue to read. The menu items belong to the window, so
// they are touched only while this page is the selected one.
void WaveformsPageView::ShowWaveform(int index)
{
    WaveGraph* g = mPage->waveGraph;
    const bool onWaveforms = mHooks.pageSelected();
    const ControllerEngine::Session& s = mEngine.session();
    const WaveformView::WaveMenu m = WaveformView::EditMenuFor(index, s.editable, s.mode == 2, mHooks.simulatorImport());
    if (onWaveforms) {
        mHooks.menus->editImport->setEnabled(m.importEnabled);
        mHooks.menus->editDelete->setEnabled(m.deleteEnabled);
    }
    Database& db = mEngine.database();
    const std::optional<QList<float>> samples =
        db.isOpen() ? ReadWaveformSamples(db, index + 1, shownBank()) : std::nullopt;
    if (!samples) {
        if (onWaveforms) {
            mHooks.menus->editExport->setEnabled(false);
            mHooks.menus->editPrint->setEnabled(false);
        }
        g->hide();
        return;
    }
    if (onWaveforms) {
        mHooks.menus->editExport->setEnabled(true);
        mHooks.menus->editPrint->setEnabled(true);
    }
    // mWaveData has to be filled first: the plot and the cursor readout both work from it. On
    // another page the data is still replaced, but the graph stays hidden.
    WaveformView::LoadSamples(mWaveData, *samples);
    g->plot(mWaveData);
    g->setVisible(onWaveforms);
    UpdateCursorText();
}

void WaveformsPageView::UpdateCursorText()
{
    // The readout depends on both the cursor position and the samples, so it is renewed after a
    // cursor move and after each new plot.
    WaveGraph* g = mPage->waveGraph;
    g->setReadout(WaveformView::CursorText(g->cursorX(), mWaveData));
}

void WaveformsPageView::AnnotateWave(bool show)
{
    mHooks.menus->waveformCursor->setChecked(show);
    mPage->mnuWaveformCursor->setChecked(show);
    mPage->waveGraph->showCursor(show);
    // A window's open shows the cursor as stored: it writes nothing back
    // (a settings write waits for the disk).
    const QString key = QStringLiteral("Waveform Cursor");
    const QString value = show ? QStringLiteral("True") : QStringLiteral("False");
    if (GetSetting(SettingsSection(), key) != value)
        SaveSetting(SettingsSection(), key, value);
}

void WaveformsPageView::SelectWaveform(int index)
{
    QCoreApplication::processEvents();
    mWaveIndex = index;
    ShowWaveform(index);
    // In mode 2 a graph still hidden after ShowWaveform means that no samples are stored or that
    // another page is selected, and the waveform is read. ReadWaveform processes events, so the
    // controls are off meanwhile to keep a click from starting a second exchange.
    if (mEngine.session().mode == 2 && mPage->waveGraph->isHidden()) {
        mHooks.enableControls(false);
        ReadWaveform(index);
        mHooks.enableControls(true);
    }
}

void WaveformsPageView::cboViewBank_Click()
{
    // The buttons take the new bank first; the pressed waveform is then selected again, which in
    // mode 2 may read it from the controller.
    DrawAllButtonWaveforms();
    const int on = mPage->checkedWaveform();
    if (on >= 0)
        SelectWaveform(on);
}

bool WaveformsPageView::optWave_MouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(button)
    if (!(modifiers & Qt::ShiftModifier) || index < 0 || index >= buttonCount())
        return false;
    // A range needs a pressed button to start from and another one to end at; otherwise the press
    // is left to its normal handling by returning false.
    const int first = mPage->checkedWaveform();
    if (first < 0 || first == index)
        return false;
    QPointer<WaveformsPageView> self(this);
    walkWaveforms(first, index, modifiers & Qt::AltModifier);
    // The walk processes events, during which the window may be closed, so the members below are
    // used only if the view still exists.
    if (!self)
        return true;
    // The pressed button ends down and shown, as its release would leave it.
    mPage->pressWaveform(index);
    SelectWaveform(index);
    return true;
}

// Presses the whole range first and releases each button as its waveform is done, so the buttons
// still down are those left to do. From 5 to 2 the step is -1 and the order 5, 4, 3, 2.
void WaveformsPageView::walkWaveforms(int first, int last, bool alt)
{
    QPointer<WaveformsPageView> self(this);
    const int step = first <= last ? 1 : -1;
    FlagOn bypass(mBypassEvent);
    // In an exclusive group only one button could be down at a time.
    mPage->setExclusive(false);
    // The end is tested after the press, so the last button is included in either direction.
    for (int k = first;; k += step) {
        mPage->setButtonOn(k, true);
        if (k == last)
            break;
    }
    EscapeLatch escape;
    escape.read();
    // A non-null latch tells ReadWaveform that it runs inside a walk, where a failure must end the
    // walk and Escape needs no message.
    const QScopedValueRollback<const EscapeLatch*> walking(mWaveWalkEscape, &escape);
    const QScopedValueRollback<bool> failed(mWaveWalkFailed, false);
    RangeWalk walk;
    // With Alt in mode 2 the stored table goes, so that SelectWaveform finds no samples and reads
    // them anew. If the drop fails, the stored samples are shown instead.
    walk.drop = [this, alt](int k) {
        Database& db = mEngine.database();
        if (!alt || mEngine.session().mode != 2 || !db.isOpen())
            return;
        try {
            db.dropTableIfExists(ProgramTables::waveformTableName(k + 1, shownBank()));
        } catch (const KivError&) {
        }
    };
    // The first read that failed (its one message shown) ends the walk.
    walk.read = [&](int k) {
        SelectWaveform(k);
        if (!self)
            return false;
        mPage->setButtonOn(k, false);
        // SelectWaveform returns nothing, so a failed read is known only through this member,
        // which ReadWaveform sets.
        return !mWaveWalkFailed;
    };
    walk.stop = [&] { return escape.read(); };
    walk.alive = [&] { return !self.isNull(); };
    if (walk.run(first, last, true).end == RangeWalk::End::Gone)
        return;
    // A walk that Escape ended leaves the buttons it did not reach up.
    for (int k = 0; k < buttonCount(); ++k)
        mPage->setButtonOn(k, false);
    // Exclusive again only now that every button is up.
    mPage->setExclusive(true);
}

void WaveformsPageView::optWave_MouseUp(int index, Qt::MouseButton button, const QPoint& globalPos)
{
    // The Edit menu works on the chosen waveform, so a right click on a button that is up opens
    // nothing.
    if (button == Qt::RightButton && buttonDown(index))
        mHooks.menus->edit->popup(globalPos);
}

void WaveformsPageView::SelectAllWaveforms(bool alt)
{
    if (!mHooks.pageSelected() || buttonCount() == 0)
        return;
    {
        // Under the bypass flag the press does not select waveform 0; the walk below does that
        // itself.
        FlagOn bypass(mBypassEvent);
        mPage->pressWaveform(0);
    }
    QPointer<WaveformsPageView> self(this);
    // With a single button last is 0, and a plain selection replaces the walk, so Alt has no
    // effect then.
    const int last = buttonCount() - 1;
    if (last > 0)
        walkWaveforms(0, last, alt);
    else
        SelectWaveform(0);
    if (!self)
        return;
    mPage->setExclusive(false);
    for (int k = 0; k <= last; ++k)
        mPage->setButtonOn(k, false);
    mPage->setExclusive(true);
    // No button is down any more, so no waveform is left for the graph to stand for.
    mPage->waveGraph->hide();
}

QList<float> WaveformsPageView::GetWaveform(int bank, int wfNum) const
{
    return WaveformExchanges(mEngine).GetWaveform(bank, wfNum);
}

// Unlike engineWaveformChanged, this leaves the transient grid alone.
void WaveformsPageView::WaveformUpdated(int wfNum)
{
    DrawButtonWaveform(wfNum);
    if (buttonDown(wfNum - 1))
        ShowWaveform(wfNum - 1);
}

void WaveformsPageView::ReadWaveform(int index)
{
    auto report = [this](const QString& description) {
        mHooks.report(QStringLiteral("Read Waveform Failed.\r\nLast command = \"") + LastWrittenCommand() +
                      QStringLiteral("\"\r\n") + description);
    };
    bool read = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        mHooks.busyPanels(true);
        QCoreApplication::processEvents();
        // The callback switches the bank on behalf of the exchange; events are processed first so
        // that the status text is painted before the switch begins.
        read = WaveformExchanges(mEngine).ReadWaveform(
            shownBank(), index + 1, mPage->cboViewBank->currentText(), [this] {
                mHooks.status(QStringLiteral("Switching Waveform Bank..."));
                QCoreApplication::processEvents();
                mHooks.switchBank(mPage->cboViewBank->currentIndex());
            });
    } catch (const KivError& e) {
        // Escape or Cancel during a walk's read ends the walk quietly; any
        // other failure ends it after its message.
        if (!(mWaveWalkEscape && mWaveWalkEscape->pressed()))
            report(e.description());
        // Set for Escape too, so the walk stops either way; outside a walk it stays false.
        mWaveWalkFailed = mWaveWalkEscape != nullptr;
    }
    mHooks.busyPanels(false);
    // Runs after success and failure alike, so graph and button show whatever the database holds
    // now.
    ShowWaveform(index);
    DrawButtonWaveform(index + 1);
    mHooks.transientGrid(false);
    // Announced only when the waveform was read.
    if (read)
        mEngine.AnnounceWaveform(index + 1, QString(), mEngine.identity().mIdn, QDateTime::currentDateTime(),
                                 QString());
    QApplication::restoreOverrideCursor();
}

void WaveformsPageView::SendWaveform(int wfNum, int bank, const QString& title, const QString& source,
                                     const QDateTime& dateTime, const QString& comments, const QList<float>& samples)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (mEngine.session().mode == 2) {
        mHooks.enableSettings(false);
        mHooks.busyPanels(true);
        QCoreApplication::processEvents();
    }
    try {
        mEngine.SendWaveform(wfNum, bank, title, source, dateTime, comments, samples);
    } catch (const KivError& e) {
        // The failure ends here as a message; the caller gets no sign of it.
        mHooks.report(e.description());
    }
    QApplication::restoreOverrideCursor();
    mHooks.enableSettings(true);
    mHooks.busyPanels(false);
}

void WaveformsPageView::engineWaveformChanged(int wfNum)
{
    // The graph follows its chosen waveform also while it is out of sight.
    if (buttonDown(wfNum - 1))
        ShowWaveform(wfNum - 1);
    DrawButtonWaveform(wfNum);
    mHooks.transientGrid(true);
}

void WaveformsPageView::UpdateWaveform(int wfNum, int bank, const QString& source, const QDateTime& dateTime,
                                       std::span<const float> samples)
{
    // The table must be written first, because the redraw reads the samples back from the
    // database. It reads the shown bank: storing waveform 5 in bank 2 while bank 1 shows redraws
    // its button from bank 1.
    StoreWaveformTable(mEngine.database(), wfNum, bank, samples);
    engineWaveformChanged(wfNum);
    mEngine.AnnounceWaveform(wfNum, QString(), source, dateTime, QString());
}

// ---- what a load of the settings file shows ----

int WaveformsPageView::showLoaded(bool live, int maxWaveforms, int maxBanks)
{
    // Waveform buttons, all released; the bank list.
    LoadSteps::run([this, maxWaveforms] { fillButtons(maxWaveforms); });
    // The list must be filled before the next step can select a bank in it.
    LoadSteps::run([this, maxBanks] { mPage->setBanks(maxBanks); });
    // The shown bank and the transient RMS state.
    int t = 1;
    // t stays 1 unless a source gives a state: a settings file is asked only when transRmsMode is
    // 2, a live session only when it has a reader.
    LoadSteps::run([this, live, &t] {
        if (!live) {
            mPage->pressWaveform(0);
            mWaveIndex = 0;
            // The first bank is chosen before Setup is read, so it stands when the stored text is
            // no number or does not fit 16 bits. A stored "3" selects index 2.
            mPage->selectBank(0);
            Recordset setup = mEngine.database().openTable(QStringLiteral("Setup"));
            if (const auto bank = KivText::parseInvariant(setup.text(QStringLiteral("Waveform Bank"))))
                if (const auto b = KivText::toInt16(*bank))
                    mPage->selectBank(*b - 1);
            if (mEngine.capabilities().transRmsMode == 2)
                t = setup.toInteger16(QStringLiteral("Transient RMS State"));
        } else if (SessionReader* reader = mEngine.reader()) {
            mPage->selectBank(reader->waveformBank() - 1);
            t = reader->transRMS();
        }
    });
    return t;
}

void WaveformsPageView::showLoadedWaves()
{
    // Needs showLoaded first, since the pictures depend on its button count and bank. Any cursor
    // setting other than exactly "True" turns the cursor off.
    LoadSteps::run([this] {
        DrawAllButtonWaveforms();
        AnnotateWave(GetSetting(SettingsSection(), QStringLiteral("Waveform Cursor")) == QLatin1String("True"));
    });
}

// Only the pressed waveform is read again; with none pressed the step does nothing, and other
// stored tables stay as they are.
void WaveformsPageView::refreshFromController(const PageRefresh& refresh)
{
    refresh.step([this] {
        const int on = mPage->checkedWaveform();
        if (on >= 0)
            ReadWaveform(on);
    });
}

void WaveformsPageView::deleteShownWaveform()
{
    try {
        // Drops the stored table of the shown bank, then redraws graph and button without samples.
        // ShowWaveform is used because SelectWaveform would, in mode 2, read the waveform straight
        // back. If the drop fails, the display is left unchanged.
        mEngine.database().dropTableIfExists(ProgramTables::waveformTableName(mWaveIndex + 1, shownBank()));
        ShowWaveform(mWaveIndex);
        DrawButtonWaveform(mWaveIndex + 1);
    } catch (const KivError&) {
    }
}

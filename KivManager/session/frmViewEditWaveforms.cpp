// The session window's Waveforms page: thumbnails, the graph with its
// cursor, selection and bank change, and the waveform transfers.
#include "frmViewEdit.h"

#include "AppSettings.h"
#include "KivError.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "RangeWalk.h"
#include "SettingsPrint.h"
#include "ToggleButton.h"
#include "WaveGraph.h"
#include "WaveformExchanges.h"
#include "WaveformsPage.h"
#include "EscapeLatch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QScopedValueRollback>
#include <QPushButton>
#include <QTabBar>

namespace {
struct FlagOn {
    explicit FlagOn(bool& f, bool value = true) : flag(f), old(f) { flag = value; }
    ~FlagOn() { flag = old; }
    bool& flag;
    bool old;
};
} // namespace

int frmViewEdit::shownBank() const
{
    return std::max(1, mPageWaveforms->cboViewBank->currentIndex() + 1);
}

void frmViewEdit::DrawButtonWaveform(int wfNum)
{
    if (wfNum < 1 || wfNum > int(mPageWaveforms->optWave.size()))
        return;
    // The samples are read with the pictures, when the Waveforms page shows:
    // a file opened on another page does not read its waveforms twice.
    const int bank = shownBank();
    mPageWaveforms->setButtonPictures(wfNum - 1, [this, wfNum, bank] {
        std::optional<QList<float>> samples;
        if (mDb.isOpen())
            samples = ReadWaveformSamples(mDb, wfNum, bank);
        return std::pair(WaveformView::ButtonPicture(wfNum, samples, false),
                         WaveformView::ButtonPicture(wfNum, samples, true));
    });
}

void frmViewEdit::DrawAllButtonWaveforms()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int n = 1; n <= int(mPageWaveforms->optWave.size()); ++n)
        DrawButtonWaveform(n);
    QApplication::restoreOverrideCursor();
}

bool frmViewEdit::IsWaveformShown(int index)
{
    return !mPageWaveforms->waveGraph->isHidden() && index >= 0 && index < int(mOptWave.size()) &&
           mOptWave[size_t(index)]->isChecked();
}

void frmViewEdit::ShowCheckedWaveform()
{
    for (size_t i = 0; i < mOptWave.size(); ++i)
        if (mOptWave[i]->isChecked()) {
            ShowWaveform(int(i));
            return;
        }
}

void frmViewEdit::ShowWaveform(int index)
{
    WaveGraph* g = mPageWaveforms->waveGraph;
    const bool onWaveforms = selectedTabKey() == QLatin1String("Waveforms");
    const WaveformView::WaveMenu m =
        WaveformView::EditMenuFor(index, mEditable, mMode == 2, frmRead() && lenderKiv() && mRsrcName.contains(u'/'));
    if (onWaveforms) {
        mMnuEditImport->setEnabled(m.importEnabled);
        mMnuEditDelete->setEnabled(m.deleteEnabled);
    }
    const std::optional<QList<float>> samples =
        mDb.isOpen() ? ReadWaveformSamples(mDb, index + 1, shownBank()) : std::nullopt;
    if (!samples) {
        if (onWaveforms) {
            mMnuEditExport->setEnabled(false);
            mnuEditPrint->setEnabled(false);
        }
        g->hide();
        return;
    }
    if (onWaveforms) {
        mMnuEditExport->setEnabled(true);
        mnuEditPrint->setEnabled(true);
    }
    WaveformView::LoadSamples(mWaveData, *samples);
    g->plot(mWaveData);
    g->setVisible(onWaveforms);
    UpdateCursorText();
}

void frmViewEdit::UpdateCursorText()
{
    WaveGraph* g = mPageWaveforms->waveGraph;
    g->setReadout(WaveformView::CursorText(g->cursorX(), mWaveData));
}

void frmViewEdit::AnnotateWave(bool show)
{
    if (mMnuWaveformCursor)
        mMnuWaveformCursor->setChecked(show);
    if (mPageWaveforms) {
        mPageWaveforms->mnuWaveformCursor->setChecked(show);
        mPageWaveforms->waveGraph->showCursor(show);
    }
    // A window's open shows the cursor as stored: it writes nothing back
    // (a settings write waits for the disk).
    const QString key = QStringLiteral("Waveform Cursor");
    const QString value = show ? QStringLiteral("True") : QStringLiteral("False");
    if (GetSetting(SettingsSection(), key) != value)
        SaveSetting(SettingsSection(), key, value);
}

void frmViewEdit::SelectWaveform(int index)
{
    QCoreApplication::processEvents();
    mWaveIndex = index;
    ShowWaveform(index);
    if (mMode == 2 && mPageWaveforms->waveGraph->isHidden()) {
        EnableProgramControls(false);
        emit EnableControls(false);
        ReadWaveform(index);
        EnableProgramControls(true);
        emit EnableControls(true);
    }
}

void frmViewEdit::cboViewBank_Click()
{
    DrawAllButtonWaveforms();
    const int on = mPageWaveforms->checkedWaveform();
    if (on >= 0)
        SelectWaveform(on);
}

bool frmViewEdit::optWave_MouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(button)
    if (!(modifiers & Qt::ShiftModifier) || index < 0 || index >= int(mOptWave.size()))
        return false;
    const int first = mPageWaveforms->checkedWaveform();
    if (first < 0 || first == index)
        return false;
    QPointer<frmViewEdit> self(this);
    walkWaveforms(first, index, modifiers & Qt::AltModifier);
    if (!self)
        return true;
    // The pressed button ends down and shown, as its release would leave it.
    mPageWaveforms->pressWaveform(index);
    SelectWaveform(index);
    return true;
}

void frmViewEdit::walkWaveforms(int first, int last, bool alt)
{
    QPointer<frmViewEdit> self(this);
    const int step = first <= last ? 1 : -1;
    FlagOn bypass(mBypassEvent);
    mPageWaveforms->setExclusive(false);
    for (int k = first;; k += step) {
        mPageWaveforms->setButtonOn(k, true);
        if (k == last)
            break;
    }
    EscapeLatch escape;
    escape.read();
    const QScopedValueRollback<const EscapeLatch*> walking(mWaveWalkEscape, &escape);
    const QScopedValueRollback<bool> failed(mWaveWalkFailed, false);
    RangeWalk walk;
    walk.drop = [this, alt](int k) {
        if (!alt || mMode != 2 || !mDb.isOpen())
            return;
        try {
            mDb.dropTableIfExists(ProgramTables::waveformTableName(k + 1, shownBank()));
        } catch (const KivError&) {
        }
    };
    // The first read that failed (its one message shown) ends the walk.
    walk.read = [&](int k) {
        SelectWaveform(k);
        if (!self)
            return false;
        mPageWaveforms->setButtonOn(k, false);
        return !mWaveWalkFailed;
    };
    walk.stop = [&] { return escape.read(); };
    walk.alive = [&] { return !self.isNull(); };
    if (walk.run(first, last, true).end == RangeWalk::End::Gone)
        return;
    // A walk that Escape ended leaves the buttons it did not reach up.
    for (int k = 0; k < int(mOptWave.size()); ++k)
        mPageWaveforms->setButtonOn(k, false);
    mPageWaveforms->setExclusive(true);
}

void frmViewEdit::optWave_MouseUp(int index, Qt::MouseButton button, const QPoint& globalPos)
{
    if (button == Qt::RightButton && index >= 0 && index < int(mOptWave.size()) &&
        mOptWave[size_t(index)]->isChecked())
        mMnuEdit->popup(globalPos);
}

void frmViewEdit::SelectAllWaveforms(bool alt)
{
    if (selectedTabKey() != QLatin1String("Waveforms") || mOptWave.empty())
        return;
    {
        FlagOn bypass(mBypassEvent);
        mPageWaveforms->pressWaveform(0);
    }
    QPointer<frmViewEdit> self(this);
    const int last = int(mOptWave.size()) - 1;
    if (last > 0)
        walkWaveforms(0, last, alt);
    else
        SelectWaveform(0);
    if (!self)
        return;
    mPageWaveforms->setExclusive(false);
    for (int k = 0; k <= last; ++k)
        mPageWaveforms->setButtonOn(k, false);
    mPageWaveforms->setExclusive(true);
    mPageWaveforms->waveGraph->hide();
}

void frmViewEdit::frmTrans_GetWaveform(int bank, int wfNum, QList<float>* samples)
{
    if (samples)
        *samples = WaveformExchanges(*mEngine).GetWaveform(bank, wfNum);
}

void frmViewEdit::frmRead_WaveformUpdated(int wfNum)
{
    DrawButtonWaveform(wfNum);
    if (wfNum >= 1 && wfNum <= int(mOptWave.size()) && mOptWave[size_t(wfNum - 1)]->isChecked())
        ShowWaveform(wfNum - 1);
}

void frmViewEdit::ReadWaveform(int index)
{
    auto report = [this](const QString& description) {
        LogError(QStringLiteral("Read Waveform Failed.\r\nLast command = \"") + LastWrittenCommand() +
                 QStringLiteral("\"\r\n") + description);
    };
    bool read = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        UpdatePanels(true);
        QCoreApplication::processEvents();
        read = WaveformExchanges(*mEngine).ReadWaveform(
            shownBank(), index + 1, mPageWaveforms->cboViewBank->currentText(), [this] {
                emit StatusMessage(QStringLiteral("Switching Waveform Bank..."));
                QCoreApplication::processEvents();
                // The Setup page's bank list takes the shown bank and writes
                // it to the controller as its own change would.
                {
                    FlagOn bypass(mBypassEvent);
                    mCbo[7]->setCurrentIndex(mPageWaveforms->cboViewBank->currentIndex());
                }
                // (also inside a walk, whose own guard holds the buttons only)
                FlagOn clear(mBypassEvent, false);
                cbo_Click(7);
            });
    } catch (const KivError& e) {
        // Escape or Cancel during a walk's read ends the walk quietly; any
        // other failure ends it after its message.
        if (!(mWaveWalkEscape && mWaveWalkEscape->pressed()))
            report(e.description());
        mWaveWalkFailed = mWaveWalkEscape != nullptr;
    }
    UpdatePanels(false);
    ShowWaveform(index);
    DrawButtonWaveform(index + 1);
    if (SessionTransient* t = frmTrans())
        t->UpdateGrid(mDb, mProgSel, mSegRSet.isOpen() ? &mSegRSet : nullptr, false);
    // Announced only when the waveform was read.
    if (read)
        mEngine->AnnounceWaveform(index + 1, QString(), mIdn, QDateTime::currentDateTime(), QString());
    QApplication::restoreOverrideCursor();
}

void frmViewEdit::SendWaveform(int wfNum, int bank, const QString& title, const QString& source,
                               const QDateTime& dateTime, const QString& comments, const QList<float>& samples)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (mEngine->session().mode == 2) {
        EnableSettingsControls(false);
        UpdatePanels(true);
        QCoreApplication::processEvents();
    }
    try {
        mEngine->SendWaveform(wfNum, bank, title, source, dateTime, comments, samples);
    } catch (const KivError& e) {
        LogError(e.description());
    }
    QApplication::restoreOverrideCursor();
    EnableSettingsControls(true);
    UpdatePanels(false);
}

void frmViewEdit::engineWaveformChanged(int wfNum)
{
    // The graph follows its chosen waveform also while it is out of sight.
    if (wfNum >= 1 && wfNum <= int(mOptWave.size()) && mOptWave[size_t(wfNum - 1)]->isChecked())
        ShowWaveform(wfNum - 1);
    DrawButtonWaveform(wfNum);
    if (SessionTransient* t = frmTrans())
        t->UpdateGrid(mDb, mProgSel, mSegRSet.isOpen() ? &mSegRSet : nullptr, true);
}

void frmViewEdit::UpdateWaveform(int wfNum, int bank, const QString& source, const QDateTime& dateTime,
                                 std::span<const float> samples)
{
    StoreWaveformTable(mDb, wfNum, bank, samples);
    engineWaveformChanged(wfNum);
    mEngine->AnnounceWaveform(wfNum, QString(), source, dateTime, QString());
}

void frmViewEdit::bindWaveformsPage()
{
    WaveformsPage* p = mPageWaveforms;
    connect(p, &WaveformsPage::waveformClicked, this, [this](int i) {
        if (!mBypassEvent)
            SelectWaveform(i);
    });
    connect(p->cboViewBank, &QComboBox::activated, this, [this] { cboViewBank_Click(); });
    // Whoever changed a waveform through the engine, this window shows it.
    connect(mEngine, &ControllerEngine::WaveformChanged, this, &frmViewEdit::engineWaveformChanged);
    connect(p->waveGraph, &WaveGraph::cursorMoved, this, [this] { UpdateCursorText(); });
    // A right-button release on the graph pops up the window's Waveform
    // menu; its items drive the graph.
    connect(p->waveGraph, &WaveGraph::menuRequested, this, [this](const QPoint& at) { mMnuWaveform->popup(at); });
    connect(p->mnuWaveformCursor, &QAction::triggered, this, [this](bool on) { AnnotateWave(on); });
    connect(p, &WaveformsPage::buttonMouseDown, this,
            [this](int i, Qt::MouseButton b, Qt::KeyboardModifiers m, bool* consumed) {
                *consumed = optWave_MouseDown(i, b, m);
            });
    connect(p, &WaveformsPage::buttonMouseUp, this, &frmViewEdit::optWave_MouseUp);
    connect(p, &WaveformsPage::selectAllWaveforms, this, &frmViewEdit::SelectAllWaveforms);
}

#include "OutputSeqEditor.h"

#include "AppSettings.h"
#include "DialogService.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "SeqNumbers.h"
#include "SeqHelperWindows.h"
#include "SeqMinimalParts.h"
#include "WaveformSamples.h"

#include <QDir>
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QTimer>

namespace {

// The program store as the editor runs it: its progress texts go to the
// editor's status bar.
class EditorStore : public OutputSeqStore {
public:
    EditorStore(OutputSeqModel& model, OutputSeqEditor& editor) : OutputSeqStore(model), mEditor(editor) {}

    void UpdateGraph() override { mEditor.UpdateGraph(); }
    void ButtonStatus(int kind, bool state) override { mEditor.ButtonStatus(kind, state); }

protected:
    void showStatus(const QString& text) override
    {
        OutputSeqStore::showStatus(text);
        mEditor.StatusMessage(text);
    }

private:
    OutputSeqEditor& mEditor;
};

struct PanelDef {
    const char* key;
    const char* text;
    const char* tip;
};

// The status panels in their order on the bar, with their design texts and tips.
const PanelDef kPanels[] = {
    {"CAPTURE", "", "Query/Command Capture"},
    {"ERR", "", "Error"},
    {"PON", "", "Power On Event"},
    {"SHUTDOWN", "", "Power Source Shutdown"},
    {"URQ", "", "User Request (\"Local\" key pressed)"},
    {"PROT", "", "Current/Voltage Protect"},
    {"REM", "", "Remote Interface Status"},
    {"PROG", "MANUAL MODE", "Program Executing"},
    {"CRC", "", "Unique ID (CRC) of this Output Sequence"},
    {"COMMENT", "Comments:   ", "Comments"},
    {"PROGRESS", "", "Progress"},
    {"STATUS", "Program 99, Segment 100...", ""},
};

// The panels of the normal layout, in the order they are hidden and shown.
const char* const kNormalPanels[] = {"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ",
                                     "PROT", "REM", "PROG", "CRC", "COMMENT"};

} // namespace

// ---- load and unload ------------------------------------------------------------

OutputSeqEditor::OutputSeqEditor(Helpers helpers, QObject* parent)
    : QObject(parent), mHelpers(std::move(helpers)), mStore(std::make_unique<EditorStore>(model, *this))
{
    // The popup menus.
    mTableMenu = {
        {idAdd, QStringLiteral("Add")},
        {idCut, QStringLiteral("Cut\tCtrl+X")},
        {idCopy, QStringLiteral("Copy\tCtrl+C")},
        {idPaste, QStringLiteral("Paste\tCtrl+V")},
        {idDelete, QStringLiteral("Delete\tDEL")},
    };
    mGraphMenu = {
        {idDefault, QStringLiteral("Default")},
        {idCursor, QStringLiteral("Cursor")},
        {idSeparator, QString(), true},
        {idSelect, QStringLiteral("Select")},
        {idPan, QStringLiteral("Pan")},
        {idZoom, QStringLiteral("Zoom")},
    };
    // The cursor setting is read as a number; absent means 1.
    const QString cursor = GetSetting(SettingsSection(), QStringLiteral("Output Sequence Cursor"),
                                      QStringLiteral("1"));
    menuItem(idCursor)->checked = SeqNum::leading(cursor.trimmed()) == 1.0;
    menuItem(idSelect)->checked = true;

    // The status bar in its normal layout.
    for (const PanelDef& d : kPanels) {
        SeqStatusPanel p;
        p.key = QString::fromLatin1(d.key);
        p.text = QString::fromUtf8(d.text);
        p.toolTip = QString::fromUtf8(d.tip);
        mPanels.insert(p.key, p);
    }
    mPanels["PROGRESS"].visible = false;
    mPanels["STATUS"].visible = false;

    // Every instance has its waveform window.
    mWaves = mHelpers.newWaves ? mHelpers.newWaves() : std::make_unique<SeqWavesWindow>();
    mStore->mFrmWaves = mWaves.get();
    // The library computes each waveform's Max Vrms for this sequence's form
    // and coupling, the controller's transformer ratio (1 while it has none)
    // and its voltage range; the titles it writes go to the lists.
    mWaves->ownerSituation = [this] {
        WaveformSituation s;
        s.form = model.mKivForm;
        s.coupling = model.mCoupling;
        const SeqSession* session = mFrmKiv();
        const auto ratio = session ? SeqNum::parse(session->num[11]) : std::nullopt;
        s.xfmrRatio = ratio ? float(*ratio) : 1.0f;
        s.voltRangeHigh = session ? session->mVoltRangeHigh : 0.0f;
        return s;
    };
    mWaves->titleWritten = [this](int n, const QString& title) { ShowWaveformTitle(n, title); };
    mWaves->waveformImported = [this](int n, const SeqWaveRow& row) { mFrmWaves_WaveformImported(n, row); };
    mWaves->waveformUpdated = [this](int n, const QString& title) { mFrmWaves_WaveformUpdated(n, title); };
    mWaves->waveformSaved = [this](int n) { mFrmWaves_WaveformSaved(n); };
    mWaves->sessionPanelClicked = [this](const QString& key) { sessionPanelClick(key); };

    // The run buttons and the "PROG" panel follow the program number and
    // the change flags.
    connect(&model, &OutputSeqModel::executingStateStale, this,
            [this] { setExecutingProgramReport(model.ExecutingProgram()); });
    connect(&model, &OutputSeqModel::titleChanged, this, &OutputSeqEditor::onModelTitle);
    UpdateFormTitle();
}

OutputSeqEditor::~OutputSeqEditor()
{
    disconnect(&model, nullptr, this, nullptr);
    mStore->mFrmTrans = nullptr;
    mStore->mFrmAdjust = nullptr;
    mStore->mFrmWaves = nullptr;
    mTrans.reset();
    mAdjust.reset();
    mWaves.reset();
    mTableMenu.clear();
    mGraphMenu.clear();
}

SeqMenuItem* OutputSeqEditor::menuItem(int id)
{
    for (auto* menu : {&mTableMenu, &mGraphMenu})
        for (SeqMenuItem& item : *menu)
            if (item.id == id)
                return &item;
    return nullptr;
}

bool OutputSeqEditor::refreshTimerRunning() const
{
    return mTmrRefresh && mTmrRefresh->isActive();
}

// ---- life cycle ---------------------------------------------------------------------

void OutputSeqEditor::InitSequence(SeqStudio* owner, bool full)
{
    mFrmKivStudio = owner;
    mStore->mFrmKivStudio = owner;
    mStore->mFrmKiv = owner ? owner->mFrmKiv : nullptr;
    if (full) {
        // A helper that cannot be made is left out.
        try {
            mTrans = mHelpers.newTransient ? mHelpers.newTransient() : std::make_unique<MinimalTransientView>();
        } catch (const std::exception&) {
            mTrans.reset();
        }
        try {
            mAdjust = mHelpers.newAdjust ? mHelpers.newAdjust() : std::make_unique<MinimalAdjustPanel>();
        } catch (const std::exception&) {
            mAdjust.reset();
        }
        mStore->mFrmTrans = mTrans.get();
        mStore->mFrmAdjust = mAdjust.get();
        if (!mTmrRefresh) {
            mTmrRefresh = new QTimer(this);
            mTmrRefresh->setInterval(100);
            connect(mTmrRefresh, &QTimer::timeout, this, [this] { UpdateTimers(false); });
        }
        mTmrRefresh->start();
    }
    UpdateFormTitle();
}

void OutputSeqEditor::ClearAll()
{
    // The model resets the sequence; its change flags renew the caption on
    // the way (in the order the flags are cleared).
    model.ClearAll();
    model.mLimitError = false;
    txtCellEdit.visible = false;
    cboWFVisible = false;
    mEditGrid = nullptr;
    mSuppressEdit = false;
    mSuppressClick = false;
    preview.InitGraphAnnotations();
    model.mIgnoreEvents = false;
    UpdateFormTitle();
    emit sequenceReset();
}

void OutputSeqEditor::HideSeq()
{
    if (mWaves)
        mWaves->HideWaves();
    if (mTrans)
        mTrans->hide();
    if (mAdjust)
        mAdjust->hide();
    mStore->CloseSequenceDatabase();
    emit hideRequested();
}

void OutputSeqEditor::Form_QueryUnload(int& cancel, int unloadMode)
{
    emit endCellEditRequested();
    // The waveform window asks about its own unsaved waveform first.
    if (mWaves)
        mWaves->QueryUnload(cancel, -1);
    if (cancel)
        return;
    if (unloadMode < 1 && model.fileDirty()) {
        emit CloseSequence(&cancel);
        // A handler that saved may keep cancel set: the sequence is no longer
        // changed and the close goes on.
        if (cancel && model.fileDirty())
            return;
    }
    HideSeq();
    ClearAll();
    if (unloadMode == 0)
        cancel = -1;
}

std::optional<OutputSeqStore::Crc> OutputSeqEditor::OpenSequenceFile(const QString& path, int activeProgram,
                                                                      int mode)
{
    std::optional<OutputSeqStore::Crc> crc;
    try {
        crc = mStore->OpenSequenceFile(path, activeProgram, mode);
    } catch (...) {
        UpdateFormTitle();
        emit sequenceReset();
        throw;
    }
    {
        // The boxes the reader filled pass through the commit, which formats
        // them and takes them as their committed texts.
        const bool ignore = model.mIgnoreEvents;
        model.mIgnoreEvents = true;
        for (int i = 0; i < int(model.num.size()); ++i)
            num_LostFocus(i);
        model.mIgnoreEvents = ignore;
    }
    // An empty sequence (a file of no bytes) has no frequencies to bring
    // into the controller's range.
    if (QFileInfo(path).size() > 0)
        ClampFrequencies();
    // The reader lays the tables out for the file's form last: the preview
    // follows that form.
    recompute();
    UpdateFormTitle();
    emit sequenceReset();
    return crc;
}

bool OutputSeqEditor::ClampFrequencies()
{
    SeqSession* s = mFrmKiv();
    const double low = s ? s->mFreqRangeLow : 0.0;
    const double high = s ? s->mFreqRangeHigh : 0.0;
    if (!(low > 0) || !(high >= low))
        return false;   // the controller's range is not known
    bool changed = false;
    auto clamp = [&](const QString& text, QString& out) {
        const double f = SeqNum::parse(text).value_or(0.0);
        const double c = std::clamp(f, low, high);
        if (c == f)
            return false;
        out = SeqNum::fmt6(c);
        return true;
    };
    QString t;
    if (clamp(model.num[0].text, t)) {
        model.num[0].text = t;
        model.num[0].tag = t;
        changed = true;
    }
    SeqGrid& g = model.tblSegments;
    const int last = g.rows() - (model.mTimeBased ? 1 : 0);
    for (int r = OutputSeqModel::FirstSegmentRow; r < last; ++r)
        if (clamp(g.text(r, OutputSeqModel::colFreq), t)) {
            g.setText(r, OutputSeqModel::colFreq, t);
            changed = true;
        }
    if (!changed)
        return false;
    // Durations in cycles and the cycle reset row follow the new frequencies.
    if (model.mTimeBased && model.mSegmentRows > 1)
        model.UpdateCycleResetRow();
    model.RefreshSegmentCells();
    model.setFileDirty(true);
    MsgBox(QStringLiteral("This output sequence used one or more frequencies outside the range of your KIV "
                          "(%1 to %2 Hz).\nThey have been changed to the nearest frequency in that range.")
               .arg(SeqNum::localeText(low), SeqNum::localeText(high)),
           vbExclamation, QStringLiteral("Frequency Changed"));
    return true;
}

// ---- preview ---------------------------------------------------------------------------

void OutputSeqEditor::UpdateGraph()
{
    if (!model.FastMode()) {
        // The scratch copy is what the transient view reads; its CRC is the
        // sequence's current CRC.
        bool written = false;
        OutputSeqStore::Crc crc = 0;
        try {
            const QString path = OutputSeqStore::scratchPath();
            QDir().mkpath(QFileInfo(path).absolutePath());
            crc = mStore->CreateSequenceFile(path, false, true);
            written = true;
        } catch (const std::exception&) {
            // The panel keeps the CRC it showed; nothing else depends on the copy.
        }
        if (written) {
            model.staStatus["CRC"].text = QString::number(crc);
            if (!model.staStatus.value("CRC").tag.isEmpty())
                model.setCrcDirty(SeqNum::parse(model.ProgCRC()).value_or(0.0) != double(crc));
            if (mTrans && mTrans->isVisible()) {
                try {
                    mStore->OpenTransientDetails(false);
                } catch (const std::exception&) {
                }
            }
        }
        if (mAdjust)
            mAdjust->RefreshControls(0, false, 0);
    }
    recompute();
}

void OutputSeqEditor::recompute()
{
    SeqSession* s = mFrmKiv();
    model.lbl[2].caption = s ? s->num[11] : QString();
    const auto ratio = SeqNum::parse(model.lbl[2].caption);
    mRatioRed = ratio && *ratio == 0;
    mRatioVisible = model.cbo[1].listIndex == 1;
    if (mWaves)
        mWaves->CalcMaxVrmsAll();
    // The limits stay as they are while the checks below run.
    const QScopedValueRollback<std::optional<RecomputeLimits>> keepLimits(mRecomputeLimits, readRecomputeLimits());

    // Nominal limits first, then (with the plots) the segments.
    bool limit = false;
    for (int i = 1; i < model.tblProgram.rows() && !model.tblProgram.rowHidden(i); ++i) {
        limit = CheckVoltLimits(&model.tblProgram, i, 1, limit);
        limit = CheckPhaseAngle(&model.tblProgram, i, 3, limit);
    }
    limit = CheckFreqLimits(nullptr, 0, 0, limit);
    model.mLimitError = limit;

    preview.fastMode = model.FastMode();
    preview.controllerModel = s ? s->mModel : QString();
    preview.firmwareRev = s ? s->mFirmwareRev : 0.0f;
    if (model.mSegmentRows == 0) {
        preview.InitGraphAnnotations();
        emit graphUpdated();
        return;
    }
    SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
    time.minimum = 0;
    time.maximum = model.mTotalTime;
    time.visible = true;
    mAutoRmsVisible = s && s->mTransRmsMode == 1;
    preview.fra1Visible = true;
    preview.UpdateEventTime();
    preview.checkFreq = [this](SeqGrid* g, int r, int c, bool e) { return CheckFreqLimits(g, r, c, e); };
    preview.checkVolts = [this](SeqGrid* g, int r, int c, bool e) { return CheckVoltLimits(g, r, c, e); };
    model.mLimitError = preview.BuildGraphPlots(true, model.mLimitError);
    if (!model.FastMode()) {
        UpdateCursorReadout();
        if (segRow >= OutputSeqModel::FirstSegmentRow)
            ShowSegmentMarkers();
    }
    emit graphUpdated();
}

// ---- program controls ------------------------------------------------------------------

void OutputSeqEditor::cbo_Click(int index)
{
    if (model.mIgnoreEvents || index < 0 || index > 1)
        return;
    if (index == 0) {
        const auto& box = model.cbo[0];
        if (box.listIndex < 0 || box.listIndex >= box.count())
            return;
        model.mKivForm = box.items[box.listIndex].toInt();
        model.LayoutTablesForForm();
        // The waveform texts follow the picker's new item style.
        const int phases = model.mKivForm == 3 ? 3 : 1;
        for (int r = OutputSeqModel::FirstSegmentRow; r < model.tblSegments.rows(); ++r)
            for (int k = 0; k < phases; ++k) {
                const int w = model.tblSegments.value(r, OutputSeqModel::colWaveA + k).toInt();
                if (w >= 1 && w <= model.cboWF.count())
                    model.tblSegments.setText(r, OutputSeqModel::colWaveA + k, model.cboWF.items[w - 1]);
            }
    } else {
        model.mCoupling = model.cbo[1].listIndex;
    }
    UpdateGraph();
    emit controlsChanged();
}

std::optional<double> OutputSeqEditor::lowestFrequency() const
{
    if (mAdjust)
        if (const auto v = SeqNum::parse(mAdjust->freqLimMinText()); v && *v > 0)
            return v;
    if (mFrmKiv() && mFrmKiv()->mFreqRangeLow > 0)
        return double(mFrmKiv()->mFreqRangeLow);
    return std::nullopt;
}

void OutputSeqEditor::num_LostFocus(int index)
{
    if (index < 0 || index >= int(model.num.size()) || model.mFileName.isEmpty())
        return;
    OutputSeqModel::NumBox& box = model.num[index];
    auto restore = [&] {
        // Back to the committed text; a box that has none keeps what it shows.
        if (box.tag.isEmpty())
            box.tag = box.text;
        else
            box.text = box.tag;
        emit controlsChanged();
    };
    const auto parsed = SeqNum::parse(box.text.trimmed());
    if (!parsed)
        return restore();
    double v = *parsed;
    static const char* const patterns[] = {"0.000000", "0.000000", "0", "0.000000", "0.0"};
    if (index == 0 && v <= 0) {
        const auto lowest = lowestFrequency();
        if (!lowest)
            return restore();
        v = *lowest;
    }
    if (index == 4)
        v = std::clamp(v, 0.1, 6553.5);
    box.text = SeqNum::fmt(double(float(v)), QString::fromLatin1(patterns[index]));
    if (box.text.trimmed() == box.tag) {
        emit controlsChanged();
        return;
    }
    box.tag = box.text;
    if (model.mIgnoreEvents) {
        emit controlsChanged();
        return;
    }
    if (index == 0 && model.mSegmentRows > 0) {
        // The first segment starts at the nominal frequency: a duration in
        // cycles gives other seconds now.
        const float cycles = float(SeqNum::parse(model.tblSegments.text(2, OutputSeqModel::colDuration)).value_or(0.0));
        model.UpdateCycleDuration(float(SeqNum::parse(box.text).value_or(0.0)), 2, cycles);
        if (model.mTimeBased)
            model.UpdateCycleResetRow();
        model.UpdateStartTimes(2);
    }
    if (index == 2) {
        const double count = std::clamp(SeqNum::parse(box.text).value_or(1.0), 1.0, 65535.0);
        box.text = QString::number(static_cast<long long>(count));
        box.tag = box.text;
        preview.UpdateEventTime();
        // Without the count option the count is not the program's, so the
        // CRC does not see the change.
        if (!model.optEvent[2])
            model.setFileDirty(true);
    }
    UpdateGraph();
    emit controlsChanged();
}

void OutputSeqEditor::optEvent_Click(int index)
{
    if (model.mIgnoreEvents)
        return;
    model.setEventMode(index);
    preview.UpdateEventTime();
    UpdateGraph();
}

void OutputSeqEditor::ckbAutoRms_Click()
{
    if (!model.mIgnoreEvents)
        UpdateGraph();
}

void OutputSeqEditor::ckbCycleBased_Click(bool checked)
{
    if (model.mIgnoreEvents)
        return;
    model.ckbCycleBased = checked ? 1 : 0;
    const bool was = model.mTimeBased;
    model.mTimeBased = !checked;
    SeqGrid& t = model.tblSegments;
    // The cycle reset row comes and goes with the time base; a sequence
    // without segments gets none.
    const int segments = was ? model.mSegmentRows - 1 : model.mSegmentRows;
    if (model.mTimeBased && !was && segments > 0) {
        const int cr = t.rows();
        t.setRows(cr + 1);
        t.setRowHeight(cr, OutputSeqModel::SegmentRowHeight);
        ++model.mSegmentRows;
        for (int r = OutputSeqModel::FirstSegmentRow; r < cr; ++r) {
            const double f = SeqNum::parse(t.text(r, OutputSeqModel::colFreq)).value_or(0.0);
            // One period; a frequency of 0 or below has none, so the shortest time.
            const float period = f > 0 ? SeqNum::quantizeTime(float(1.0 / f)) : 0.0002f;
            t.setValue(r, OutputSeqModel::colDuration, SeqNum::fmt6(period));
        }
        model.UpdateCycleResetRow();
    } else if (!model.mTimeBased && was && model.mSegmentRows > 0) {
        t.setRows(t.rows() - 1);
        --model.mSegmentRows;
    }
    model.RefreshSegmentCells();
    UpdateGraph();
}

void OutputSeqEditor::txtComment_LostFocus()
{
    if (model.mIgnoreEvents)
        return;
    model.txtComment = model.txtComment.trimmed();
    model.setCommentDirty(model.txtComment != model.savedComment());
}

void OutputSeqEditor::cboWave_Click(int index)
{
    if (model.mIgnoreEvents || index < 0 || index > 2)
        return;
    const int w = model.cboWave[index].selected;
    const bool locked = model.mKivForm == 3 && model.tblProgram.value(0, 2).toInt() == 1;
    // The checks only colour the cells here; the redraw brings the window's
    // limit flag up to date.
    if (locked) {
        for (int r = 1; r < model.tblProgram.rows(); ++r) {
            auto& box = model.cboWave[r - 1];
            if (w >= 0 && w < box.count())
                box.selected = w;
            CheckVoltLimits(&model.tblProgram, r, 1, model.mLimitError);
        }
    } else {
        CheckVoltLimits(&model.tblProgram, index + 1, 1, model.mLimitError);
    }
    UpdateGraph();
    emit controlsChanged();
}

void OutputSeqEditor::tblProgram_HeaderPress(int col)
{
    emit endCellEditRequested();
    if (model.mKivForm < 3 || (col != 1 && col != 2))
        return;
    const int value = model.tblProgram.value(0, col).toInt() == 1 ? 0 : 1;
    mFrmAdjust_CheckBoxChanged(0, col, value + 1);
}

// ---- waveform library ---------------------------------------------------------------------

void OutputSeqEditor::InitWaveCombo()
{
    // The lists hold exactly the controller's slots, so no sequence can
    // name a waveform the controller does not have.
    const int n = mFrmKiv() ? std::max(0, mFrmKiv()->mMaxWaveforms) : 0;
    QStringList titles;
    for (int i = 1; i <= n; ++i) {
        QString title;
        if (mWaves && i <= mWaves->waveCount()) {
            try {
                title = mWaves->waveRow(i).title;
            } catch (const std::exception&) {
            }
        }
        titles << (title.isEmpty() ? QStringLiteral("WF%1").arg(i) : title);
    }
    model.InitWaveCombos(n, titles);
    model.LayoutTablesForForm();
    ClearAll();
}

void OutputSeqEditor::mFrmWaves_WaveformUpdated(int num, const QString& title)
{
    const int slotCount = mFrmKiv() ? mFrmKiv()->mMaxWaveforms : model.cboWF.count();
    if (num < 1 || num > slotCount)
        return;
    ShowWaveformTitle(num, title);
    if (!model.mIgnoreEvents)
        model.setFileDirty(true);
}

void OutputSeqEditor::ShowWaveformTitle(int num, const QString& title)
{
    const int slotCount = mFrmKiv() ? mFrmKiv()->mMaxWaveforms : model.cboWF.count();
    if (num < 1 || num > slotCount)
        return;
    for (auto& box : model.cboWave) {
        while (box.count() < num) {
            box.titles.push_back(QStringLiteral("WF%1").arg(box.count() + 1));
            box.tags.push_back(QString());
        }
        box.titles[num - 1] = title;
    }
    while (model.cboWF.count() < num)
        model.cboWF.addItem(QString::number(model.cboWF.count() + 1));
    if (model.mKivForm != 3)
        model.cboWF.items[num - 1] = QString::number(num) + QStringLiteral(" - ") + title;
    emit controlsChanged();
}

void OutputSeqEditor::mFrmWaves_WaveformSaved(int num)
{
    // The row is written again from what it holds now: its numbers follow
    // the saved samples and its title reaches the lists.
    if (mWaves && num >= 1 && num <= mWaves->waveCount()) {
        try {
            mWaves->ReadWaveInfo(num, mWaves->waveRow(num));
        } catch (const std::exception&) {
        }
    }
    model.setFileDirty(true);
    UpdateGraph();
}

void OutputSeqEditor::mFrmWaves_WaveformImported(int num, const SeqWaveRow& imported)
{
    if (!mWaves || num < 1 || num > mWaves->waveCount())
        return;
    SeqWaveRow row = imported;
    // Kept as the controller will hold them, so that the CRC is the one it
    // reports and a run does not send the waveform again each time.
    KeepHeldWaveformSamples(row.samples);
    row.crcText = QString::number(CalcWaveformCRC(std::span<const float>(row.samples.data(), row.samples.size())));
    row.preview = frmWaves::CreatePreview(row.samples);
    mWaves->ReadWaveInfo(num, row);
    model.setFileDirty(true);
    UpdateGraph();
}

std::vector<float> OutputSeqEditor::mFrmTrans_GetWaveform(int bank, int wfNum) const
{
    if (!mWaves || wfNum < 1 || wfNum > mWaves->waveCount())
        return {};
    try {
        return mWaves->waveRow(wfNum).samples;
    } catch (const std::exception&) {
        return {};
    }
}

// ---- caption ---------------------------------------------------------------------------

void OutputSeqEditor::onModelTitle()
{
    // The run state was renewed just before (executingStateStale).
    UpdateFormTitle();
}

QString OutputSeqEditor::helperCaption(const QString& caption, const QString& word)
{
    const qsizetype dash = caption.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return word + caption;
    return caption.left(dash) + word + caption.mid(dash);
}

void OutputSeqEditor::UpdateFormTitle()
{
    QString suffix = model.ActiveProgram() >= 0 ? QStringLiteral(" - Program #%1").arg(model.ActiveProgram())
                                                : QStringLiteral(" - Program Not Stored");
    if (!model.mFileName.isEmpty()) {
        QString folder, name;
        SplitPath(model.mFileName, folder, name);
        if (name.isEmpty())
            name = model.mFileName;
        suffix += QStringLiteral(" - ") + StripExtension(name);
    }
    const bool dirty = model.fileDirty();
    if (dirty)
        suffix += QLatin1Char('*');

    const bool revert = dirty;
    const bool saveAs = model.mMode == 1 || dirty;

    if (model.mMode == 2 && mFrmKivStudio && mFrmKivStudio->mFrmTestSequence)
        mFrmKivStudio->mFrmTestSequence->OutputSequenceChanged(model.mFileName, dirty);

    const QString resource = mFrmKiv() ? ResourceDisplayName(mFrmKiv()->mRsrcName) : QString();
    const QString caption = QStringLiteral("Output Sequence - ") + resource + suffix;
    const bool changed = caption != mCaption || revert != mRevertEnabled || saveAs != mSaveAsEnabled;
    mCaption = caption;
    mRevertEnabled = revert;
    mSaveAsEnabled = saveAs;

    if (mWaves) {
        const QString waves = helperCaption(caption, QStringLiteral("Waveforms "));
        if (mWaves->caption() != waves)
            mWaves->setCaption(waves);
    }
    if (mTrans) {
        const QString details = helperCaption(caption, QStringLiteral("Details  "));
        if (mTrans->caption() != details)
            mTrans->setCaption(details);
    }
    if (changed)
        emit captionChanged();
}

// ---- main toolbar ----------------------------------------------------------------------

ToolbarSet OutputSeqEditor::toolbarSet(bool active)
{
    if (!active)
        return ToolbarSet::idle();
    ToolbarSet s;
    s.newState = 2;
    s.newTip.clear();
    s.openState = 0;
    s.openTip = QStringLiteral("Open Settings File...");
    s.saveState = 0;
    s.saveTip = QStringLiteral("Save As Text");
    s.saveAsState = 2;
    s.saveAsTip.clear();
    s.revertState = 2;
    s.revertTip.clear();
    s.printState = 0;
    s.printTip.clear();
    return s;
}

// ---- status bar ------------------------------------------------------------------------

const QStringList& OutputSeqEditor::statusKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const PanelDef& d : kPanels)
            k << QString::fromLatin1(d.key);
        return k;
    }();
    return keys;
}

SeqStatusPanel OutputSeqEditor::panel(const QString& key) const
{
    SeqStatusPanel p = mPanels.value(key);
    // The sequence's CRC and the comment caption live in the model.
    if (key == QLatin1String("CRC") || key == QLatin1String("COMMENT"))
        p.text = model.staStatus.value(key).text;
    return p;
}

void OutputSeqEditor::RefreshStatusPanels(bool busy)
{
    if (busy) {
        for (const char* k : kNormalPanels)
            mPanels[QString::fromLatin1(k)].visible = false;
        mPanels["PROGRESS"].visible = true;
        mPanels["STATUS"].visible = true;
        mProgress = 0;
        mProgressLayout = true;
        return;
    }
    // Only a shown progress layout goes back; the pointer is left alone otherwise.
    if (!mPanels["PROGRESS"].visible)
        return;
    mPanels["PROGRESS"].visible = false;
    mPanels["STATUS"].visible = false;
    for (const char* k : kNormalPanels)
        mPanels[QString::fromLatin1(k)].visible = true;
    mProgressLayout = false;
}

void OutputSeqEditor::progress(int percent)
{
    mProgress = percent;
    emit statusChanged();
    if (mWaves)
        mWaves->progress(percent);
}

void OutputSeqEditor::StatusMessage(const QString& text)
{
    if (!text.isEmpty()) {
        RefreshStatusPanels(true);
        mPanels["STATUS"].text = text;
    } else {
        RefreshStatusPanels(false);
    }
    emit statusChanged();
    if (mWaves)
        mWaves->StatusMessage(text);
}

void OutputSeqEditor::EnableControls(bool enabled)
{
    if (model.mIgnoreEvents)
        return;
    mControlsEnabled = enabled;
    emit controlsEnabledChanged(enabled);
    if (mWaves)
        mWaves->EnableControls(enabled);
}

void OutputSeqEditor::StatusEvent(const SeqPanelState& from)
{
    auto it = mPanels.find(from.key);
    if (it != mPanels.end()) {
        it->picture = from.picture;
        it->bevel = from.bevel;
        it->enabled = from.enabled;
        it->toolTip = from.toolTip;
        it->tag = from.tag;
        emit statusChanged();
    }
    if (mWaves)
        mWaves->StatusEvent(from);
}

void OutputSeqEditor::staStatus_PanelClick(const QString& key)
{
    auto it = mPanels.constFind(key);
    if (it == mPanels.constEnd() || !it->enabled)
        return;
    sessionPanelClick(key);
}

void OutputSeqEditor::sessionPanelClick(const QString& key)
{
    if (!mFrmKiv())
        return;
    static const QStringList sessionKeys{"ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM"};
    if (sessionKeys.contains(key))
        mFrmKiv()->staStatus_PanelClick(key);
    else if (key == QLatin1String("CAPTURE"))
        mFrmKiv()->ShowProbeTab();
}

// The Studio's live controls: the frequency with its span, the form, the
// coupling, the waveform of each phase, and the current limit, protection
// and impedance fields. Each change is checked first; then it is staged
// (Safe mode, review) or written through the engine at once (Immediate).
#include "frmKivStudio.h"

#include "DialogService.h"
#include "Identity.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "MarkerSlider.h"
#include "NumberText.h"
#include "SetupMap.h"
#include "ReplyParsing.h"
#include "ProgramExchanges.h"
#include "SetupExchanges.h"
#include "SettingsDatabase.h"
#include "StudioAdjust.h"
#include "StudioExecute.h"
#include "StudioVoltageChecks.h"
#include "Timing.h"
#include "ToggleButton.h"
#include "frmAdjust.h"
#include "frmViewEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTableWidget>

namespace {
// Sets a flag for the length of a scope and then puts back the value it had before, not plain
// false. Nested uses therefore work: when an inner Bypass ends, the flag stays true for the outer
// one. Handlers below test mBypassControls to tell changes the program makes from the user's own,
// so a control set without this guard runs its handler.
struct Bypass {
    bool& f;
    bool was;
    explicit Bypass(bool& f) : f(f), was(f) { f = true; }
    ~Bypass() { f = was; }
};

// Qt keeps override cursors on a stack, so a set without its restore would leave the wait cursor
// on. The destructor gives the restore on any way out, exceptions included.
struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

// Field texts, combo texts and P0 fields all pass through here before they are compared, so a
// difference in format alone, such as "60" against "60.0", does not count as a change.
double number(const QString& text) { return KivText::leadingNumber(ToInvariantDecimal(text.trimmed())); }

// The keys of the live panel's numeric fields: Enter applies even an
// unchanged value, Escape shows the last applied one again, any other key
// marks the text change it causes as typing.
class LiveFieldKeys : public QObject {
public:
    // The studio is the QObject parent, so it deletes the filter and the plain pointer kept here
    // stays valid for the filter's life.
    LiveFieldKeys(frmKivStudio* studio, int index) : QObject(studio), s(studio), i(index) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // The key is passed on as a character code, 27 for Escape and 13 for both Enter
                // keys. Returning true afterwards swallows the event, so neither the line edit nor
                // the window acts on it.
                s->num_KeyPress(i, key == Qt::Key_Escape ? 27 : 13);
                return true;
            }
            // An event filter runs before the line edit handles the key, so the typing mark is
            // already set when the resulting textChanged arrives.
            s->num_KeyPress(i, 0);
        } else if (e->type() == QEvent::FocusOut) {
            // Leaving the field commits what was typed; until then typed characters are only
            // shown. The event itself goes on to the line edit.
            s->num_LostFocus(i);
        }
        return false;
    }

private:
    frmKivStudio* s;
    int i;
};
} // namespace

// Ties the widgets to their handlers. The signals used here also fire when the program changes a
// widget, so the connections do not tell the two cases apart; the handlers do, through
// mBypassControls and mNumTyping.
void frmKivStudio::bindLiveControls()
{
    for (int i = 0; i < 4; ++i)
        connect(optFreq[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // A switch between radio buttons toggles two of them, the old one off and the new one
            // on. Only the one going on counts, otherwise the choice would run twice.
            if (on)
                optFreq_Click(i);
        });
    for (int i = 0; i < 3; ++i)
        connect(optForm[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optForm_Click(i);
        });
    for (int i = 0; i < 2; ++i)
        connect(optCoupling[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optCoupling_Click(i);
        });
    connect(cbo[0], &QComboBox::currentIndexChanged, this, [this] { cbo_Click(0); });
    for (int i = 0; i < 3; ++i)
        connect(cboWave[size_t(i)], &QComboBox::currentIndexChanged, this, [this, i] { cboWave_Click(i); });
    for (int i = 0; i < 5; ++i) {
        num[size_t(i)]->installEventFilter(new LiveFieldKeys(this, i));
        connect(num[size_t(i)], &QLineEdit::textChanged, this, [this, i] { num_Change(i); });
    }
    for (int i = 0; i < 3; ++i) {
        connect(slider[size_t(i)], &MarkerSlider::pointerValueChanged, this,
                [this, i](int, double v) { slider_PointerValueChanged(i, v); });
        connect(slider[size_t(i)], &MarkerSlider::valueCommitted, this, [this, i](double v) {
            slider_ValueCommitted(i, v);
        });
    }
    for (int i = 0; i < 2; ++i)
        connect(ckb[size_t(i)], &QCheckBox::toggled, this, [this, i] { ckb_Click(i); });
}

// ---------------------------------------------------------------- engine hand-over

namespace {
// A value as the engine's numeric setup field `engineIndex` writes it
// (its display format, "." as decimal sign).
QString EngineFieldText(int engineIndex, double v)
{
    // Fields the engine has no control description for fall back to six decimals.
    const SetupControl* sc = FindSetupControl(ControlKind::Num, engineIndex);
    return KivText::formatInvariant(v, sc ? QString::fromLatin1(sc->format) : QStringLiteral("0.000000"));
}
} // namespace

namespace {
// The range the controller takes for a program or setup key, from the
// engine's settings (the widest a controller holds when there is none).
ValueRange ControllerRange(frmKivStudio& s, const QString& key)
{
    Database& db = s.engine().database();
    return (db.isOpen() ? ValueCheck(SettingsDb::ValueLimitsOf(db)) : ValueCheck()).range(key);
}

// A field that held a value to its range says so in the status bar, until
// the next exchange or the next note.
void ShowFieldNote(frmKivStudio& s, const QString& note)
{
    // While the connect button is not hidden the note goes to its label instead of the status bar
    // panel.
    if (!s.cmdConnect->isHidden()) {
        s.lblStatus->setText(note);
        return;
    }
    StatusPanel* status = s.staStatus->panel(QStringLiteral("STATUS"));
    status->setPanelText(note);
    status->setToolTip(note);   // whole, where the panel is too narrow
    status->setPanelVisible(true);
}

// Says a note once the action it belongs to has ended (its exchanges
// rearrange the status bar).
struct SayNoteLast {
    // Declare it ahead of the exchanges it has to outlast: the destructor speaks at the end of the
    // scope, on early returns too. The note may still be changed until then, and an empty one says
    // nothing. When two are nested, the inner one speaks first and a note of the outer one
    // replaces it.
    frmKivStudio& s;
    QString note;
    ~SayNoteLast()
    {
        if (!note.isEmpty())
            ShowFieldNote(s, note);
    }
};
} // namespace

bool frmKivStudio::engineLive() const { return engine().connected(); }

bool frmKivStudio::outputOn() const { return engine().frontPanel().output(); }

// Reads a field of program 0 as the engine holds it, which is what the handlers compare against
// and go back to. A failed read gives an empty text instead of an exception, so callers can't tell
// it from an empty field.
QString frmKivStudio::p0Field(const QString& field)
{
    try {
        return GetProgramField(0, field);
    } catch (...) {
        return QString();
    }
}

// Sends the name and value pairs to P0 in one exchange and returns false only when a KivError was
// reported. With no connection or no fields there is nothing to send, and that counts as success.
// The panel is refreshed from the engine on success and on failure alike, so a value that was not
// taken does not stay on show.
bool frmKivStudio::writeP0Fields(const QList<std::pair<QString, QString>>& fields, const QString& extra)
{
    if (!engineLive() || fields.isEmpty())
        return true;
    // The last value goes apart from the list, as the engine takes it.
    QStringList list;
    // Names and values alternate, except that the final value is left out. The pairs WAVEFORM1=4
    // and WAVEFORM2=4 give the list "WAVEFORM1,4,WAVEFORM2", and the remaining "4" is passed
    // separately as fields.back().second.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        list << fields[i].first;
        if (i + 1 < fields.size())
            list << fields[i].second;
    }
    Hourglass wait;
    // The stored error is cleared before the exchange so that CheckError further down reacts to
    // this write and not to an earlier one.
    ClearError();
    mErrSource = QStringLiteral("Update manual mode program");
    bool failed = false;
    try {
        SelectProgram(QStringLiteral("P0"));
        // A change that stopped the executing program shows in the PROG panels.
        if (ProgramExchanges(engine()).ProgDefField(0, list.join(QLatin1Char(',')), fields.back().second, extra))
            engine().ShowExecutingProgram();
        CheckError();
        engine().DeleteSelectedProgram(true);
    } catch (const KivError& e) {
        failed = true;
        ReportStudioError(e);
        rereadHeldAfter(e);
    }
    mErrDesc.clear();
    mErrSource.clear();
    RefreshControls(0);
    return !failed;
}

// Sends one setup command string, which may hold several commands joined by ";". Unlike
// writeP0Fields it refreshes the panel only after a failure. Nothing to send, or no connection,
// counts as success.
bool frmKivStudio::writeSetup(const QString& controlSet)
{
    if (!engineLive() || controlSet.isEmpty())
        return true;
    Hourglass wait;
    ClearError();
    mErrSource = QStringLiteral("Update setup");
    bool failed = false;
    try {
        try {
            SetupExchanges(engine()).UpdateControl(controlSet);
        } catch (const KivError& e) {
            // Only errors from the update itself are turned into a control set failure. CheckError
            // stands outside this inner try, so what it throws is reported unchanged.
            throw ControlSetFailure(e);
        }
        CheckError();
    } catch (const KivError& e) {
        failed = true;
        ReportStudioError(e);
    }
    mErrDesc.clear();
    mErrSource.clear();
    // The failure has been reported; the panel shows again what the
    // controller holds, not the value that did not reach it.
    if (failed)
        RefreshControls(0);
    return !failed;
}

// Returns true only when the output is known to be off, which includes the case that it was off
// already. Callers must stop on false, since the changes they make next need the output off.
bool frmKivStudio::switchOutputOff()
{
    if (outputOn())
        engine().SetOutput(false);
    // A controller that did not answer may still have the output on.
    return !outputOn() && !(engine().frontPanel().outputPending());
}

// ---------------------------------------------------------------- waveform maxima

WaveformSituation frmKivStudio::waveformSituation() const
{
    // Uses the form and coupling chosen on the panel, which may still be staged, together with the
    // ratio and voltage range the engine holds. Maximum voltages are thus worked out for the state
    // the user is about to create.
    WaveformSituation s;
    s.form = mKivForm;
    s.coupling = mCoupling;
    s.xfmrRatio = float(number(engineText(11)));
    s.voltRangeHigh = engine().identity().mVoltRangeHigh;
    return s;
}

// No value means the maximum is unknown, because there is no waveform library or it has no factor
// for waveform n. That is different from a maximum of zero.
std::optional<float> frmKivStudio::KivMaxWaveformVrms(int n) const
{
    const std::optional<float> factor = mOwned.library ? mOwned.library->rmsFactor(n) : std::nullopt;
    if (!factor)
        return std::nullopt;
    return MaxVrmsValue(*factor, waveformSituation());
}

// Updates waveform n, counted from 1, in the lists of all phases, so the three lists keep the same
// items in the same order.
void frmKivStudio::ShowWaveformItem(int n, const QString& title, const QIcon& picture)
{
    if (n < 1)
        return;
    // Adding the first item to an empty combo box makes it current and emits currentIndexChanged,
    // which would otherwise run cboWave_Click as if the user had chosen a waveform.
    Bypass bypass(mBypassControls);
    // An item keeps the key of the picture it shows: a title carried to the
    // rows of the same waveform comes with the picture the item already
    // shows, which is not set again (each new icon lays the list out anew).
    const int pictureKeyRole = Qt::UserRole + 1;
    const qint64 pictureKey = picture.isNull() ? 0 : picture.cacheKey();
    for (QComboBox* c : cboWave) {
        // Gaps are filled with untitled items so that index n - 1 exists and position matches
        // number. With two items and n = 4, WF3 and WF4 are added, and WF3 stays untitled until
        // its own call.
        while (c->count() < n)
            c->addItem(QString(), QStringLiteral("WF") + QString::number(c->count() + 1));
        c->setItemText(n - 1, title);
        const QVariant shown = c->itemData(n - 1, pictureKeyRole);
        if (shown.isValid() && shown.toLongLong() == pictureKey)
            continue;
        c->setItemIcon(n - 1, picture);
        c->setItemData(n - 1, pictureKey, pictureKeyRole);
    }
}

// Works out the RMS factor of the new samples and from it the highest voltage the waveform can
// give, then checks that against the voltages and waveform numbers stored in P0, not those in the
// grid. Form 3 has three phase rows to check; any other form has one.
bool frmKivStudio::CheckWaveRms(int wfNum, const std::vector<float>& samples, const QString& action)
{
    // 1.
    SelectProgram(QStringLiteral("P0"));
    // 2.
    float dc = 0, factor = 0;
    CalcWaveRmsFactor(samples, dc, factor);
    const QString max = CalcMaxVrms(factor, waveformSituation());
    // 3. The phases P0 shows.
    const int form = int(number(p0Field(QStringLiteral("FORM"))));
    std::vector<WaveUseRow> rows;
    for (int r = 1; r <= (form == 3 ? 3 : 1); ++r) {
        const QString n = QString::number(r);
        rows.push_back({PhaseLabel(form, r - 1), p0Field(QStringLiteral("VOLT") + n),
                        int(number(p0Field(QStringLiteral("WAVEFORM") + n)))});
    }
    return RefuseWaveformForVoltages(rows, wfNum, max, action);
}

// ---------------------------------------------------------------- phase voltages

int frmKivStudio::CheckPhaseVoltages(const QString& changeName)
{
    PhaseCheckInput in;
    in.changeName = changeName;
    in.form = mKivForm;
    for (int r = 1; r <= 3; ++r) {
        PhaseCheckRow& row = in.rows[size_t(r - 1)];
        row.label = tblProgram->item(r, 0)->text();
        row.volts = tblProgram->item(r, 1)->text();
        // All three rows are handed over, hidden ones too, with a mark saying which are shown.
        row.shown = !tblProgram->isRowHidden(r);
        // List positions count from 0 and waveforms from 1, so the first item, WF1, gives 1. The
        // combo box is read here, not the grid, because cboWave_Click copies its choice to the
        // grid only after this check has passed.
        row.waveform = cboWave[size_t(r - 1)]->currentIndex() + 1;
        row.waveformMax = KivMaxWaveformVrms(row.waveform);
    }
    // The limits as the adjust panel holds them (the user may have changed
    // them there); limits not known are read again, and no voltage is
    // taken unchecked.
    if (StudioAdjust* panel = adjustPanel()) {
        if (engineLive() && !LimitsKnown(false))
            return 2;
        in.voltLimMin = panel->knownLimit(9);
        in.voltLimMax = panel->knownLimit(10);
    }
    in.sineMax = MaxVrmsValue(1.0f, waveformSituation());
    in.substituteMax = KivMaxWaveformVrms(1);
    const PhaseCheckOutcome out = ::CheckPhaseVoltages(in);
    if (out.corrections.empty())
        return out.result;
    {
        // Both the controls and the grid are guarded, as the corrections would otherwise come back
        // through the change handlers and start further checks.
        Bypass bypass(mBypassControls);
        Bypass grid(mBypassGrid);
        for (const PhaseCorrection& c : out.corrections) {
            if (c.volts) {
                tblProgram->item(c.row, 1)->setText(*c.volts);
                // The pending items are numbered in sequence, so row 2 gives Volt1 + 1.
                mStaging.setPending(StudioStaging::Volt1 + c.row - 1, true);
            }
            if (c.waveformReplaced) {
                QComboBox* list = cboWave[size_t(c.row - 1)];
                const int i = list->findData(QStringLiteral("WF1"));
                list->setCurrentIndex(i >= 0 ? i : 0);
                setGridCell(c.row, 2, QStringLiteral("1"));
                mStaging.setPending(StudioStaging::Wave1 + c.row - 1, true);
            }
        }
        // Corrections are only marked as pending here. Leaving Immediate mode for review keeps
        // them from going out before the user has seen them.
        if (mStaging.executionState() == StudioStaging::Immediate)
            mStaging.setExecutionState(StudioStaging::Review);
        tblProgram->item(1, 0)->setText(QStringLiteral("A"));
        for (int r = 2; r <= 3; ++r) {
            // A correction can concern a phase the present form hides, so all three rows are
            // shown. The waveform lists are separate widgets and follow the visibility of the
            // table.
            tblProgram->setRowHidden(r, false);
            cboWave[size_t(r - 1)]->setVisible(tblProgram->isVisible());
        }
        SizeGridToContents(tblProgram);
    }
    MsgBox(out.reviewText, vbOKOnly | vbInformation, out.reviewTitle);
    return out.result;
}

// ---------------------------------------------------------------- limits

bool frmKivStudio::LimitsKnown(bool frequency)
{
    StudioAdjust* panel = adjustPanel();
    auto known = [&] {
        // For the frequency, the slider's maximum stands for the limits: zero, or
        // kNoFrequencyLimit and above, means that none have been read.
        if (frequency)
            return slider[0]->maximum() > 0 && slider[0]->maximum() < kNoFrequencyLimit;
        // A limit the controller gave as no number is not known either,
        // whatever the panel shows for it.
        auto isNumber = [](const QString& t) { return KivText::parseInvariant(t.trimmed()).has_value(); };
        // Without an adjust panel the voltage limits count as known. While connected, both the
        // panel's texts and the engine's own must be numbers, so a leftover number on the panel
        // can't hide a failed read.
        return !panel || (isNumber(panel->knownLimit(9)) && isNumber(panel->knownLimit(10)) &&
                          (!engineLive() || (isNumber(engineText(9)) && isNumber(engineText(10)))));
    };
    if (known())
        return true;
    if (engineLive()) {
        // The engine reads its setup page from the controller again.
        const QString page = mFrmKiv->selectedTabKey();
        engine().RefreshSetup();
        // The tab that was selected before the refresh is selected again, so the user stays on the
        // same page.
        if (mFrmKiv && !page.isEmpty() && page != QLatin1String("Setup"))
            mFrmKiv->SelectTab(page);
        const int lo = frequency ? 7 : 9;
        const QString names[2] = {frequency ? QStringLiteral("Freq Lim Min") : QStringLiteral("Volt Lim Min"),
                                  frequency ? QStringLiteral("Freq Lim Max") : QStringLiteral("Volt Lim Max")};
        // The fresh values must reach the slider or the adjust panel, because the second known()
        // test reads them there. An empty text is skipped and leaves the earlier value standing.
        if (frequency && !engineText(lo + 1).trimmed().isEmpty())
            setSliderRange(slider[0], number(engineText(lo)), number(engineText(lo + 1)));
        if (panel)
            for (int i = 0; i < 2; ++i)
                if (!engineText(lo + i).trimmed().isEmpty())
                    panel->SetupChanged(names[i], engineText(lo + i));
    }
    if (known())
        return true;
    MsgBox(frequency ? QStringLiteral("The controller's frequency limits could not be read, so the frequency cannot be "
                                      "checked against them. Nothing was changed.")
                     : QStringLiteral("The controller's voltage limits could not be read, so the phase voltages cannot "
                                      "be checked against them. Nothing was changed."),
           vbOKOnly | vbExclamation, QStringLiteral("Limits Not Known"));
    return false;
}

// ---------------------------------------------------------------- waveform choice

void frmKivStudio::cboWave_Click(int index)
{
    // 1.
    if (mBypassControls || index < 0 || index > 2)
        return;
    const std::vector<int> rows = shownPhaseRows();
    const int row = index + 1;
    {
        // 2. and 3. Linked rows take the same waveform.
        Bypass bypass(mBypassControls);
        const int n = cboWave[size_t(index)]->currentIndex() + 1;
        // When the clicked cell is linked, the linked rows are set alike before the check, so the
        // voltages are judged with the waveforms that would really go out.
        if (cellLinked(row, 2))
            for (int r : rows)
                if (cellLinked(r, 2)) {
                    QComboBox* c = cboWave[size_t(r - 1)];
                    const int i = c->findData(QStringLiteral("WF") + QString::number(n));
                    c->setCurrentIndex(i >= 0 ? i : n - 1);
                }
    }
    // 5.
    if (CheckPhaseVoltages(QStringLiteral("Waveform")) != 0) {
        // The grid still holds the numbers from before the click, since it is written only after
        // the check, and so serves as the undo copy. Where the check itself replaced a waveform it
        // has written 1 to the grid, and that replacement stays.
        Bypass bypass(mBypassControls);
        for (int r : rows) {
            QComboBox* c = cboWave[size_t(r - 1)];
            const int i = c->findData(QStringLiteral("WF") + tblProgram->item(r, 2)->text().trimmed());
            if (i >= 0)
                c->setCurrentIndex(i);
        }
        return;
    }
    // 6.
    for (int r : rows)
        tblProgram->item(r, 2)->setText(QString::number(cboWave[size_t(r - 1)]->currentIndex() + 1));
    SelectProgram(QStringLiteral("P0"));
    tblProgram->setFocus();
    // 7.
    if (UpdateNow()) {
        QList<std::pair<QString, QString>> fields;
        // Writes the clicked row and the linked rows in one exchange; other rows are left out.
        for (int r : rows)
            if (r == row || cellLinked(r, 2))
                fields.append({QStringLiteral("WAVEFORM") + QString::number(r), tblProgram->item(r, 2)->text()});
        writeP0Fields(fields);
        return;
    }
    // 8.
    for (int r : rows)
        mStaging.setPending(StudioStaging::Wave1 + r - 1,
                            p0Field(QStringLiteral("WAVEFORM") + QString::number(r)).trimmed() !=
                                tblProgram->item(r, 2)->text().trimmed());
    if (mOwned.adjust)
        mOwned.adjust->RefreshControls(0, false, 0);
}

// ---------------------------------------------------------------- frequency

void frmKivStudio::optFreq_Click(int index)
{
    // 1.
    if (mBypassControls || !engineLive())
        return;
    // 2.
    const float f = KivText::toSingle(index < 3 ? number(optFreq[size_t(index)]->text()) : number(num[0]->text()));
    // Kept because mFrequency is replaced further down, before the span is settled.
    const QString before = mFrequency;
    // Puts a frequency back on the panel under the guard, so that showing it does not start a new
    // choice.
    auto showAgain = [this](const QString& text) {
        Bypass bypass(mBypassControls);
        ShowFrequency(text);
        if (mOwned.adjust)
            mOwned.adjust->RefreshControls(0, false, 0);
    };
    // 3. and 4. The slider's scale holds the frequency limits; limits not
    // known are read again, and a frequency is never taken unchecked.
    if (!LimitsKnown(true)) {
        showAgain(before);
        return;
    }
    if (const auto question = FrequencyOutsideLimitsText(f, slider[0]->minimum(), slider[0]->maximum())) {
        const bool edit = MsgBox(*question, vbYesNo | vbQuestion, QStringLiteral("Frequency Outside Limits")) == vbYes;
        showAgain(before);
        if (edit)
            fra_MouseDown(0, Qt::RightButton);
        return;
    }
    // 5.
    mFrequency = KivText::singleText(f);
    SelectProgram(QStringLiteral("P0"));
    // 6. The span of the KIV-5/KIV-7 family always holds the frequency.
    if (engine().capabilities().smallFamily && cbo[0]->count() > 0) {
        std::vector<double> spans;
        for (int i = 0; i < cbo[0]->count(); ++i)
            spans.push_back(number(cbo[0]->itemText(i)));
        // The spans are passed in list order, so the index that comes back can be used in the
        // combo box directly.
        const SpanChoice c = SpanForFrequency(spans, cbo[0]->currentIndex(), double(f), ckbAutoSpan->isChecked());
        if (c.refused) {
            MsgBox(FrequencyAboveEverySpanText(mFrequency, cbo[0]->itemText(cbo[0]->count() - 1)),
                   vbOKOnly | vbCritical, QStringLiteral("Frequency Outside Limits"));
            showAgain(before);
            return;
        }
        if (c.change) {
            if (UpdateNow()) {
                bool cancelled = false;
                ChangeSpanForFrequency(cbo[0]->itemText(c.index), cancelled);
                if (cancelled) {
                    // The exchange may have failed partway, so what P0 holds now is shown, not the
                    // value remembered at the start.
                    showAgain(p0Field(QStringLiteral("FREQ")));
                    return;
                }
            }
            // Set without the guard on purpose: the change runs cbo_Click, which sends the span in
            // Immediate mode or stages it otherwise.
            cbo[0]->setCurrentIndex(c.index);
            mHoldRefresh = false;
            // A span the controller did not take: the frequency it would
            // not hold is not sent either.
            if (UpdateNow() && engine().setup().current(2) != c.index) {
                showAgain(p0Field(QStringLiteral("FREQ")));
                RefreshControls(0);
                return;
            }
        }
    }
    // 7.
    if (!UpdateNow()) {
        mStaging.setPending(StudioStaging::Freq, number(p0Field(QStringLiteral("FREQ"))) != number(mFrequency));
        if (mOwned.adjust)
            mOwned.adjust->RefreshControls(0, false, 0);
    } else if (number(p0Field(QStringLiteral("FREQ"))) != number(mFrequency)) {
        writeP0Fields({{QStringLiteral("FREQ"), mFrequency}});
    }
}

// Takes a new span, chosen by the user or set by optFreq_Click. The guard holds for the whole
// method, so putting the list back to the engine's span does not call it again.
void frmKivStudio::cbo_Click(int index)
{
    // 1.
    if (index != 0 || mBypassControls || !mFrmKiv)
        return;
    Bypass bypass(mBypassControls);
    const SetupValues& engineSetup = engine().setup();
    // 2.
    if (number(cbo[0]->currentText()) < number(mFrequency)) {
        MsgBox(QStringLiteral("The frequency span you selected (") + cbo[0]->currentText() +
                   QStringLiteral("Hz ) is too low for the current output frequency (") + mFrequency +
                   QStringLiteral("Hz)."),
               vbOKOnly | vbCritical, QStringLiteral("Can't Lower Frequency Span"));
        cbo[0]->setCurrentIndex(engineSetup.current(2));
    } else if (UpdateNow()) {
        // 3.
        bool cancelled = false;
        ApplyFrequencySpan(cancelled);
        if (cancelled)
            cbo[0]->setCurrentIndex(engineSetup.current(2));
    }
    // 4.
    if (!UpdateNow())
        mStaging.setPending(StudioStaging::Span, cbo[0]->currentIndex() != engineSetup.current(2));
}

// Prepares a span change that a new frequency calls for: output off, then the frequency first if
// the span shrinks below the one in P0. The span itself is sent by the caller through the combo
// box.
void frmKivStudio::ChangeSpanForFrequency(const QString& newSpan, bool& cancelled)
{
    cancelled = false;
    // 1.
    if (outputOn() &&
        MsgBox(QStringLiteral("The Output must be disabled in order to change the frequency span from ") +
                   cbo[0]->currentText() + QStringLiteral("Hz to ") + newSpan +
                   QStringLiteral("Hz.\r\n\r\nOK to disable the output?"),
               vbOKCancel | vbQuestion, QStringLiteral("Disable Output")) != vbOK) {
        cancelled = true;
        return;
    }
    // 2. Nothing more goes out when the output did not go off.
    if (!switchOutputOff()) {
        cancelled = true;
        return;
    }
    // 3. The frequency and the span go in the order that keeps the
    // frequency inside the span; a frequency the controller did not take
    // takes no span with it.
    if (number(newSpan) < number(p0Field(QStringLiteral("FREQ"))))
        cancelled = !writeP0Fields({{QStringLiteral("FREQ"), mFrequency}});
    else
        mHoldRefresh = true;
}

// Sends the span selected in the list. After ChangeSpanForFrequency the output is already off, so
// the user is not asked twice.
void frmKivStudio::ApplyFrequencySpan(bool& cancelled)
{
    cancelled = false;
    const QString engineSpan = engine().setup().currentText(2);
    // 1.
    if (outputOn() &&
        MsgBox(QStringLiteral("The Output must be disabled in order to change the frequency span from ") +
                   engineSpan + QStringLiteral("Hz to ") + cbo[0]->currentText() +
                   QStringLiteral("Hz.\r\n\r\nOK to disable the output?"),
               vbOKCancel | vbQuestion, QStringLiteral("Disable Output")) != vbOK) {
        cancelled = true;
        return;
    }
    // 2.
    cancelled = !switchOutputOff() || !writeSetup(QStringLiteral(":FREQ:SPAN,") + cbo[0]->currentText());
}

// ---------------------------------------------------------------- form and coupling

QString frmKivStudio::GetSelectedCoupling() const
{
    return optCoupling[0]->isChecked() ? QStringLiteral("DIRECT") : QStringLiteral("XFMR");
}

void frmKivStudio::optForm_Click(int index)
{
    // 1.
    mKivForm = index + 1;
    if (mBypassControls || !engineLive())
        return;
    auto revert = [this] {
        Bypass bypass(mBypassControls);
        const int f = int(number(p0Field(QStringLiteral("FORM"))));
        // If P0 gives no usable form, no button is changed.
        if (f >= 1 && f <= 3)
            optForm[size_t(f - 1)]->setChecked(true);
    };
    // 2.
    if (CheckPhaseVoltages(QStringLiteral("Form")) != 0) {
        revert();
        return;
    }
    // 3.
    SelectProgram(QStringLiteral("P0"));
    if (!UpdateNow()) {
        // 4.
        ApplyFormCouplingToPanel();
        mStaging.setPending(StudioStaging::Form, index + 1 != int(number(p0Field(QStringLiteral("FORM")))));
        if (mOwned.adjust)
            mOwned.adjust->RefreshControls(0, false, 0);
        return;
    }
    // 5.
    bool cancelled = false;
    ConfirmOutputDisable(QStringLiteral("Form"), cancelled);
    if (cancelled)
        revert();
    else
        writeP0Fields({{QStringLiteral("FORM"), QString::number(index + 1)}});
}

void frmKivStudio::optCoupling_Click(int index)
{
    // 1.
    mCoupling = index;
    if (mBypassControls || !engineLive())
        return;
    // The coupling P0 holds; a refused or declined change goes back to it,
    // so later maximum-voltage checks use the coupling the controller has.
    auto revert = [this] {
        Bypass bypass(mBypassControls);
        optCoupling[p0Field(QStringLiteral("COUPL")).trimmed() == QLatin1String("DIRECT") ? 0 : 1]->setChecked(true);
    };
    // 2.
    if (CheckPhaseVoltages(QStringLiteral("Coupling")) != 0) {
        revert();
        return;
    }
    // 3.
    SelectProgram(QStringLiteral("P0"));
    if (!UpdateNow()) {
        // 4.
        ApplyFormCouplingToPanel();
        mStaging.setPending(StudioStaging::Coupling, GetSelectedCoupling() != p0Field(QStringLiteral("COUPL")).trimmed());
        if (mOwned.adjust)
            mOwned.adjust->RefreshControls(0, false, 0);
        return;
    }
    // 5.
    bool cancelled = false;
    ConfirmOutputDisable(QStringLiteral("Coupling"), cancelled);
    if (cancelled)
        revert();
    else
        writeP0Fields({{QStringLiteral("COUPL"), index == 0 ? QStringLiteral("DIRECT") : QStringLiteral("XFMR")}});
}

// Shows the effects of a staged form or coupling change on the panel, without any exchange. It
// mirrors what ConfirmOutputDisable does on the controller, where the impedance is switched off
// and set to 0.
void frmKivStudio::ApplyFormCouplingToPanel()
{
    // 1.
    const QString coupling = GetSelectedCoupling();
    // 2.
    if (engine().identity().mHasProgZo) {
        // Not guarded here, so clearing a ticked box runs ckb_Click, which stages the impedance
        // state.
        ckb[1]->setChecked(false);
        slider[2]->setValue(0);
        UpdateProgZoRange(coupling);
    }
    // 3.
    UpdateCurrentLimitRange(coupling);
    ShowPhaseRows();
    // The highest voltage of a waveform depends on form and coupling, so the library's figures are
    // worked out again.
    if (mOwned.library)
        mOwned.library->CalcMaxVrmsAll();
}

// Prepares the controller for a form or coupling change that is about to be written. On cancelled,
// the caller must write nothing and put back the old choice.
void frmKivStudio::ConfirmOutputDisable(const QString& what, bool& cancelled)
{
    cancelled = false;
    // 1.
    if (outputOn() && MsgBox(QStringLiteral("Changing the ") + what +
                                 QStringLiteral(" will disable the output. Are you sure you want to do this?"),
                             vbYesNo | vbQuestion, QStringLiteral("Disable Output")) != vbYes) {
        cancelled = true;
        return;
    }
    // 2. Nothing more goes out when the output did not go off, nor when
    // the controller did not take the impedance off (step 3).
    if (!switchOutputOff()) {
        cancelled = true;
        return;
    }
    // 3.
    if (engine().identity().mHasProgZo) {
        if (!writeSetup(QStringLiteral(":IMPED:STAT,0;:IMPED,0"))) {
            cancelled = true;
            return;
        }
        // In Immediate mode both impedance marks are simply cleared. Otherwise they are set
        // wherever the panel differs from the engine.
        const bool safe = !UpdateNow();
        mStaging.setPending(StudioStaging::ProgZoState, safe && ckb[1]->isChecked() != engineBox(1));
        mStaging.setPending(StudioStaging::ProgZoOhms, safe && number(engineText(5)) != number(num[4]->text()));
    }
    // 4.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- setup option fields

void frmKivStudio::num_KeyPress(int index, int keyAscii)
{
    if (index < 0 || index > 4)
        return;
    if (keyAscii == 13) {
        mForceCommit = true;
        // The force mark lets an unchanged text through the comparison in num_LostFocus.
        num_Change(index);
    } else if (keyAscii == 27) {
        // Putting back the last applied text raises textChanged, but num_LostFocus finds it equal
        // to the tag and sends nothing.
        num[size_t(index)]->setText(mNumTag[size_t(index)]);
    } else {
        mNumTyping = true;
    }
}

// A change marked as typing only uses up the mark. Other changes are treated as finished entries
// and handled at once.
void frmKivStudio::num_Change(int index)
{
    if (mNumTyping) {
        mNumTyping = false;
        return;
    }
    num_LostFocus(index);
}

// Checks and applies a field's text. mNumTag holds the last accepted text, which decides whether
// anything changed and is what a refused entry goes back to. Text set by the program under the
// guard also arrives here and only updates the tag, so leaving the field later does not send it.
void frmKivStudio::num_LostFocus(int index)
{
    if (index < 0 || index > 4)
        return;
    QLineEdit* field = num[size_t(index)];
    QString& tag = mNumTag[size_t(index)];
    // 1.
    mNumTyping = true;
    // 2. to 4.
    const SetupFieldEntry entry = SetupFieldValue(index, field->text());
    if (!entry.text) {
        // Text the program shows that is no number (an empty field) is kept.
        if (mBypassControls) {
            tag = field->text();
            mNumTyping = false;
            return;
        }
        MsgBox(entry.refusal, vbOKOnly | vbCritical, QStringLiteral("Data Entry Error"));
        field->setText(tag);
        mNumTyping = false;
        mForceCommit = false;
        return;
    }
    if (field->text() != *entry.text)
        field->setText(*entry.text);
    mNumTyping = false;
    // A value the field held to its range is said in the status bar once
    // whatever it starts has ended.
    SayNoteLast said{*this, entry.heldNote};
    // 5.
    if (field->text().trimmed() == tag && !mForceCommit)
        return;
    mForceCommit = false;
    // Comes before the guard is tested, so that values shown by the program become the new
    // comparison text.
    tag = field->text();
    // 6.
    if (mBypassControls)
        return;
    // 7.
    const double v = number(field->text());
    switch (index) {
    case 0:
    case 1:
    case 4: {
        // Applied through the paired slider's commit, which holds it to the
        // scale and to the controller's range and says so when it did.
        const int k = index == 0 ? 0 : index == 1 ? 1 : 2;
        double committed = v;
        slider_ValueCommitted(k, committed);
        break;
    }
    case 2: {
        double level = v;
        const ValueRange r = ControllerRange(*this, QStringLiteral("CURR:PROT:LEV"));
        // Only the upper end is applied here. The field is rewritten under the typing mark, so
        // num_LostFocus is not entered again and the tag has to be set by hand.
        if (level > r.high) {
            level = r.high;
            mNumTyping = true;
            field->setText(KivText::formatInvariant(level, u"0.000"));
            mNumTyping = false;
            tag = field->text();
            // Replaces any earlier note; it is shown when the method ends, after the write.
            said.note = HeldNote(QStringLiteral("Protection Level"), v, r, level);
        }
        SelectProgram(QStringLiteral("P0"));
        if (!UpdateNow())
            mStaging.setPending(StudioStaging::ProtLevel, number(p0Field(QStringLiteral("CURR:PROT:LEV"))) != level);
        else
            writeP0Fields({{QStringLiteral("CURR:PROT:LEV"), EngineFieldText(3, level)}});
        break;
    }
    case 3: {
        SelectProgram(QStringLiteral("P0"));
        // The program field counts in tenths of the unit shown: 1.5 in the field goes out as "15".
        // The comparison with P0 uses the same scaled number.
        const QString tenths = KivText::formatInvariant(v * 10.0, u"0");
        if (!UpdateNow())
            mStaging.setPending(StudioStaging::ProtTimeout,
                                number(p0Field(QStringLiteral("CURR:PROT:TOUT"))) != number(tenths));
        else
            writeP0Fields({{QStringLiteral("CURR:PROT:TOUT"), tenths}});
        break;
    }
    default:
        break;
    }
}

// Follows the pointer while the slider moves: the number field shows the value, but nothing is
// staged or sent until slider_ValueCommitted.
void frmKivStudio::slider_PointerValueChanged(int index, double value)
{
    if (mBypassControls || index < 0 || index > 2)
        return;
    Bypass bypass(mBypassControls);
    const int field = index == 0 ? 0 : index == 1 ? 1 : 4;
    num[size_t(field)]->setText(KivText::generalText(value));
    // Under the guard, selecting the custom option changes only the button; optFreq_Click returns
    // at once.
    if (index == 0)
        optFreq[3]->setChecked(true);
}

// Takes a final value from a slider or, through num_LostFocus, from its number field. The value is
// held to the range and handed back through the reference, then staged or written.
void frmKivStudio::slider_ValueCommitted(int index, double& value)
{
    // 1.
    if (mBypassControls || index < 0 || index > 2)
        return;
    // 2. Held to the scale and to the range the controller takes.
    static const char* const keys[3] = {"FREQ", "CURR:LIM", "ProgZo Value"};
    static const char* const names[3] = {"Frequency", "Current Limit", "Output Impedance"};
    MarkerSlider* sl = slider[size_t(index)];
    ValueRange r = ControllerRange(*this, QString::fromLatin1(keys[index]));
    // If scale and controller range do not overlap, the scale alone is used. Otherwise the overlap
    // taken next would have its low end above its high end, which std::clamp does not allow.
    if (r.low > sl->maximum() || r.high < sl->minimum())
        r = ValueRange{sl->minimum(), sl->maximum()};
    r = ValueRange{std::max(r.low, sl->minimum()), std::min(r.high, sl->maximum())};
    const double asked = value;
    // With a scale of 45 to 500 and a controller range of 15 to 400, the overlap is 45 to 400. A
    // value of 450 becomes 400, and the note says so.
    value = std::clamp(value, r.low, r.high);
    sl->showValue(value);
    SayNoteLast said{*this, value != asked ? HeldNote(QString::fromLatin1(names[index]), asked, r, value) : QString()};
    const QString text = KivText::generalText(value);
    switch (index) {
    case 0: {
        // 3.
        {
            Bypass bypass(mBypassControls);
            // Must be filled in first, since optFreq_Click(3) reads the frequency from this field.
            num[0]->setText(text);
        }
        // The custom option: selecting it runs the choice once.
        if (!optFreq[3]->isChecked())
            optFreq[3]->setChecked(true);
        else
            optFreq_Click(3);
        break;
    }
    case 1: {
        // 4. The field shows the value that goes out: the one the scale allows.
        {
            Bypass bypass(mBypassControls);
            num[1]->setText(text);
        }
        SelectProgram(QStringLiteral("P0"));
        if (!UpdateNow())
            mStaging.setPending(StudioStaging::CurrLimit, number(p0Field(QStringLiteral("CURR:LIM"))) != value);
        else
            writeP0Fields({{QStringLiteral("CURR:LIM"), EngineFieldText(1, value)}});
        break;
    }
    case 2: {
        // 5.
        {
            Bypass bypass(mBypassControls);
            num[4]->setText(text);
        }
        if (!UpdateNow()) {
            mStaging.setPending(StudioStaging::ProgZoOhms, number(engineText(5)) != number(num[4]->text()));
            break;
        }
        bool cancelled = false;
        ApplyOutputImpedance(cancelled);
        if (cancelled) {
            Bypass bypass(mBypassControls);
            // The field and the slider both go back to the engine's impedance, under the guard so
            // that this starts no new commit.
            num[4]->setText(engineText(5));
            slider[2]->setValue(number(engineText(5)));
        }
        break;
    }
    default:
        break;
    }
}

// Box 0 is the protection state and box 1 the output impedance state. A protection write that
// fails needs no undo here, because writeSetup refreshes the panel itself.
void frmKivStudio::ckb_Click(int index)
{
    // 1.
    if (mBypassControls || index < 0 || index > 1)
        return;
    if (index == 0) {
        // 2.
        if (!UpdateNow())
            mStaging.setPending(StudioStaging::ProtState, ckb[0]->isChecked() != engineBox(3));
        else
            writeSetup(QStringLiteral(":IPROT:STAT,") + (ckb[0]->isChecked() ? QStringLiteral("1") : QStringLiteral("0")));
        return;
    }
    // 3.
    if (!UpdateNow()) {
        mStaging.setPending(StudioStaging::ProgZoState, ckb[1]->isChecked() != engineBox(1));
        return;
    }
    bool cancelled = false;
    ApplyOutputImpedance(cancelled);
    if (cancelled) {
        Bypass bypass(mBypassControls);
        ckb[1]->setChecked(engineBox(1));
    }
}

// Writes the impedance value and state together, after switching the output off where that is
// needed. Both the slider commit and the check box end here, and on cancelled each puts back its
// own control.
void frmKivStudio::ApplyOutputImpedance(bool& cancelled)
{
    cancelled = false;
    if (!mFrmKiv)
        return;
    // 1. Outside the KIV-5/KIV-7 family an impedance change needs the output off.
    if (!engine().capabilities().smallFamily) {
        if (outputOn() &&
            MsgBox(QStringLiteral("Changing the Output Impedance will disable the output. Are you sure you want to do this?"),
                   vbYesNo | vbQuestion, QStringLiteral("Disable Output")) != vbYes) {
            cancelled = true;
            return;
        }
        if (!switchOutputOff()) {
            cancelled = true;
            return;
        }
    }
    // 2. and 3. The value goes ahead of the state.
    const QString value = num[4]->text();
    QString set;
    // With the impedance off in the engine, the box ticked and 0.5 in the field, the string is
    // ":IMPED,0.5;:IMPED:STAT,1;:IMPED,0.5". If it is on already, the leading value is left out.
    if (!engineBox(1))
        set = QStringLiteral(":IMPED,") + value + QLatin1Char(';');
    set += QStringLiteral(":IMPED:STAT,") + (ckb[1]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    set += QStringLiteral(";:IMPED,") + value;
    cancelled = !writeSetup(set);
}

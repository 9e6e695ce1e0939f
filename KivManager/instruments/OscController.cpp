/*
 * Drives the KIV oscillator from its window: connection, a table of volts, waveform and phase for
 * three phases, a frequency field, two relay boxes and rows of status panels. User actions open an
 * action scope and send commands through wr and rd, so a timeout in one exchange lets the later
 * ones of that action be skipped. After a change the settings are asked for again with the program
 * query, and the answer goes into the cells and fields the window shows. Two bypass flags keep
 * values that come from the controller from being sent back to it. Form_Load has to run before a
 * connection, since it hands the session to mKiv.
 */
#include "OscController.h"

#include "AppSettings.h"
#include "DialogService.h"
#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "VisaErrors.h"
#include "VisaSessionFactory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QRegularExpression>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSection = QStringLiteral("Preferences");
const QString kBoardKey = QStringLiteral("KIV Oscillator Board Number");
const QString kAddressKey = QStringLiteral("KIV Oscillator Primary Address");
const QString kCalDueKey = QStringLiteral("KIV Oscillator Cal Due");
const QString kSerialKey = QStringLiteral("KIV Oscillator Serial Number");
const QString kCaption = QStringLiteral("KIV Oscillator");
const QString kFreqFormat = QStringLiteral("0.00");

// Indexed by table column. Column 0 holds the row letters and has no command key; the others take
// a row number as suffix, so row 2 of column 1 is VOLT2.
const char* const kPrefix[] = {"", "VOLT", "WAVEFORM", "PHAS"};

// The editable cells only: row 0 holds the headers and column 0 the phase letters.
bool insideTable(int row, int col)
{
    return row >= 1 && row <= 3 && col >= 1 && col <= 3;
}

// A stored calibration date: the locale's short form (two-digit years read
// as this century), or ISO.
std::optional<QDate> storedDate(const QString& text)
{
    const QLocale locale;
    QDate d = locale.toDate(text, QLocale::ShortFormat);
    // Qt places a two-digit year in the 1900s, so 31 arrives as 1931 and becomes 2031. A locale
    // whose short form writes four digits is left alone, as its early years are meant literally.
    if (d.isValid() && d.year() < 1950 && !locale.dateFormat(QLocale::ShortFormat).contains(QLatin1String("yyyy")))
        d = d.addYears(100);
    if (!d.isValid())
        d = QDate::fromString(text.trimmed(), Qt::ISODate);
    // Without a date the caller keeps the one it already has.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace

// The order here is the order of the panels. Keys are looked up by literal text elsewhere, and the
// results for PROT, COUPL, FORM and the keys in EnableControls are dereferenced directly, so a key
// renamed here must be renamed there too.
const std::vector<OscController::PanelDesign>& OscController::statusDesigns()
{
    static const std::vector<PanelDesign> designs = {
        {"ERR", "", "Error", 420},
        {"PON", "", "Power On Event", 420},
        {"SHUTDOWN", "", "Power Source Shutdown", 420},
        {"URQ", "", "User Request (\"Local\" key pressed)", 420},
        {"PROT", "", "Current/Voltage Protect", 420},
        {"COUPL", "DIRECT", "Coupling", 1000},
        {"FORM", "FORM 3", "Output Form", 1000},
        {"OUTPUT", "OUTPUT", "Ouput Enable", 1300},
        {"BUSY", "BUSY", "KIV Busy", 0},
    };
    return designs;
}

// The texts are placeholders until a connection succeeds; connectProcedure then writes the
// resource name, serial number and due date over them, finding the panels by these keys.
const std::vector<OscController::PanelDesign>& OscController::status1Designs()
{
    static const std::vector<PanelDesign> designs = {
        {"GPIB", "GPIB0::10", "GPIB Address", 1400},
        {"SN", "SERIAL NUMBER", "Serial Number", 1900},
        {"DATE", "CAL DUE DATE", "Calibration Due Date", 0},
    };
    return designs;
}

OscController::OscController(QObject* parent) : QObject(parent)
{
    // Defaults for the program; both callables are checked before use, so either may be empty.
    mLookup = [](const QString& name) { return VisaSessionFactory::global().transportFor(name); };
    // User input stays queued while pending events run, so a click cannot start another action in
    // the middle of the current one.
    mPump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    const auto make = [](const std::vector<PanelDesign>& designs, std::vector<Panel>& into) {
        for (const PanelDesign& d : designs) {
            Panel p;
            p.key = QString::fromLatin1(d.key);
            p.text = QString::fromLatin1(d.text);
            p.toolTip = QString::fromUtf8(d.toolTip);
            into.push_back(p);
        }
    };
    // The panels must exist before the signal handlers below can run, because those look them up
    // by key.
    make(statusDesigns(), mPanels);
    make(status1Designs(), mPanels1);
    kivVISA.setRsrcName(QStringLiteral("GPIB0::2::INSTR"));

    // Remembered for errorText, which quotes the last command in its report.
    connect(&mKiv, &clsKiv::SentString, this, [this](const QString& text) { mLastSentText = text; });
    connect(&mKiv, &clsKiv::ShutDown, this, [this](int) { lightPanel(QStringLiteral("SHUTDOWN"), QStringLiteral("SHUTDOWN")); });
    connect(&mKiv, &clsKiv::UserRequest, this, [this](int) { lightPanel(QStringLiteral("URQ"), QStringLiteral("USER")); });
    connect(&mKiv, &clsKiv::PowerOn, this, [this](int) { lightPanel(QStringLiteral("PON"), QStringLiteral("POWER")); });
    // The tool tip is more than display: staStatus_PanelClick reads it to choose between clearing
    // the current and the voltage protection. It is therefore set before the panel is lit.
    connect(&mKiv, &clsKiv::CurrentProtect, this, [this](int) {
        findPanel(QStringLiteral("PROT"))->toolTip = QStringLiteral("Current Protect");
        lightPanel(QStringLiteral("PROT"), QStringLiteral("PROTECT"));
    });
    connect(&mKiv, &clsKiv::VoltageProtect, this, [this](int) {
        findPanel(QStringLiteral("PROT"))->toolTip = QStringLiteral("Voltage Protect");
        lightPanel(QStringLiteral("PROT"), QStringLiteral("PROTECT"));
    });
}

OscController::~OscController()
{
    kivVISA.Close();
}

// ---------------------------------------------------------------- panels

namespace {

// One search for the const and non-const callers: the pointer takes its constness from the
// container. It points into the vector, so adding panels later would invalidate pointers still
// held.
template <class Panels>
auto* panelOf(Panels& panels, const QString& key)
{
    for (auto& p : panels)
        if (p.key == key)
            return &p;
    // Both returns must have the same type for auto* to be deduced, hence the cast. The front()
    // call inside decltype is not evaluated, so an empty vector is fine.
    return static_cast<decltype(&panels.front())>(nullptr);
}

} // namespace

OscController::Panel* OscController::findPanel(const QString& key)
{
    return panelOf(mPanels, key);
}

OscController::Panel* OscController::findPanel1(const QString& key)
{
    return panelOf(mPanels1, key);
}

// Searches the status row first, then the second row; null when neither has the key.
const OscController::Panel* OscController::panel(const QString& key) const
{
    const Panel* p = panelOf(mPanels, key);
    return p ? p : panelOf(mPanels1, key);
}

// Puts the panel out but leaves its text and tool tip. An unknown key is ignored, and the second
// row of panels is not searched.
void OscController::ResetPanel(const QString& key)
{
    if (Panel* p = findPanel(key)) {
        p->picture.clear();
        p->raised = false;
        p->enabled = false;
        refresh();
    }
}

// Also enables the panel; for ERR that is what lets a click open the message.
void OscController::lightPanel(const QString& key, const QString& picture)
{
    if (Panel* p = findPanel(key)) {
        p->picture = picture;
        p->raised = true;
        p->enabled = true;
        refresh();
    }
}

void OscController::setPicture(const QString& key, const QString& picture)
{
    if (Panel* p = findPanel(key)) {
        p->picture = picture;
        refresh();
    }
}

// Going busy puts out the ERR panel of an earlier action; going idle leaves it, so an error logged
// during the action stays visible. The state is a flag and not a count: an inner action that
// finishes sets it to idle for the outer one too.
void OscController::SetBusy(bool busy)
{
    if (busy)
        ResetPanel(QStringLiteral("ERR"));
    setPicture(QStringLiteral("BUSY"), busy ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (mBusy != busy) {
        mBusy = busy;
        emit busyChanged(busy);
    }
    refresh();
    // Runs after the state is set, so the window can paint it before the next exchange blocks.
    if (mPump)
        mPump();
}

// The text is stored before the panel lights and the signal goes out, because a click on ERR shows
// the stored text.
void OscController::LogError(const QString& message)
{
    mErrorText = message;
    lightPanel(QStringLiteral("ERR"), QStringLiteral("ERROR"));
    emit Error(message);
}

QString OscController::errorText(const QString& first, const KivError& e) const
{
    return first + kCrLf + QStringLiteral("Last command = \"") + mLastSentText + QStringLiteral("\"") + kCrLf +
           e.description();
}

void OscController::ClearError()
{
    mErrorText.clear();
    if (Panel* p = findPanel(QStringLiteral("ERR"))) {
        p->raised = false;
        p->picture = QStringLiteral("OFF");
        p->enabled = false;
    }
    refresh();
}

void OscController::EnableSetup(bool enabled)
{
    mSetupEnabled = enabled;
    refresh();
}

// Only the event panels follow the switch; COUPL, FORM, OUTPUT and BUSY keep their state.
void OscController::EnableControls(bool enabled)
{
    mControlsEnabled = enabled;
    for (const char* key : {"SHUTDOWN", "URQ", "PON", "PROT", "ERR"})
        findPanel(QString::fromLatin1(key))->enabled = enabled;
    refresh();
}

// ---------------------------------------------------------------- exchanges

void OscController::wr(const QString& command)
{
    // Throws KivError when the exchange fails, or SkipRest when it is skipped because an earlier
    // one of the action timed out. Callers need to handle both.
    mExchanges.run([&] { mKiv.Wr(command); });
}

QString OscController::rd()
{
    return mExchanges.run([&] { return mKiv.Rd(); });
}

// Runs one part of an action and tells whether it went through. A KivError is logged and ends
// here, so the caller can carry on with its next step; a skipped exchange is silent, as the
// failure that caused it has its own report.
bool OscController::step(const QString& firstLine, const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const KivError& e) {
        LogError(errorText(firstLine, e));
    } catch (const SkipRest&) {
    }
    return false;
}

// ---------------------------------------------------------------- window life

void OscController::Form_Load()
{
    for (const char* key : {"ERR", "PON", "SHUTDOWN", "URQ", "PROT"})
        ResetPanel(QString::fromLatin1(key));
    bool ok = false;
    // A stored text that is no whole number falls back to the default, board 0 and address 3.
    const int b = GetSetting(kSection, kBoardKey, QStringLiteral("0")).trimmed().toInt(&ok);
    board = ok ? b : 0;
    const int a = GetSetting(kSection, kAddressKey, QStringLiteral("3")).trimmed().toInt(&ok);
    address = ok ? a : 3;
    if (const std::optional<QDate> d = storedDate(GetSetting(kSection, kCalDueKey)))
        calDue = *d;
    serialNumber = GetSetting(kSection, kSerialKey, serialNumber);

    static const char* const kHeaders[] = {"Phase", "Volts", "Waveform", "Degrees"};
    for (int c = 0; c < 4; ++c)
        mCells[0][size_t(c)] = QString::fromLatin1(kHeaders[c]);
    // Rows 1 to 3 get the letters A to C: r = 1 adds 0 to 'A'.
    for (int r = 1; r <= 3; ++r)
        mCells[size_t(r)][0] = QString(QChar(u'A' + (r - 1)));
    // Volts and waveform start linked, so one entry sets all three phases.
    LinkColumn(3, 1, true);
    LinkColumn(3, 2, true);
    EnableControls(false);
    // mKiv gets a pointer to this object's session; connectProcedure opens the resource and
    // exchanges through mKiv.
    mKiv.Init(&kivVISA);
    refresh();
}

void OscController::SaveSettings() const
{
    SaveSetting(kSection, kBoardKey, QString::number(board));
    SaveSetting(kSection, kAddressKey, QString::number(address));
    // Written in the form storedDate tries first. In a locale with two-digit years this reads back
    // correctly for 2000 to 2049.
    SaveSetting(kSection, kCalDueKey, QLocale().toString(calDue, QLocale::ShortFormat));
    SaveSetting(kSection, kSerialKey, serialNumber);
}

void OscController::Unload()
{
    // Disconnecting comes first because it may still have to switch the output off over the open
    // session.
    if (mConnected)
        Disconnect();
    SaveSettings();
}

// ---------------------------------------------------------------- connection

void OscController::Connect()
{
    // Does nothing on an open connection, whereas the button below runs the procedure again in any
    // case.
    if (!mConnected)
        connectProcedure();
}

void OscController::cmdConnect_Click()
{
    connectProcedure();
}

// Opens the resource, checks the identification, then loads the settings. ConnectState goes to 4
// at the start, 3 on success and 1 on failure. A failure reaches the window through the Error
// signal directly, without lighting the ERR panel.
void OscController::connectProcedure()
{
    Action action(mExchanges);
    EnableSetup(false);
    emit ConnectState(4);
    // Board 0 and address 3 give "GPIB0::3".
    const QString name = QStringLiteral("GPIB%1::%2").arg(board).arg(address);
    QString text;
    bool complete = false;   // the text is the whole report already
    try {
        mKiv.rsrcName(name);
        // The transport has to be in place before OpenRsrc uses the session.
        kivVISA.setTransport(mLookup ? mLookup(name) : nullptr);
        mKiv.OpenRsrc();
    } catch (const KivError& e) {
        text = QStringLiteral("Error Opening KIV Oscillator Connection.") + kCrLf +
               QStringLiteral("Make sure you specify a valid GPIB address.") + kCrLf + e.description();
        complete = true;
    }
    if (!complete) {
        SetBusy(true);
        try {
            wr(QStringLiteral("*CLS;*IDN?"));
            const QString reply = rd();
            // A device that answers without this mark is refused, and the session is closed
            // further down.
            if (!reply.contains(QLatin1String("HLXC"), Qt::CaseInsensitive)) {
                text = QStringLiteral("This device is not a KIV:") + kCrLf + reply;
                complete = true;
            } else {
                mIdn = reply;
                mCaption = mIdn;
                EnableControls(true);
                mSetupShown = false;
                findPanel1(QStringLiteral("GPIB"))->text = kivVISA.RsrcName();
                findPanel1(QStringLiteral("SN"))->text = QStringLiteral("SN: ") + serialNumber;
                findPanel1(QStringLiteral("DATE"))->text =
                    QStringLiteral("CAL DUE: ") + QLocale().toString(calDue, QLocale::ShortFormat);
                mConnected = true;
                refresh();
                // Handles its own failures, so a failed settings query is logged but leaves the
                // connection standing.
                querySettings();
                // The query may have ticked a box to match an output that was on. Its bypass has
                // ended, so unticking here sends OUTP 0: a connection ends with that output off. A
                // box already off sends nothing.
                setBox(0, false);
                setBox(1, false);
                SetBusy(false);
                emit ConnectState(3);
                return;
            }
        } catch (const KivError& e) {
            text = e.description();
        } catch (const SkipRest&) {
        }
    }
    // Here text holds just the error's description, or nothing after a skipped exchange.
    if (!complete)
        text = QStringLiteral("Error initializing KIV.") + kCrLf + QStringLiteral("Last command = \"") + mLastSentText +
               QStringLiteral("\"") + kCrLf + text;
    // Nothing is left open that the window does not use.
    kivVISA.Close();
    SetBusy(false);
    EnableSetup(true);
    emit ConnectState(1);
    emit Error(text);
}

// Ends in ConnectState 1 even when nothing was connected; state 2 and the exchanges occur only for
// a live connection.
void OscController::Disconnect()
{
    if (mConnected) {
        Action action(mExchanges);
        emit ConnectState(2);
        // Must precede Close: unticking a box sends commands over the session.
        setBox(0, false);
        setBox(1, false);
        kivVISA.Close();
        EnableSetup(true);
        EnableControls(false);
        mSetupShown = true;
        mCaption = kCaption;
    }
    mConnected = false;
    refresh();
    emit ConnectState(1);
}

// ---------------------------------------------------------------- program 0

QString OscController::tableKey(int row, int col) const
{
    // A linked column is addressed without a row number, which sets all phases: VOLT when linked,
    // VOLT2 for row 2 when not. Column 3 is numbered in every case.
    const QString prefix = QString::fromLatin1(kPrefix[col]);
    return col < 3 && mLinked[size_t(col)] ? prefix : prefix + QString::number(row);
}

// Turns typed text into the form a command takes, or nullopt. Whole numbers allow an optional plus
// and one to nine digits, so "+007" becomes "7". Other numbers pass as typed, trimmed, if they
// read in invariant form; otherwise the user's locale is tried and the value is written anew.
std::optional<QString> OscController::numberText(const QString& text, bool whole)
{
    const QString t = text.trimmed();
    if (whole) {
        static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{1,9}$"));
        if (!digits.match(t).hasMatch())
            return std::nullopt;
        return QString::number(t.toLongLong());
    }
    if (KivText::parseInvariant(t))
        return t;
    if (const std::optional<double> v = KivText::parseLocale(t, QLocale(), false))
        return KivText::generalText(*v);
    return std::nullopt;
}

// Display only: nothing is sent. Positions outside the 4 by 4 grid are ignored.
void OscController::showCell(int row, int col, const QString& text)
{
    if (row >= 0 && row <= 3 && col >= 0 && col <= 3) {
        mCells[size_t(row)][size_t(col)] = text;
        refresh();
    }
}

void OscController::cmdQuery_Click()
{
    querySettings();
}

// Reads program 0 and the output state into cells, frequency, panels and relay boxes. Failures are
// logged here and do not reach the caller.
void OscController::querySettings()
{
    Action action(mExchanges);
    SetBusy(true);
    try {
        wr(QStringLiteral("*GTL;:STAT:OPER:ENAB 4096;*ESE 192"));
        wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
        const QString reply = rd();
        for (int c = 1; c <= 3; ++c)
            for (int r = 1; r <= 3; ++r) {
                QString value;
                // The reply is a list of keys and values, looked up as VOLT1 to PHAS3. A key
                // without a value shows as 0.
                GetListValue(reply, QString::fromLatin1(kPrefix[c]) + QString::number(r), value);
                mCells[size_t(r)][size_t(c)] = value.isEmpty() ? QStringLiteral("0") : value;
            }
        refresh();
        // While set, frequencyWriteBack returns at once, so a window reacting to the new text does
        // not send it back.
        mBypassUpdate = true;
        QString freq;
        GetListValue(reply, QStringLiteral("FREQ"), freq);
        mFreqText = FormatInvariant(ToLocaleDecimal(freq), kFreqFormat);
        // The value frequencyEscape returns to.
        mFreqShown = mFreqText;
        QString value;
        GetListValue(reply, QStringLiteral("COUPL"), value);
        findPanel(QStringLiteral("COUPL"))->text = value;
        GetListValue(reply, QStringLiteral("FORM"), value);
        findPanel(QStringLiteral("FORM"))->text = QStringLiteral("FORM ") + value;
        const QString coupling = findPanel(QStringLiteral("COUPL"))->text;
        refresh();
        // The boxes now mirror what the controller reports; without the flag setBox would switch
        // the relays.
        mBypassRelay = true;
        wr(QStringLiteral(":OUTP?"));
        if (KivText::leadingNumber(rd()) == 1.0) {
            setPicture(QStringLiteral("OUTPUT"), QStringLiteral("ON"));
            // With the output on exactly one box is ticked: box 0 for DIRECT, box 1 for other
            // couplings. With the output off, neither is.
            const bool direct = coupling == QLatin1String("DIRECT");
            setBox(0, direct);
            setBox(1, !direct);
        } else {
            setBox(0, false);
            setBox(1, false);
            setPicture(QStringLiteral("OUTPUT"), QStringLiteral("OFF"));
        }
    } catch (const KivError& e) {
        LogError(errorText(QStringLiteral("Query settings failed."), e));
    } catch (const SkipRest&) {
    }
    // Cleared outside the try block, so a failed query cannot leave the fields or relays blocked.
    mBypassUpdate = false;
    mBypassRelay = false;
    SetBusy(false);
}

// Returns false for a cell outside the table or a text that is no number, with nothing changed.
// True means the entry was accepted, not that the controller took it: failed exchanges are only
// logged. Just index 3 sends the value; other indexes only fill the cell.
bool OscController::UpdateTableField(int index, int row, int col, const QString& value)
{
    if (!insideTable(row, col))
        return false;
    const std::optional<QString> number = numberText(value, col == 2);
    if (!number)
        return false;
    Action action(mExchanges);
    SetBusy(true);
    mCells[size_t(row)][size_t(col)] = *number;
    refresh();
    if (mPump)
        mPump();
    if (index == 3) {
        const QString failed = QStringLiteral("Command Failed.");
        // With column 1 linked, 120 goes out as ":SOUR:VOLT 120" and VOLT1 to VOLT3 are read back.
        // Unlinked, row 2 sends ":SOUR:VOLT2 120" and only that cell is renewed.
        const QString key = tableKey(row, col);
        const bool linkedColumn = col < 3 && mLinked[size_t(col)];
        step(failed, [&] { wr(QStringLiteral(":SOUR:") + key + QLatin1Char(' ') + *number); });
        step(failed, [&] { wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?")); });
        // A read-back that fails leaves the cells empty: they show nothing
        // the controller did not confirm.
        for (int r = 1; r <= 3; ++r)
            if (linkedColumn || r == row)
                mCells[size_t(r)][size_t(col)].clear();
        step(failed, [&] {
            const QString reply = rd();
            for (int r = 1; r <= 3; ++r) {
                if (!linkedColumn && r != row)
                    continue;
                QString v;
                // The linked key has no row number yet; the unlinked one already carries it.
                GetListValue(reply, linkedColumn ? key + QString::number(r) : key, v);
                mCells[size_t(r)][size_t(col)] = v;
            }
        });
        refresh();
    }
    SetBusy(false);
    return true;
}

// Changes how later entries are addressed; values already in the column stay as they are and
// nothing is sent.
void OscController::LinkColumn(int, int col, bool link)
{
    if (col < 0 || col > 3)
        return;
    mLinked[size_t(col)] = link;
    refresh();
}

void OscController::toggleLink(int col)
{
    // Phase has no link, since tableKey numbers that column regardless.
    if (col == 1 || col == 2)
        LinkColumn(3, col, !mLinked[size_t(col)]);
}

// ---------------------------------------------------------------- frequency

bool OscController::frequencyEnter(const QString& text)
{
    // Enter sends the value even if it is unchanged; leaving the field or setting its text can
    // skip the exchange.
    return frequencyWriteBack(text, true);
}

bool OscController::frequencyLeft(const QString& text)
{
    return frequencyWriteBack(text, false);
}

bool OscController::setFrequencyText(const QString& text)
{
    return frequencyWriteBack(text, false);
}

void OscController::frequencyEscape()
{
    mFreqText = mFreqShown;
    refresh();
}

// Sends the frequency and shows what the controller reports back. False means the text was no
// number and the field went back to the last value shown; true covers failed exchanges and the
// bypassed case as well.
bool OscController::frequencyWriteBack(const QString& text, bool always)
{
    if (mBypassUpdate)
        return true;
    const std::optional<QString> number = numberText(text, false);
    std::optional<float> value;
    if (number)
        value = KivText::parseInvariantSingle(*number);
    if (!value) {
        mFreqText = mFreqShown;
        refresh();
        return false;
    }
    Action action(mExchanges);
    SetBusy(true);
    // Rounded to two decimals before comparing and sending, so "60" and "59.999" both become
    // "60.00".
    mFreqText = FormatInvariant(double(*value), kFreqFormat);
    refresh();
    // Skips only if the value equals both the last one sent and the last one read back. If 60.00
    // was sent but 59.90 came back, entering 60.00 again is sent again.
    if (!always && mFreqText == mFreqTag && mFreqText == mFreqShown) {
        SetBusy(false);
        return true;
    }
    mFreqTag = mFreqText;
    const QString failed = QStringLiteral("Command Failed.");
    QString readBack;
    step(failed, [&] { wr(QStringLiteral(":SOUR:FREQ ") + mFreqText); });
    step(failed, [&] { wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?")); });
    step(failed, [&] { GetListValue(rd(), QStringLiteral("FREQ"), readBack); });
    mBypassUpdate = true;
    // The field takes the value read back, which may differ from the one typed.
    mFreqText = FormatInvariant(KivText::leadingNumber(readBack), kFreqFormat);
    mFreqShown = mFreqText;
    mBypassUpdate = false;
    SetBusy(false);
    return true;
}

// ---------------------------------------------------------------- relays and panels

void OscController::setRelayBox(int index, bool on)
{
    if (index == 0 || index == 1)
        setBox(index, on);
}

// Setting a box to the state it has does nothing. A real change switches the relays unless
// mBypassRelay is set.
void OscController::setBox(int index, bool on)
{
    if (mBoxes[size_t(index)] == on)
        return;
    mBoxes[size_t(index)] = on;
    refresh();
    if (!mBypassRelay)
        relayChanged(index);
}

// Switches the output off, sets the coupling, then switches it on again if a box is ticked, so the
// coupling changes with the output off. Ticking box 1 while box 0 is on sends OUTP 0, COUPL XFMR,
// OUTP 1; unticking box 1 stops after the coupling.
void OscController::relayChanged(int index)
{
    Action action(mExchanges);
    // Lets the other box be unticked below without starting a second relay change.
    mBypassRelay = true;
    SetBusy(true);
    try {
        wr(QStringLiteral("OUTP 0"));
        setPicture(QStringLiteral("OUTPUT"), QStringLiteral("OFF"));
        QString coupling;
        if (index == 1) {
            setBox(0, false);
            coupling = QStringLiteral("XFMR");
        } else {
            setBox(1, false);
            coupling = QStringLiteral("DIRECT");
        }
        wr(QStringLiteral(":SOUR:COUPL ") + coupling);
        findPanel(QStringLiteral("COUPL"))->text = coupling;
        refresh();
        // Both boxes are off when the user has just unticked one; the output then stays off.
        if (mBoxes[0] || mBoxes[1]) {
            wr(QStringLiteral("OUTP 1"));
            setPicture(QStringLiteral("OUTPUT"), QStringLiteral("ON"));
        }
    } catch (const KivError& e) {
        LogError(errorText(QStringLiteral("Error Setting KIV AUX/AM Relay."), e));
    } catch (const SkipRest&) {
    }
    mBypassRelay = false;
    SetBusy(false);
}

// Acknowledges a panel: ERR shows its message, SHUTDOWN switches the output off, PROT clears the
// protection that tripped. The clicked panel is then put out, whether or not its command
// succeeded.
void OscController::staStatus_PanelClick(const QString& key)
{
    Panel* p = findPanel(key);
    if (!p)
        return;
    Action action(mExchanges);
    if (key == QLatin1String("ERR") && p->enabled) {
        p->raised = false;
        refresh();
        // Shown before the text is cleared further down.
        MsgBox(mErrorText, vbCritical, QStringLiteral("Error"));
    }
    const QString failed = QStringLiteral("Clear event failed");
    bool failedStep = false;
    if (key == QLatin1String("SHUTDOWN")) {
        SetBusy(true);
        failedStep = !step(failed, [&] { wr(QStringLiteral(":OUTP 0")); });
    }
    if (key == QLatin1String("PROT")) {
        SetBusy(true);
        // The tool tip set by the protection event tells which of the two tripped. The neutral
        // text is put back afterwards, even if the clear failed.
        const bool current = p->toolTip.contains(QLatin1String("Current"), Qt::CaseInsensitive);
        failedStep = !step(failed, [&] { wr(current ? QStringLiteral(":SOUR:IPROT:CLE") : QStringLiteral(":SOUR:VPROT:CLE")); });
        p->toolTip = QStringLiteral("Current/Voltage Protect");
    }
    // A clear that failed keeps its report for the ERR panel.
    if (!failedStep)
        mErrorText.clear();
    ResetPanel(key);
    SetBusy(false);
}

// ---------------------------------------------------------------- report texts

QString OscController::GetConfigShort() const
{
    // Built from stored values without an exchange, so it also works after disconnecting; mIdn
    // then still holds the last identification.
    return QStringLiteral("IDN:") + mIdn + kCrLf + QStringLiteral("Interface: ") + kivVISA.RsrcName() +
           QStringLiteral("\tSN: ") + serialNumber + QStringLiteral("\tCalibration Due: ") +
           QLocale().toString(calDue, QLocale::ShortFormat) + kCrLf;
}

QString OscController::GetConfigDetail() const
{
    // Box 0 is the AUX relay, box 1 the AM relay.
    const auto state = [this](int box) { return mBoxes[size_t(box)] ? QStringLiteral("On") : QStringLiteral("Off"); };
    QString text = QStringLiteral("AUX Relay: ") + state(0) + QStringLiteral("\tAM Relay: ") + state(1) +
                   QStringLiteral("\tFreq: ") + mFreqText + kCrLf;
    // One line per quantity with the phases separated by tabs, such as "Volts A: 120", taken from
    // the cells as shown and not read anew.
    for (int c = 1; c <= 3; ++c) {
        for (int r = 1; r <= 3; ++r)
            text += mCells[0][size_t(c)] + QLatin1Char(' ') + QChar(u'A' + (r - 1)) + QStringLiteral(": ") +
                    mCells[size_t(r)][size_t(c)] + QLatin1Char('\t');
        text += kCrLf;
    }
    return text;
}

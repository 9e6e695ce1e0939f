/*
 * Drives a three-bank load fixture through a digital I/O board: a control setter stores its value,
 * its handler works out a port image, and WritePort sends that image to the relays. For the
 * resistor banks SelectResistorBanks derives check boxes, readouts and enabled controls from the
 * port image, so handlers change the image first and call it afterwards. mLoadForm decides whether
 * the banks work singly, as one line or as a pair. Ports 0 to 5 switch relays, while a timed poll
 * reads status from ports 6 and 7. Views follow through changed(), also raised before each wait.
 */
#include "LoadPanel.h"

#include "DialogService.h"
#include "KivError.h"
#include "NumberText.h"

#include <QLocale>
#include <exception>

namespace {

const QString kOpen = QStringLiteral("OPEN");
const QString kShort = QStringLiteral("SHORT");
const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");

// Port 3 bits.
constexpr int kSinglePhaseContactor = 1;
constexpr int kThreePhaseContactor = 2;
constexpr int kLeakage = 4;
constexpr int kSenseSource = 16;
constexpr int kLoadPower = 32;
constexpr int kDcOffset = 64;
constexpr int kIsolation = 128;
// Set selects the 500 ohm Low range, clear the 2000 ohm High range. It shares its port with the
// seven resistor bits, so code that changes those has to mask with kRangeLow to keep the range.
constexpr int kRangeLow = 128;  // bit 7 of ports 0 to 2

// Numbers on screen: the locale's decimal sign.
QString fixed3(double value)
{
    return KivText::formatLocale(value, u"0.000");
}

std::optional<double> number(const QString& text)
{
    return KivText::parseLocale(text);
}

QString plainNumber(float value)
{
    return KivText::singleText(value).replace(QLatin1Char('.'), KivText::localeDecimalSign());
}

QString plainNumber(double value)
{
    return KivText::generalText(value, 15, KivText::localeDecimalSign().at(0));
}

QString description(const std::exception& e)
{
    if (const auto* k = dynamic_cast<const KivError*>(&e))
        return k->description();
    return QString::fromLocal8Bit(e.what());
}

// A board failure in one step must not keep the next relays from being handled, so anything
// derived from std::exception is dropped here.
template <class F>
void ignoringFailure(F&& step)
{
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

// Raises changed() when the outermost call of the panel ends.
class LoadPanel::Notify {
public:
    explicit Notify(LoadPanel& p) : mPanel(p) { ++mPanel.mDepth; }
    ~Notify()
    {
        if (--mPanel.mDepth == 0)
            emit mPanel.changed();
    }
    // A copy would lower mDepth without having raised it, which would upset the count that decides
    // when changed() is emitted.
    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;

private:
    LoadPanel& mPanel;
};

const std::array<LoadPanel::PanelDesign, 11>& LoadPanel::panelDesigns()
{
    // SetStatusPanels and evaluateLoad build keys from a prefix and a load number, such as SD and
    // 2, so a renamed key makes panel() throw. The constructor copies the entries into mPanels by
    // index.
    static const std::array<PanelDesign, 11> designs{{
        {"SD1", "SD", "Bank 1 Shutdown", 1094},
        {"RANGE1", "250V", "Bank 1 Range Sense", 1014},
        {"LOCAL1", "LOCAL", "Bank 1  Local/Remote Switch Sense", 1438},
        {"SD2", "SD", "Bank 2 Shutdown", 1094},
        {"RANGE2", "250V", "Bank 2 Range Sense", 1014},
        {"LOCAL2", "LOCAL", "Bank 2 Local/Remote Switch Sense", 1411},
        {"SD3", "SD", "Bank 3 Shutdown", 1094},
        {"RANGE3", "250V", "Bank 3 Range Sense", 1014},
        {"LOCAL3", "LOCAL", "Bank 3 Local/Remote Switch Sense", 1411},
        {"LOCAL", "LOCAL", "Load Control Local/Remote Switch Sense", 1517},
        {"ERROR", "", "Error/Clear", 600},
    }};
    return designs;
}

QStringList LoadPanel::senseItems()
{
    return {QStringLiteral("Load"), QStringLiteral("Source")};
}

QStringList LoadPanel::hpPhaseItems()
{
    return {QStringLiteral("\u00D8A"), QStringLiteral("\u00D8B"), QStringLiteral("\u00D8C")};
}

LoadPanel::LoadPanel(DigitalIoBoard& board, Waits waits, QObject* parent)
    : QObject(parent), mBoard(board), mWaits(std::move(waits))
{
    for (size_t i = 0; i < mPanels.size(); ++i) {
        mPanels[i].key = QString::fromLatin1(panelDesigns()[i].key);
        mPanels[i].text = QString::fromLatin1(panelDesigns()[i].text);
    }
    Panel& error = panelRef(QStringLiteral("ERROR"));
    error.enabled = false;
    for (Bank& b : mBanks)
        b.resistorEnabled.fill(true);
}

// ---------------------------------------------------------------- small parts

const LoadPanel::Panel& LoadPanel::panel(const QString& key) const
{
    for (const Panel& p : mPanels)
        if (p.key == key)
            return p;
    throw KivError(KivErr::BadData, QStringLiteral("frmLoad"), QStringLiteral("No status panel \"%1\".").arg(key));
}

// Shares the lookup, and the throw on an unknown key, with panel(). The const can be cast away
// because this method is called on a non-const panel.
LoadPanel::Panel& LoadPanel::panelRef(const QString& key)
{
    return const_cast<Panel&>(panel(key));
}

void LoadPanel::setRefresh(bool enabled)
{
    if (mRefreshEnabled == enabled)
        return;
    mRefreshEnabled = enabled;
    emit refreshTimerChanged(enabled);
}

void LoadPanel::setBusy(bool busy)
{
    // Busy sections nest, for instance connecting around switching the power on. The signal goes
    // out only on the step from 0 to 1 and on the step back to 0.
    mBusy += busy ? 1 : -1;
    if (mBusy == (busy ? 1 : 0))
        emit busyChanged(busy);
}

void LoadPanel::wait(double seconds)
{
    // The view is refreshed in the middle of the outer call, since Notify would only do it after
    // the wait is over.
    emit changed();
    // Timer ticks may be delivered while waiting; a raised mHolding makes tmrRefresh_Timer return
    // without touching the board.
    ++mHolding;
    if (mWaits.sleep)
        mWaits.sleep(seconds);
    --mHolding;
}

void LoadPanel::pump()
{
    emit changed();
    ++mHolding;
    if (mWaits.pump)
        mWaits.pump();
    --mHolding;
}

bool LoadPanel::refuse(Field field, int bank)
{
    // The rejected text stays in its field. The constant false lets a caller report and leave in
    // one return statement.
    emit inputRefused(field, bank);
    return false;
}

// ---------------------------------------------------------------- window start

void LoadPanel::Form_Load()
{
    Notify n(*this);
    mSuppressResistorClick = false;
    setRefresh(false);
    SetStatusPanels(false);
    panelRef(QStringLiteral("LOCAL")).text.clear();
    // Ports 0 to 5 drive relays and 6 and 7 are read by the poll, so the directions are set before
    // ResetLoadOutputs() writes anything.
    for (int port = 0; port < 8; ++port)
        ignoringFailure([&] { mBoard.setDirection(port, port < 6 ? DigitalIoBoard::kOutput : DigitalIoBoard::kInput); });
    mIdn = QStringLiteral("LCM");
    ResetLoadOutputs();
    mLoadForm = 3;
    ApplyLoadForm();
    EnableLoadControls(false);
}

// ---------------------------------------------------------------- port images

void LoadPanel::WritePort(int port)
{
    // Only the relay outputs may be written; ports 6 and 7 are inputs.
    if (port < 0 || port > 5)
        return;
    // The poll stops while relays are moving. Its former state is put back at the end, so a poll
    // that was already stopped is not started here.
    const bool polling = mRefreshEnabled;
    setRefresh(false);
    int& written = mPortWritten[size_t(port)];
    const int image = mPortImage[size_t(port)];
    // Relays to be opened go first: bits written earlier but no longer wanted are cleared and
    // given time to drop out before new ones close, so that old and new contacts do not overlap.
    // With 3 written and 5 wanted, opening is 2: the board gets 1, then 5 after the delay. If
    // nothing opens, there is no delay.
    const int opening = written & ~image & 0xFF;
    if (opening) {
        written &= ~opening;
        ignoringFailure([&] { mBoard.writePort(port, written); });
        RelaySettleDelay();
    }
    written = image;
    ignoringFailure([&] { mBoard.writePort(port, written); });
    setRefresh(polling);
}

void LoadPanel::RelaySettleDelay()
{
    wait(0.5);
}

void LoadPanel::ResetLoadOutputs()
{
    Notify n(*this);
    // The zeros go straight to the board without WritePort's settling delay, and mPortWritten
    // follows so that later writes are compared with open relays.
    for (int port = 0; port < 6; ++port) {
        mPortWritten[size_t(port)] = 0;
        ignoringFailure([&] { mBoard.writePort(port, 0); });
    }
    // setRange does nothing on a bank already at High, but cmdReset_Click runs regardless, so the
    // resistors and the short are cleared either way.
    for (int b = 0; b < 3; ++b) {
        setRange(b, 1);
        cmdReset_Click(b);
    }
    for (int i = 0; i < 3; ++i)
        setCapacitor(i, false);
    setLeakage(false);
    setIsolation(false);
    setDcOffset(false);
    setContactor(Off);
    setNeutral(true);
    // The power-off sequence runs once, whether or not the box was checked.
    mPower = false;
    ckbLoadOnOff_Click();
    setSense(0);
    setHpPhase(0);
}

// ---------------------------------------------------------------- control values

// A control takes a new value: its handling runs; the value it already
// holds runs nothing.
template <class T, class F>
void LoadPanel::change(T& control, T value, F&& handler)
{
    Notify n(*this);
    if (control == value)
        return;
    // The value is stored before its handler runs: handlers read the member, and a handler that
    // sets the same value again ends at the comparison above.
    control = value;
    handler();
}

void LoadPanel::setRange(int bank, int index)
{
    change(mBanks[size_t(bank)].range, index, [&] { cboRange_Click(bank); });
}

void LoadPanel::setResistor(int index, bool checked)
{
    // Indexes run on over the banks, eight to each: 0 to 6 are resistors, 7 is the short. Index 18
    // is resistor 2 of bank 2.
    change(mBanks[size_t(index / 8)].resistor[size_t(index % 8)], checked, [&] { ckbResistor_Click(index); });
}

void LoadPanel::setVolts(int bank, double volts)
{
    change(mBanks[size_t(bank)].volts, volts, [&] { numVolts_Change(bank); });
}

void LoadPanel::setOhmsText(int bank, const QString& text)
{
    change(mBanks[size_t(bank)].ohms, text, [] {});
}

void LoadPanel::setAmpsText(int bank, const QString& text)
{
    change(mBanks[size_t(bank)].amps, text, [] {});
}

void LoadPanel::setContactor(int option)
{
    // An option outside Off to ThreePhase is ignored without any change.
    if (option >= Off && option <= ThreePhase)
        change(mContactor, option, [&] { optContactor_Click(option); });
}

void LoadPanel::setNeutral(bool checked)
{
    // The neutral relay is energised while the box is unchecked.
    change(mNeutral, checked, [&] { relaySwitch(5, 1, !checked); });
}

void LoadPanel::setPower(bool checked)
{
    change(mPower, checked, [&] { ckbLoadOnOff_Click(); });
}

void LoadPanel::setCapacitor(int i, bool checked)
{
    change(mCapacitor[size_t(i)], checked, [&] { relaySwitch(4, 1 << i, checked); });
}

void LoadPanel::setIsolation(bool checked)
{
    change(mIsolation, checked, [&] { relaySwitch(3, kIsolation, checked); });
}

void LoadPanel::setLeakage(bool checked)
{
    change(mLeakage, checked, [&] { relaySwitch(3, kLeakage, checked); });
}

void LoadPanel::setDcOffset(bool checked)
{
    change(mDcOffset, checked, [&] { relaySwitch(3, kDcOffset, checked); });
}

void LoadPanel::setSense(int index)
{
    change(mSense, index, [&] { relaySwitch(3, kSenseSource, index != 0); });
}

void LoadPanel::setHpPhase(int index)
{
    change(mHpPhase, index, [&] { cboHpPhase_Click(); });
}

void LoadPanel::relaySwitch(int port, int bits, bool set)
{
    // The image holds what the port should show, so switching one relay leaves the others on the
    // same port as they were.
    int& image = mPortImage[size_t(port)];
    image = set ? (image | bits) : (image & ~bits);
    WritePort(port);
}

void LoadPanel::cboHpPhase_Click()
{
    // Bits 6 and 7 of port 4 select the phase: A has neither, B has 128, C has 64. The mask 63
    // keeps the capacitor and short bits below them, and an index out of range selects the same as
    // A.
    static constexpr int kPhaseBits[] = {0, 128, 64};
    int& image = mPortImage[4];
    image = (image & 63) | (mHpPhase >= 0 && mHpPhase < 3 ? kPhaseBits[mHpPhase] : 0);
    WritePort(4);
}

// ---------------------------------------------------------------- resistor banks

float LoadPanel::captionValue(int bank, int k) const
{
    // The captions double as the resistor values, so they are parsed back with the same locale
    // that cboRange_Click wrote them in. Text that cannot be read counts as 0.
    return float(number(mBanks[size_t(bank)].caption[size_t(k)]).value_or(0.0));
}

void LoadPanel::AddBankResistance(int base, int code, float& r) const
{
    for (int k = 0; k < 7; ++k) {
        if (!(code & (1 << k)))
            continue;
        const float value = captionValue(base / 8, k);
        r = r == 0.0f ? value : 1.0f / (1.0f / value + 1.0f / r);
    }
}

// In form 1 the code counts units over all three banks, up to 381, and is split as evenly as
// possible: 5 becomes 2, 2 and 1. The split must stay the same as in storeCode, or the search in
// txtOhms_LostFocus would judge another load than the one switched in.
float LoadPanel::codeResistance(int bank, int code) const
{
    float r = 0.0f;
    if (mLoadForm == 1) {
        AddBankResistance(8 * bank, (code + 2) / 3, r);
        AddBankResistance(8 * bank, (code + 1) / 3, r);
        AddBankResistance(8 * bank, code / 3, r);
    } else {
        AddBankResistance(8 * bank, code, r);
    }
    return r;
}

void LoadPanel::cboRange_Click(int bank)
{
    // In form 1 the three banks load one line, so the range chosen on bank 0 goes to the other two
    // as well.
    if (bank == 0 && mLoadForm == 1) {
        setRange(1, mBanks[0].range);
        setRange(2, mBanks[0].range);
    }
    float fullScale;
    if (mBanks[size_t(bank)].range == 1) {
        fullScale = 2000.0f;
        // Assigning the whole image also drops the bank's resistors: a code means a different load
        // on the other range.
        mPortImage[size_t(bank)] = 0;
    } else {
        fullScale = 500.0f;
        mPortImage[size_t(bank)] = kRangeLow;
    }
    if (bank == 0 && mLoadForm == 2) {
        // In form 2 the panel treats banks A and B as one series pair, so each step shows twice
        // the ohms: the High range starts at 4000 instead of 2000.
        fullScale *= 2.0f;
        setRange(2, mBanks[0].range);
    }
    // Each bit has twice the conductance of the one before, so the captions halve: 2000, 1000, 500
    // down to 31.25 on the High range.
    for (int k = 0; k < 7; ++k) {
        mBanks[size_t(bank)].caption[size_t(k)] = plainNumber(fullScale);
        fullScale /= 2.0f;
    }
    SelectResistorBanks(bank);
}

void LoadPanel::ckbResistor_Click(int index)
{
    // SelectResistorBanks sets the check boxes from the port image; without this guard each of
    // those changes would come back here and start another pass.
    if (mSuppressResistorClick)
        return;
    const int bank = index / 8;
    int code = 0;
    // Only the seven resistors enter the code. A click on the short leaves it unchanged and is
    // handled in SelectResistorBanks, which reads that box itself.
    for (int k = 0; k < 7; ++k)
        if (mBanks[size_t(bank)].resistor[size_t(k)])
            code |= 1 << k;
    mPortImage[size_t(bank)] = (mPortImage[size_t(bank)] & kRangeLow) | code;
    SelectResistorBanks(bank);
}

void LoadPanel::cmdReset_Click(int bank)
{
    Notify n(*this);
    mPortImage[size_t(bank)] &= kRangeLow;
    // The short is unchecked quietly so that the single SelectResistorBanks call below does all
    // the switching. In form 1 that call carries the cleared short over to the other banks.
    mSuppressResistorClick = true;
    setResistor(8 * bank + 7, false);
    mSuppressResistorClick = false;
    SelectResistorBanks(bank);
}

void LoadPanel::SelectResistorBanks(int bank)
{
    // Brings the controls and relays in line with the port images: the resistor bits set the
    // boxes, while the short box sets its relay bit. In form 1 it handles all three banks
    // whichever one is passed.
    mSuppressResistorClick = true;
    float r = 0.0f;
    QList<int> handled{bank};
    if (mLoadForm == 1) {
        handled = {0, 1, 2};
        // The bank passed in decides the short for the whole line, so its box is read before the
        // loop overwrites the others.
        const bool shorted = mBanks[size_t(bank)].resistor[7];
        for (int b : handled)
            setResistor(8 * b + 7, shorted);
    }
    for (int b : handled) {
        const int code = mPortImage[size_t(b)] & 127;
        for (int k = 0; k < 7; ++k) {
            const bool on = code & (1 << k);
            if (on)
                AddBankResistance(8 * b, 1 << k, r);
            setResistor(8 * b + k, on);
        }
    }
    // In form 1 the parallel load of all three banks is shown on bank 0, the one whose details
    // stay visible.
    const int readout = mLoadForm == 1 ? 0 : bank;
    Bank& out = mBanks[size_t(readout)];
    // A short locks the resistor, range and value controls even with the power on. The Reset
    // button is not touched here, so it can still lift the short.
    bool powered = mPower;
    if (out.resistor[7]) {
        out.ohms = kShort;
        out.amps = QStringLiteral("INF");
        out.watts = QStringLiteral("0");
        powered = false;
    } else if (r == 0.0f) {
        out.ohms = kOpen;
        out.amps = QStringLiteral("0");
        out.watts = QStringLiteral("0");
    } else {
        out.ohms = fixed3(double(r));
        // Each figure is worked out from the rounded text of the one before, not from r: 125 V
        // across 500 ohms shows 0.250 A and then 31.250 W.
        out.amps = fixed3(out.volts / number(out.ohms).value_or(1.0));
        out.watts = fixed3(out.volts * number(out.amps).value_or(0.0));
    }
    for (int b : handled) {
        Bank& x = mBanks[size_t(b)];
        for (int k = 0; k < 7; ++k)
            x.resistorEnabled[size_t(k)] = powered;
        x.ohmsEnabled = x.ampsEnabled = x.voltsEnabled = x.rangeEnabled = powered;
        WritePort(b);
        if (mLoadForm == 2 && b == 0) {
            // The pair in form 2 has to switch the same resistors on the same range, so bank B's
            // port repeats bank A's.
            mPortImage[1] = mPortImage[0];
            WritePort(1);
        }
        // Bits 3 to 5 of port 4 short banks 0 to 2 (8, 16 and 32); the capacitors use the three
        // bits below.
        const int shortBit = 1 << (b + 3);
        if (x.resistor[7]) {
            mPortImage[4] |= shortBit;
        } else {
            mPortImage[4] &= ~shortBit;
            if (mLoadForm == 2)
                mPortImage[4] &= ~16;
        }
    }
    // The short bits are gathered in the loop and go out in one write, after the resistor ports.
    WritePort(4);
    mSuppressResistorClick = false;
}

void LoadPanel::storeCode(int bank, int code, int keep)
{
    // keep carries the range bit, which form 1 gives to all three banks alike. All images are
    // stored before the first SelectResistorBanks call, because in this form each call reads and
    // writes all three.
    if (mLoadForm == 1) {
        mPortImage[0] = keep | (code + 2) / 3;
        mPortImage[1] = keep | (code + 1) / 3;
        mPortImage[2] = keep | code / 3;
        for (int b = 0; b < 3; ++b)
            SelectResistorBanks(b);
    } else {
        mPortImage[size_t(bank)] = keep | code;
        SelectResistorBanks(bank);
    }
}

bool LoadPanel::txtOhms_LostFocus(int bank)
{
    Notify n(*this);
    const QString text = mBanks[size_t(bank)].ohms;
    float target;
    if (text == kOpen) {
        // Far above any resistor on the panel, so the selection below ends at code 0.
        target = 1000000.0f;
    } else {
        // A slip (a letter, a sign, a zero) must never close every resistor.
        const std::optional<double> v = number(text);
        if (!v || !(*v > 0.0))
            return refuse(Field::Ohms, bank);
        target = float(*v);
    }
    mSuppressResistorClick = true;
    const int keep = mPortImage[size_t(bank)] & kRangeLow;
    // Form 1 has three banks of 127 units each to spend.
    const int largest = mLoadForm == 1 ? 381 : 127;
    float rc = 0.0f;
    float prev = 0.0f;
    int c = 1;
    bool found = false;
    // Resistance falls as the code rises, so the first code at or below the target and the one
    // before it enclose the target.
    for (; c <= largest; ++c) {
        prev = rc;
        rc = codeResistance(bank, c);
        if (rc <= target) {
            found = true;
            break;
        }
    }
    // A target below the smallest resistance takes every resistor. One at least twice the largest
    // resistor means open, as it draws no more than half that resistor's current. Otherwise the
    // nearer neighbour wins, and a tie goes to the lower resistance. On the High range 900 ohms
    // stops at code 3 (666.667), but code 2 (1000) is nearer and is taken; 5000 gives code 0; 3000
    // gives code 1, since no code came before it.
    int code;
    if (!found)
        code = largest;
    else if (2.0f * captionValue(bank, 0) <= target)
        code = 0;
    else if (prev != 0.0f && target - rc > prev - target)
        code = c - 1;
    else
        code = c;
    // This also replaces the typed text with the resistance really selected, so an entry of 900
    // comes back as 1000.000.
    storeCode(bank, code, keep);
    mSuppressResistorClick = false;
    return true;
}

bool LoadPanel::txtAmps_LostFocus(int bank)
{
    Notify n(*this);
    Bank& b = mBanks[size_t(bank)];
    const std::optional<double> amps = number(b.amps);
    // Zero is accepted and means an open load; a negative or unreadable current is refused before
    // anything changes.
    if (!amps || *amps < 0.0)
        return refuse(Field::Amps, bank);
    if (*amps != 0.0) {
        // A current needs a voltage: no volts (or a current so large that
        // the resistance shows as 0.000) is refused like a bad entry.
        const QString ohms = fixed3(b.volts / *amps);
        if (!(number(ohms).value_or(0.0) > 0.0))
            return refuse(Field::Amps, bank);
        b.ohms = ohms;
    } else {
        // 8000 is enough to select open on every range: the largest resistor is 4000 ohms, in form
        // 2 on High, and the check in txtOhms_LostFocus accepts exactly twice that.
        b.ohms = QStringLiteral("8000");
    }
    return txtOhms_LostFocus(bank);
}

void LoadPanel::numVolts_Change(int bank)
{
    Bank& b = mBanks[size_t(bank)];
    // The words SHORT and OPEN are not numbers, so both are dealt with before the text is parsed.
    // A change of volts only updates the readouts and switches no relay.
    if (b.ohms == kShort) {
        b.amps = QStringLiteral("INF");
        b.watts = QStringLiteral("0");
        return;
    }
    if (b.ohms == kOpen) {
        b.amps = QStringLiteral("0");
    } else {
        const std::optional<double> ohms = number(b.ohms);
        // A half-typed or bad entry waits for its own check.
        if (!ohms || !(*ohms > 0.0))
            return;
        b.amps = fixed3(b.volts / *ohms);
    }
    b.watts = fixed3(b.volts * number(b.amps).value_or(0.0));
}

void LoadPanel::UpDnOhms_Click(int bank, bool up)
{
    Notify n(*this);
    // More resistance is one unit less.
    if (mLoadForm == 1) {
        // The three codes are added up, moved by one and split again by storeCode, so the banks
        // stay within one unit of each other. At 0 or 381 the total stays put and nothing is
        // written.
        const int total = (mPortImage[0] & 127) + (mPortImage[1] & 127) + (mPortImage[2] & 127);
        const int next = up ? (total >= 1 ? total - 1 : total) : (total < 381 ? total + 1 : total);
        if (next == total)
            return;
        storeCode(0, next, mPortImage[0] & kRangeLow);
        return;
    }
    const int code = mPortImage[size_t(bank)] & 127;
    // The limits also protect the range bit, since the step is applied to the whole image. On the
    // Low range an empty bank holds 128; one less would be 127, the High range with all resistors
    // closed.
    if (up ? code <= 0 : code >= 127)
        return;
    mPortImage[size_t(bank)] += up ? -1 : 1;
    SelectResistorBanks(bank);
}

void LoadPanel::UpDnAmps_Click(int bank, bool up)
{
    UpDnOhms_Click(bank, !up);
}

void LoadPanel::EnableBank(int bank, bool enabled)
{
    // Unlike the pass in SelectResistorBanks this also covers the Reset and up/down buttons, so it
    // has to run after that pass when a bank is switched off.
    Bank& b = mBanks[size_t(bank)];
    b.rangeEnabled = b.resetEnabled = b.ohmsEnabled = b.voltsEnabled = b.ampsEnabled = b.upDnOhmsEnabled =
        b.upDnAmpsEnabled = enabled;
    b.resistorEnabled.fill(enabled);
}

// ---------------------------------------------------------------- contactor and switches

void LoadPanel::optContactor_Click(int index)
{
    Notify n(*this);
    (void)index;  // the selected option decides
    // The banks are emptied and set to Low while mLoadForm still has its former value, so the old
    // load is removed under the rules it was set up with.
    for (int b = 0; b < 3; ++b) {
        cmdReset_Click(b);
        setCapacitor(b, false);
        setRange(b, 0);
        // The two-phase pair works line to line, so its volts start at twice the 125 of a single
        // bank.
        setVolts(b, mContactor == TwoPhase ? 250.0 : 125.0);
    }
    setLeakage(false);
    setDcOffset(false);
    setIsolation(false);
    setNeutral(true);
    setSense(1);
    int& port3 = mPortImage[3];
    // Both contactor bits are cleared first, so at most one is set below. Going from one phase to
    // three, WritePort then opens bit 1 and waits before it closes bit 2.
    port3 &= ~(kSinglePhaseContactor | kThreePhaseContactor);
    switch (mContactor) {
    case OnePhase:
        port3 |= kSinglePhaseContactor;
        mLoadForm = 1;
        break;
    case TwoPhase:
        port3 |= kThreePhaseContactor;
        mLoadForm = 2;
        break;
    case ThreePhase:
        port3 |= kThreePhaseContactor;
        mLoadForm = 3;
        break;
    default:
        mLoadForm = 3;
        break;
    }
    // The contactor bits are only in the image so far. The banks take on the new form first, and
    // the write of port 3 afterwards moves the contactor.
    ApplyLoadForm();
    WritePort(3);
}

void LoadPanel::ApplyLoadForm()
{
    switch (mLoadForm) {
    case 1:
        RestoreBankLayout();
        for (Bank& b : mBanks)
            b.frameCaption = QStringLiteral("Phase 1");
        ShowBankDetails(false);
        break;
    case 2: {
        // Bank 0 stands for the A-B pair here, so the other frames are hidden and the third load's
        // status texts are cleared. The other two forms undo this through RestoreBankLayout().
        mBanks[0].frameCaption = QStringLiteral("Phase AB");
        mBanks[0].rangeItems = {QStringLiteral("Low (250V)"), QStringLiteral("High (500V)")};
        mBanks[1].frameVisible = mBanks[2].frameVisible = false;
        Panel& sd3 = panelRef(QStringLiteral("SD3"));
        sd3.picture.clear();
        sd3.text.clear();
        panelRef(QStringLiteral("LOCAL3")).text.clear();
        panelRef(QStringLiteral("RANGE3")).text.clear();
        break;
    }
    default:
        RestoreBankLayout();
        mBanks[0].frameCaption = QStringLiteral("Phase A");
        mBanks[1].frameCaption = QStringLiteral("Phase B");
        mBanks[2].frameCaption = QStringLiteral("Phase C");
        ShowBankDetails(true);
        break;
    }
    // The resistor values depend on the form, so the captions are worked out again even though the
    // range itself has not changed. This also clears bank 0's resistors.
    cboRange_Click(0);
    pump();
}

void LoadPanel::ShowBankDetails(bool visible)
{
    mBanks[1].detailsVisible = mBanks[2].detailsVisible = visible;
}

void LoadPanel::RestoreBankLayout()
{
    mBanks[1].frameVisible = mBanks[2].frameVisible = true;
    mBanks[0].rangeItems = {QStringLiteral("Low (125V)"), QStringLiteral("High (250V)")};
    Panel& sd3 = panelRef(QStringLiteral("SD3"));
    sd3.text = QStringLiteral("SD");
    sd3.picture = QStringLiteral("OFF");
}

void LoadPanel::ckbLoadOnOff_Click()
{
    Notify n(*this);
    setBusy(true);
    setRefresh(false);
    // The poll stays off from here on, so no tick reads the status while the power changes.
    wait(0.6);
    int& port3 = mPortImage[3];
    if (mPower) {
        port3 |= kLoadPower;
        for (int b = 0; b < 3; ++b)
            EnableBank(b, true);
    } else {
        // This changes only the image. The resistors are opened first by the resets in the loop,
        // and the power relay follows with the write of port 3.
        port3 &= ~kLoadPower;
        for (int b = 0; b < 3; ++b) {
            cmdReset_Click(b);
            setRange(b, 1);
            EnableBank(b, false);
        }
    }
    WritePort(3);
    if (mPower) {
        // The fixture gets two seconds before its status is first read. The panels are filled
        // before that reading because tmrRefresh_Timer skips the loads while the SD1 text is
        // empty.
        wait(2.0);
        SetStatusPanels(true);
        tmrRefresh_Timer();
    } else {
        SetStatusPanels(false);
    }
    // Form_Load and Disconnect also come through here, with mConnected false, and must leave the
    // poll stopped.
    if (mConnected)
        setRefresh(true);
    setBusy(false);
}

void LoadPanel::SetStatusPanels(bool powered)
{
    for (int n = 1; n <= 3; ++n) {
        Panel& sd = panelRef(QStringLiteral("SD%1").arg(n));
        if (powered) {
            sd.picture = QStringLiteral("OFF");
            sd.text = QStringLiteral("SD");
        } else {
            sd.picture.clear();
            sd.text.clear();
            panelRef(QStringLiteral("RANGE%1").arg(n)).text.clear();
            panelRef(QStringLiteral("LOCAL%1").arg(n)).text.clear();
        }
    }
}

void LoadPanel::EnableLoadControls(bool enabled)
{
    mModuleEnabled = enabled;
    for (Bank& b : mBanks)
        b.frameEnabled = enabled;
    mStatusBarVisible = enabled;
}

// ---------------------------------------------------------------- connection

void LoadPanel::setConnectButton(bool on)
{
    mConnectValue = on;
}

void LoadPanel::setConnectValue(bool on)
{
    Notify n(*this);
    if (mConnectValue == on)
        return;
    mConnectValue = on;
    // With the bypass set, the button only changes its look and starts no connection sequence.
    if (mBypassEvent)
        return;
    if (mConnected)
        Disconnect();
    else
        connectSequence();
}

void LoadPanel::Connect()
{
    Notify n(*this);
    if (!mConnected)
        setConnectValue(true);
}

void LoadPanel::connectSequence()
{
    setBusy(true);
    setRefresh(false);
    mConnectOnText = QStringLiteral("Connecting...");
    mConnectEnabled = false;
    emit ConnectState(4);
    pump();
    // Connecting starts from open relays and default controls whatever was set before. It also
    // leaves mPower false, so setPower(true) below is a real change and runs its handler.
    ResetLoadOutputs();
    EnableLoadControls(true);
    try {
        // Has to be set before setPower(true), because the power sequence restarts the poll only
        // on a connected panel.
        mConnected = true;
        mConnectOnText = QStringLiteral("Connected");
        mConnectOnColor = 0x00FF00;
        mConnectEnabled = true;
        setPower(true);
        emit ConnectState(3);
    } catch (const std::exception& e) {
        connectFailed(description(e));
    }
    setBusy(false);
}

void LoadPanel::connectFailed(const QString& text)
{
    // The button goes back to off under the bypass, and listeners get state 1 before the error
    // text.
    mBypassEvent = true;
    setConnectButton(false);
    mConnectEnabled = true;
    EnableLoadControls(false);
    mBypassEvent = false;
    mConnected = false;
    emit ConnectState(1);
    emit Error(text);
}

void LoadPanel::Disconnect()
{
    Notify n(*this);
    setBusy(true);
    if (mConnected) {
        setRefresh(false);
        emit ConnectState(2);
        mBypassEvent = true;
        // The button still shows pressed while the relays are being reset and is released once
        // that is done.
        setConnectButton(true);
        mConnectOnText = QStringLiteral("Disonnecting...");
        mConnectOnColor = 0xFFFF00;
        mConnectEnabled = false;
        pump();
        // Cleared before the reset, so that the power-off sequence in it does not start the poll
        // again.
        mConnected = false;
        ResetLoadOutputs();
        EnableLoadControls(false);
        setConnectButton(false);
        mConnectEnabled = true;
        mBypassEvent = false;
        // Empties the error list and re-arms the one-time reports, so the next connection can
        // report the same faults again.
        ClearError();
    }
    mConnectOnText = QStringLiteral("Connecting...");
    // Sent even if the panel was not connected, so a listener always ends up at state 1.
    emit ConnectState(1);
    panelRef(QStringLiteral("LOCAL")).text.clear();
    setBusy(false);
}

// ---------------------------------------------------------------- status poll and errors

void LoadPanel::tmrRefresh_Timer()
{
    Notify n(*this);
    // A tick that falls into a wait of the panel's own work waits for the next.
    if (mHolding > 0)
        return;
    try {
        const int port6 = mBoard.readPort(6);
        const int port7 = mBoard.readPort(7);
        // Load status counts only with the power on and its panels filled. Loads 1 and 2 share
        // port 7, load 3 is on port 6 and is left out in form 2, where its panels are cleared.
        if (!panel(QStringLiteral("SD1")).text.isEmpty() && mPower) {
            evaluateLoad(1, port7, 0, 1, 2, 0);
            evaluateLoad(2, port7, 3, 5, 4, 1);
            if (mLoadForm != 2)
                evaluateLoad(3, port6, 0, 1, 2, 2);
        }
        Panel& local = panelRef(QStringLiteral("LOCAL"));
        // Bit 3 of port 6 belongs to the control module itself and is checked whether or not the
        // load has power.
        if (port6 & 8) {
            local.text = QStringLiteral("LOCAL");
            reportOnce(0, QStringLiteral("Load Control Module in local mode"));
        } else {
            local.text = QStringLiteral("REMOTE");
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Load Error in TimerRefresh") + kCrLf + description(e));
    }
}

void LoadPanel::evaluateLoad(int load, int value, int runBit, int localBit, int rangeBit, int bank)
{
    const QString n = QString::number(load);
    const QString name = QStringLiteral("Load ") + n;
    Panel& sd = panelRef(QStringLiteral("SD") + n);
    // The run bit is set while the load is running, so a clear bit is the shutdown.
    if (!(value & (1 << runBit))) {
        sd.picture = QStringLiteral("ERR");
        reportOnce(3 + load, name + QStringLiteral(" shutdown"));
    } else {
        sd.picture = QStringLiteral("OFF");
    }
    Panel& local = panelRef(QStringLiteral("LOCAL") + n);
    if (value & (1 << localBit)) {
        local.text = QStringLiteral("LOCAL");
        reportOnce(load, name + QStringLiteral(" in local mode"));
    } else {
        local.text = QStringLiteral("REMOTE");
    }
    const bool sensed300 = value & (1 << rangeBit);
    panelRef(QStringLiteral("RANGE") + n).text = sensed300 ? QStringLiteral("300V") : QStringLiteral("150V");
    // Compared with what was last written, not with the image, which may already hold a change
    // that has not gone out. The sense bit should be the opposite of the Low bit: Low written with
    // 150V sensed is right, Low with 300V is reported.
    const bool relayLow = mPortWritten[size_t(bank)] & kRangeLow;
    if (sensed300 == relayLow)
        reportOnce(6 + load, name + QStringLiteral(" range incorrect"));
}

void LoadPanel::reportOnce(int flag, const QString& text)
{
    // A lasting fault would otherwise be logged at each tick. Flag 0 is the module, 1 to 3 a load
    // in local mode, 4 to 6 a shutdown, 7 to 9 a wrong range; ClearError re-arms them.
    if (mReported[size_t(flag)])
        return;
    mReported[size_t(flag)] = true;
    LogError(text);
}

void LoadPanel::LogError(const QString& message)
{
    Notify n(*this);
    // Messages pile up, one to a line, until the ERROR panel is clicked, while the signal carries
    // just the new one.
    mErrorStr = mErrorStr.isEmpty() ? message : mErrorStr + kCrLf + message;
    Panel& error = panelRef(QStringLiteral("ERROR"));
    error.picture = QStringLiteral("ERROR");
    error.enabled = true;
    error.raised = true;
    emit Error(message);
}

void LoadPanel::ClearError()
{
    Notify n(*this);
    mErrorStr.clear();
    Panel& error = panelRef(QStringLiteral("ERROR"));
    error.raised = false;
    error.picture.clear();
    error.enabled = false;
    mReported.fill(false);
}

void LoadPanel::staStatus_PanelClick(const QString& key)
{
    Notify n(*this);
    Panel& error = panelRef(QStringLiteral("ERROR"));
    if (key != error.key || !error.enabled)
        return;
    // The poll stops so that its ticks add nothing to the list while the message box shows it.
    setRefresh(false);
    error.raised = false;
    // Emitted by hand, as Notify would show the lowered panel only after the box is closed.
    emit changed();
    MsgBox(mErrorStr, vbCritical, QStringLiteral("Error"));
    ClearError();
    // The poll goes on only on a connected panel.
    setRefresh(mConnected);
}

// ---------------------------------------------------------------- report text

QString LoadPanel::GetConfiguration() const
{
    const auto onOff = [](const QString& caption, bool on) {
        return caption + QStringLiteral(": ") + (on ? QStringLiteral("On") : QStringLiteral("Off"));
    };
    // The two-phase and three-phase options both close the three-phase contactor and share this
    // text; the form number at the start tells them apart.
    QString contactor = QStringLiteral("3 Phase");
    if (mContactor == Off)
        contactor = QStringLiteral("Off");
    else if (mContactor == OnePhase)
        contactor = QStringLiteral("1 Phase");
    int capacitors = 0;
    for (bool c : mCapacitor)
        capacitors += c ? 1 : 0;
    QString text = QStringLiteral("Form: ") + QString::number(mLoadForm)
                   + (mNeutral ? QStringLiteral(" (Line-Neutral)") : QStringLiteral(" (Line-Line)")) + kTab
                   + QStringLiteral("Contactor: ") + contactor + kTab + onOff(QStringLiteral("Power"), mPower) + kCrLf;
    text += onOff(QStringLiteral("Isolation"), mIsolation) + kTab + onOff(QStringLiteral("DC Offset"), mDcOffset) + kTab
            + onOff(QStringLiteral("Leakage"), mLeakage) + kCrLf;
    text += QStringLiteral("Capacitors: ") + QString::number(40 * capacitors) + QStringLiteral("uF") + kTab
            + QStringLiteral("Sense: ") + senseItems().value(mSense) + kCrLf;
    // With the contactor off the report ends here, without any bank values.
    if (mContactor == Off)
        return text;

    const auto rangeText = [](const Bank& b) { return b.rangeItems.value(b.range); };
    const struct {
        QString label;
        std::function<QString(const Bank&)> value;
    } rows[] = {
        {QStringLiteral("Range: "), rangeText},
        {QStringLiteral("Volts: "), [](const Bank& b) { return plainNumber(b.volts); }},
        {QStringLiteral("Amps: "), [](const Bank& b) { return b.amps; }},
        {QStringLiteral("Ohms: "), [](const Bank& b) { return b.ohms; }},
        {QStringLiteral("Watts: "), [](const Bank& b) { return b.watts; }},
    };
    // Forms 1 and 2 keep their readouts in bank 0, so a single column describes the whole load.
    if (mLoadForm != 3) {
        text += mBanks[0].frameCaption;
        for (const auto& row : rows)
            text += kCrLf + row.label + row.value(mBanks[0]);
        return text;
    }
    text += QStringLiteral("Phase A\tPhase B\tPhase C\t") + kCrLf;
    for (size_t i = 0; i < std::size(rows); ++i) {
        for (const Bank& b : mBanks)
            text += rows[i].label + rows[i].value(b) + kTab;
        // The last row gets no line break, so the text ends the same way as the single-column
        // report.
        if (i + 1 < std::size(rows))
            text += kCrLf;
    }
    return text;
}

/*
 * Copies the Info table into the controller identity and builds the page text in the same pass.
 * Values go into the identity first and most lines are then written from it, so a field that can't
 * be read shows what the identity already held. The order of the reads matters: the capabilities
 * are derived from the identity as filled so far, and the query flags and ProgZo support must be
 * known before the red block is built. Lines gather in one black string that is cut into runs
 * around that block.
 */
#include "InfoText.h"

#include "ControllerOptions.h"
#include "Database.h"
#include "Durations.h"
#include "ControllerCapabilities.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString yesNo(bool v) { return v ? QStringLiteral("Yes") : QStringLiteral("No"); }

// Runs one read; a database error leaves the target as it was.
template <typename F>
auto tryRead(F&& f) -> std::optional<decltype(f())>
{
    try {
        return f();
    } catch (const KivError&) {
        return std::nullopt;
    }
}

// A number stored as text with "." (a range piece, the firmware revision).
std::optional<float> single(const QString& text)
{
    return KivText::parseInvariantSingle(text);
}

// The names of the query-flag bits, in the order the page lists them.
struct FlagName {
    int bit;
    const char* name;
    // Set for values that are listed only when the identity has ProgZo.
    bool progZoOnly;
};
constexpr FlagName kFlagNames[] = {
    {QueryFlag::VoltLimits, "Volt Limit Min/Max", false},
    {QueryFlag::RangeControl, "Range Control", false},
    {QueryFlag::AmpsVoltsRatio, "Amps Volts Ratio", false},
    {QueryFlag::CtLocation, "CT Location", false},
    {QueryFlag::Amplifiers, "Amplifiers", false},
    {QueryFlag::Impedance, "Impedance (Ohms)", true},
    {QueryFlag::XfmrRatios, "Xfmr Ratios (In ProgZo Cal)", true},
    {QueryFlag::TransientAutoRms, "Transient Auto RMS", false},
};

} // namespace

QString InfoPlainText(const InfoText& text)
{
    QString out;
    for (const InfoRun& r : text)
        out += r.text;
    return out;
}

bool ReadInfoTable(Database& db, ControllerIdentity& id, InfoText& text, const ControllerOptionLookup& options)
{
    text.clear();
    Recordset rs;
    try {
        rs = db.openTable(QStringLiteral("Info"));
    } catch (const KivError&) {
        // Nothing has been read yet, so the identity is untouched; the text was already cleared
        // above.
        return false;
    }
    QString black;
    // Adds a line to the pending black text; with end false the CR LF is left off, as the last
    // line needs.
    auto line = [&black](const QString& label, const QString& value, bool end = true) {
        black += label + value;
        if (end)
            black += kCrLf;
    };
    auto field = [&rs](const char* name) { return tryRead([&] { return rs.text(QLatin1String(name)); }); };
    auto flag = [&rs](const char* name) { return tryRead([&] { return rs.toBool(QLatin1String(name)); }); };
    auto whole = [&rs](const char* name) { return tryRead([&] { return int(rs.toLong(QLatin1String(name))); }); };

    if (auto d = tryRead([&] { return rs.toDate(QStringLiteral("Date")); }))
        line(QStringLiteral("Date File Created: "), FormatTimeStamp(*d));
    if (auto v = field("IDN"))
        id.mIdn = *v;
    // Written straight from the field, so the line is missing when the field is, unlike the
    // identity line below, which always appears.
    if (auto v = field("Editor Rev"))
        line(QStringLiteral("Kiv Manager Version: "), *v);
    line(QStringLiteral("Device Identity: "), id.mIdn);

    if (auto v = field("Model"))
        id.mModel = *v;
    line(QStringLiteral("Model: "), id.mModel);
    if (auto v = field("Assembly"))
        id.mAssembly = *v;
    line(QStringLiteral("Assembly: "), id.mAssembly);
    if (auto v = field("Firmware Rev"))
        if (auto f = single(*v))
            id.mFirmwareRev = *f;
    line(QStringLiteral("Firmware Rev: "), FormatInvariant(double(id.mFirmwareRev), QStringLiteral("0.00")));

    // Worked out once, from the identity reply, model, assembly and firmware revision taken above.
    // Fields read further down don't change caps, though several lines depend on it.
    const ControllerCapabilities caps = ControllerCapabilities::of(id);
    if (auto v = field("MOD"))
        id.mMOD = v->trimmed();
    // This test has to come before the next one: an empty MOD on firmware that doesn't report it
    // becomes "Unknown", and only otherwise "None".
    if (id.mMOD.isEmpty() && !caps.modReported)
        id.mMOD = QStringLiteral("Unknown (Not reported by old firmware)");
    if (id.mMOD.isEmpty())
        id.mMOD = QStringLiteral("None");
    line(QStringLiteral("MOD: "), id.mMOD);

    const bool f438 = caps.feature438;
    if (f438) {
        if (auto v = field("Serial Number"))
            id.mSerialNum = *v;
        line(QStringLiteral("Serial Number: "), id.mSerialNum);
    } else {
        // A serial number left from an earlier identity must not stay when this controller has
        // none to show.
        id.mSerialNum.clear();
    }
    if (auto v = field("SCPI Version"))
        line(QStringLiteral("SCPI Version: "), *v);
    if (auto v = field("Supported Forms"))
        id.mSupportedForms = *v;
    line(QStringLiteral("Forms Supported: "), id.mSupportedForms);

    if (auto v = flag("Supports ProgZo"))
        id.mHasProgZo = *v;
    if (auto v = flag("Supports Extended Query"))
        id.mExtendedQuery = *v;
    // A value outside 0 to 32767 is ignored and the earlier flags stay.
    if (auto v = whole("Query Flags"); v && *v >= 0 && *v <= 32767)
        id.mQueryFlags = *v;

    if (id.mExtendedQuery) {
        line(QStringLiteral("Extended Query: "), QStringLiteral("Yes"));
    } else {
        line(QStringLiteral("Extended Query: "), QStringLiteral("No (old firmware)"));
        if (id.mQueryFlags != 0) {
            QString red = QStringLiteral("Unable to query the following values (Default values used):") + kCrLf;
            for (const FlagName& f : kFlagNames)
                if ((id.mQueryFlags & f.bit) && (!f.progZoOnly || id.mHasProgZo))
                    red += QLatin1Char('\t') + QLatin1String(f.name) + kCrLf;
            // The black lines so far go in ahead of the red block to keep the page order; black is
            // then emptied so that they don't appear twice in the next run.
            text.append({black, false});
            text.append({red, true});
            black.clear();
        }
    }

    if (auto v = flag("Supports Catalog"))
        id.mHasCatalog = *v;
    line(QStringLiteral("Program Catalog: "), yesNo(id.mHasCatalog));
    line(QStringLiteral("Supports ProgZo: "), yesNo(id.mHasProgZo));
    if (auto v = flag("Supports Exec Phase"))
        id.mHasPHAS1 = *v;
    line(QStringLiteral("Execute Phase: "), yesNo(id.mHasPHAS1));
    if (auto v = whole("Supports Current Protect"))
        id.mHasCurrProt = (*v & 1) != 0;
    line(QStringLiteral("Current Protect: "), yesNo(id.mHasCurrProt));
    line(QStringLiteral("Supports HAS: "), yesNo(caps.harmonicAnalysis));

    // An empty function object selects ReadControllerOptions.
    const ControllerOptionLookup lookup = options ? options : ControllerOptionLookup(&ReadControllerOptions);
    auto option = [&](int number, bool& target) {
        // A lookup that throws KivError leaves the target alone; any text other than "True", in
        // whatever case, sets it to false.
        if (auto v = tryRead([&] { return lookup(number, id.mIdn); }))
            target = v->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    };
    option(ControllerOption::VoltageProtect, id.mHasVoltProt);
    option(ControllerOption::MasterSlave, id.mHasMasterSlave);

    // A count from the file is taken only within what the models allow (1 or
    // 8 banks of at most 99 waveforms); anything else is said in the text.
    QStringList refused;
    auto count = [&](const char* name, int low, int high, int fallback, int& target) {
        const std::optional<QString> raw = field(name);
        if (!raw)
            return;   // not in the file: the value stays as it was
        const QString t = raw->trimmed();
        bool ok = false;
        const double v = t.toDouble(&ok);
        // Whole numbers in range pass: for "Max Banks", "8" and "8.0" give 8, while "9" and "2.5"
        // are refused and 1 is used.
        if (ok && std::isfinite(v) && v >= low && v <= high && v == std::floor(v)) {
            target = int(v);
            return;
        }
        // A blank field takes the fallback without a message; a refused text is quoted up to 40
        // characters.
        if (!t.isEmpty())
            refused << QStringLiteral("%1 \"%2\" is not a number from %3 to %4; %5 is used.")
                           .arg(QLatin1String(name), t.left(40)).arg(low).arg(high).arg(fallback);
        target = fallback;
    };
    count("Max Banks", 1, 8, 1, id.mMaxBanks);
    count("Max Waveforms", 0, 99, 0, id.mMaxWaveforms);
    // The whole sentence goes in as the label, ahead of the two lines that show the counts in use.
    for (const QString& r : refused)
        line(r, QString());
    line(QStringLiteral("Waveform Banks: "), QString::number(id.mMaxBanks));
    line(QStringLiteral("Max Waveforms Per Bank: "), QString::number(id.mMaxWaveforms));

    if (f438) {
        auto range = [&](const char* name, const QString& label, float& low, float& high, bool end) {
            const QString list = field(name).value_or(QString());
            int pos = 1;
            // Both calls share pos, so their order decides which piece is low: "45,500" sets low
            // to 45 and high to 500 and shows "45 - 500". A piece that is no number leaves its
            // limit unchanged.
            const QString a = NextCommaField(list, pos);
            const QString b = NextCommaField(list, pos);
            if (auto f = single(a))
                low = *f;
            if (auto f = single(b))
                high = *f;
            line(label, a + QStringLiteral(" - ") + b, end);
        };
        range("Freq Lim Range", QStringLiteral("Frequency Range: "), id.mFreqRangeLow, id.mFreqRangeHigh, true);
        // This is the last line of the text here, so it gets no CR LF.
        range("Volt Lim Range", QStringLiteral("Voltage Range: "), id.mVoltRangeLow, id.mVoltRangeHigh, false);
    }
    // Comes from the capabilities, not from a field of the table.
    id.mTransRmsMode = caps.transRmsMode;
    if (!black.isEmpty())
        text.append({black, false});
    return true;
}

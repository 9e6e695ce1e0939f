/*
 * Sends a settings database to a controller: setup, hardware configuration, calibration, programs
 * and waveforms. CheckSettingsFile looks for unusable values without touching the link, and
 * GetKivInfo fills the two identities, target for the connected controller and file for the
 * database, which decide what the later steps may send. SendSetup also leaves file.TransRmsMode
 * behind for SendProgram, and ReadTargetCatalog has to run before SendProgram relies on the
 * catalog. Values that were withheld or changed are told in mNotes, and what was written is
 * repeated in the session window's copy when one is lent.
 */
#include "SettingsWriter.h"

#include "ControllerOptions.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "ReadReplies.h"
#include "ReplyParsing.h"
#include "SettingsDatabase.h"
#include "SettingsLender.h"
#include "SettingsReader.h"
#include "Timing.h"
#include "VisaSession.h"
#include "WaveformSamples.h"
#include "clsKiv.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace {

// Thrown by SendProgram when a controller's reply does not tell whether a program exists. It
// carries no text, so the wrapped failure consists of the step's sentence and the last command,
// with an empty cause.
struct EmptyField : KivError {
    EmptyField() : KivError(KivErr::BadData, QString(), QString()) {}
};

using TransferFields::firstField;
using TransferFields::toInteger;
using TransferFields::toNumber;

// A number as it goes into a command: the value is sent as it stands, so a
// line break or other control character around it would reach the
// controller too (the number parser itself skips surrounding white space).
bool isNumber(const QString& text)
{
    // Checked as it will go on the wire: printable ASCII only.
    if (!KivText::isWireText(text) || text.contains(u';'))
        return false;
    // Blank text is refused separately from the parser's verdict. The semicolon was excluded above
    // because it separates commands: a value such as "5;:OUTP 1" would otherwise carry a second
    // command along.
    return !text.trimmed().isEmpty() && KivText::parseInvariant(text).has_value();
}

// A controller key: capitals, digits and colons, and nothing after them (a
// plain "$" would let a trailing line break through).
bool isKey(const QString& name)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9:]+")));
    return re.match(name).hasMatch();
}

// The words that program values may hold besides numbers.
bool isProgramWord(const QString& value)
{
    return value.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0 ||
           value.compare(QLatin1String("XFMR"), Qt::CaseInsensitive) == 0;
}

// The Setup fields that go into controller commands.
const QStringList& sentSetupFields()
{
    // CheckSettingsFile tests exactly these names, so a field newly sent by SendSetup or
    // SendHardwareConfig has to be added here as well or it reaches the controller unchecked. Freq
    // Span is tested apart from the list because it may be blank.
    static const QStringList f{
        "Volt Lim Min", "Volt Lim Max", "CSC", "ProgZo Value", "ProgZo State", "Volt Ramp", "Freq Lim Min",
        "Freq Lim Max", "Key Lock State", "Current Protect State", "Voltage Protect State", "Transient RMS State",
        "System State", "Initial Voltage", "Sense Path", "Waveform Bank", "Output Range", "Xfmr Ratio",
        "Amps Volts Ratio", "CT Location", "Amplifiers"};
    return f;
}

// The one row of a table as field -> text.
QVariantMap readRow(Database& db, const QString& table)
{
    // The row is copied out before the caller starts sending, so no recordset stays open during
    // the slow link traffic. A null is kept as an invalid QVariant, which lets rowText tell a null
    // field from one the table does not have. Rows after the first are ignored.
    Recordset rs = db.openTable(table);
    if (rs.eof())
        throw KivError(DbErr::NoCurrentRecord, table, QStringLiteral("Table %1 holds no row.").arg(table));
    QVariantMap row;
    for (int i = 0; i < rs.fieldCount(); ++i)
        row.insert(rs.fieldName(i), rs.isNull(rs.fieldName(i)) ? QVariant() : QVariant(rs.text(rs.fieldName(i))));
    return row;
}

// Missing and null fields raise different errors, both naming the field. The callers depend on the
// exception: there is no default, and the step stops at the field it could not fill.
QString rowText(const QVariantMap& row, const QString& field)
{
    if (!row.contains(field))
        throw KivError(DbErr::MissingField, QStringLiteral("Setup"),
                       QStringLiteral("Field \"%1\" is missing from table Setup.").arg(field));
    const QVariant v = row.value(field);
    if (v.isNull())
        throw KivError(DbErr::InvalidUseOfNull, QStringLiteral("Setup"),
                       QStringLiteral("Field \"%1\" of table Setup holds no value.").arg(field));
    return v.toString();
}

// Restores the end-of-message marking of a session on every path.
class EndOfMessageOff {
public:
    // While this object lives, a write does not mark its last byte as the end of a message. The
    // pieces SendWaveform sends one after another therefore arrive as one long command.
    explicit EndOfMessageOff(clsKiv& kiv) : mKiv(kiv)
    {
        if (mKiv.visa)
            mKiv.visa->RdWrt().SendEndEnable = false;
    }
    void restore()
    {
        // mOn does two jobs: it makes a second call harmless, and it tells the destructor that the
        // message is being ended in the normal way.
        if (!mOn && mKiv.visa)
            mKiv.visa->RdWrt().SendEndEnable = true;
        mOn = true;
    }
    ~EndOfMessageOff()
    {
        // After a normal run restore() has already been called and nothing is left to do. The
        // lines below act when an exception leaves the scope between two pieces. The KivError is
        // swallowed there because an exception that leaves a destructor terminates the program.
        if (mOn)
            return;
        restore();
        // Ends the unfinished message so the session's next command stands
        // on its own; the controller's complaint about it does not matter.
        try {
            mKiv.Wr(QString());
        } catch (const KivError&) {
        }
    }

private:
    clsKiv& mKiv;
    bool mOn = false;
};

} // namespace

SettingsWriter::SettingsWriter(QObject* parent) : SettingsStep(parent) {}
SettingsWriter::~SettingsWriter() = default;

void SettingsWriter::wr(const QString& command)
{
    // A missing session becomes a KivError here, so a step run through failingAs reports it like
    // any other failure.
    if (!mKiv)
        throw KivError(KivErr::BadData, QStringLiteral("SettingsWriter"), QStringLiteral("No controller session."));
    mKiv->Wr(command);
}

QString SettingsWriter::query(const QString& command)
{
    // wr has to come first for another reason than the protocol: it throws when there is no
    // session, and that protects the unguarded use of mKiv in the next statement.
    wr(command);
    return mKiv->Rd();
}

// ---- checking the file ---------------------------------------------------------------

QStringList SettingsWriter::CheckSettingsFile(Database& db)
{
    // Problems are collected, not thrown, so one call lists all bad values found. Each message
    // quotes at most 40 characters of the value, which keeps damaged text from flooding the list.
    QStringList problems;
    // Without its identity the file says nothing of the controller it came
    // from, and the settings view refuses it alike.
    if (!db.tableExists(QStringLiteral("Info")))
        problems << QStringLiteral("The file has no table \"Info\": it is no settings file.");
    const ValueCheck check(SettingsDb::ValueLimitsOf(db));
    // The identity values the write relies on (how many waveforms and banks
    // it writes, which features it uses) must be what a controller reports.
    if (db.tableExists(QStringLiteral("Info"))) {
        Recordset info = db.openTable(QStringLiteral("Info"));
        if (!info.eof()) {
            for (const char* name : {"Firmware Rev", "Query Flags", "Max Banks", "Max Waveforms"}) {
                const QString f = QString::fromLatin1(name);
                // An absent or null field is no problem here, because GetKivInfoDB leaves the
                // identity's present value in place for it.
                if (!info.hasField(f) || info.isNull(f))
                    continue;
                if (const auto p = check.problem(QStringLiteral("Info \"%1\"").arg(f), f, info.textOr(f)))
                    problems << *p;
            }
            const QString forms = QStringLiteral("Supported Forms");
            if (info.hasField(forms) && !info.isNull(forms)) {
                // The comma is optional, so "1,2,3", "1 3" and "123" all pass, while "1,,2", "4"
                // and an empty text do not. The separators carry no meaning later: GetKivInfoDB
                // only looks for the digits.
                static const QRegularExpression formList(QStringLiteral("^\\s*[1-3](\\s*,?\\s*[1-3])*\\s*$"));
                const QString v = info.textOr(forms);
                if (!formList.match(v).hasMatch())
                    problems << QStringLiteral("Info \"Supported Forms\": \"%1\" is no list of the forms 1 to 3.")
                                    .arg(v.left(40));
            }
            for (const char* name : {"Freq Lim Range", "Volt Lim Range"}) {
                const QString f = QString::fromLatin1(name);
                if (!info.hasField(f) || info.isNull(f))
                    continue;
                const QString v = info.textOr(f);
                const QStringList parts = v.split(QLatin1Char(','));
                // The order of the tests matters: ok is already false when there are not two
                // parts, so parts[0] and parts[1] are not compared in that case. "0,300" and
                // "60,60" keep the required order, "300,0" does not.
                bool ok = parts.size() == 2;
                for (const QString& part : parts)
                    ok = ok && !check.problem(f, f, part);
                ok = ok && KivText::leadingNumber(parts[0]) >= 0
                     && KivText::leadingNumber(parts[0]) <= KivText::leadingNumber(parts[1]);
                if (!ok)
                    problems << QStringLiteral("Info \"%1\": \"%2\" is no range (two numbers from 0 to 1000000, "
                                               "the lower first).")
                                    .arg(f, v.left(40));
            }
        }
    }
    if (db.tableExists(QStringLiteral("Setup"))) {
        Recordset rs = db.openTable(QStringLiteral("Setup"));
        if (!rs.eof()) {
            for (const QString& f : sentSetupFields()) {
                if (!rs.hasField(f) || rs.isNull(f))
                    continue;   // reported by the setup writer itself
                const QString v = rs.text(f);
                if (!isNumber(v))
                    problems << QStringLiteral("Setup \"%1\" is not a number: \"%2\"").arg(f, v.left(40));
                else if (const auto p = check.problem(QStringLiteral("Setup \"%1\"").arg(f), f, v))
                    problems << *p;
            }
            if (rs.hasField(QStringLiteral("Freq Span")) && !rs.isNull(QStringLiteral("Freq Span"))) {
                const QString v = rs.text(QStringLiteral("Freq Span"));
                // A blank span is accepted because SendSetup reads this field only when both the
                // file's controller and the target belong to the small family. Other files may
                // leave it empty.
                if (!v.trimmed().isEmpty() && !isNumber(v))
                    problems << QStringLiteral("Setup \"Freq Span\" is not a number: \"%1\"").arg(v.left(40));
            }
        }
    }
    // Column names are tested too, since SendProgram puts them into the command as keys. Column 0
    // holds the program number and is skipped. The words argument admits DIRECT and XFMR for the
    // Program table; segments may hold numbers only.
    auto checkTable = [&](const QString& table, bool words) {
        if (!db.tableExists(table))
            return;
        Recordset rs = db.openTable(table);
        for (int i = 1; i < rs.fieldCount(); ++i)
            if (!isKey(rs.fieldName(i)))
                problems << QStringLiteral("%1 column \"%2\" is not a controller key").arg(table, rs.fieldName(i));
        for (; !rs.eof(); rs.moveNext()) {
            for (int i = 1; i < rs.fieldCount(); ++i) {
                const QString v = rs.textOr(rs.fieldName(i));
                const QString where = QStringLiteral("%1 %2 \"%3\"").arg(table, rs.textOr(QStringLiteral("Program")),
                                                                          rs.fieldName(i));
                // Form comes before range: text that is neither a number nor an admitted word is
                // reported once and gets no range test. After that, numbers are held against the
                // limits, and so is COUPL although its value is a word.
                if (!isNumber(v) && !(words && isProgramWord(v)))
                    problems << QStringLiteral("%1 holds \"%2\"").arg(where, v.left(40));
                else if (!v.trimmed().isEmpty() && (isNumber(v) || rs.fieldName(i) == QLatin1String("COUPL")))
                    if (const auto p = check.problem(where, rs.fieldName(i), v))
                        problems << *p;
            }
        }
    };
    checkTable(QStringLiteral("Program"), true);
    checkTable(QStringLiteral("Segment"), false);
    // firstColumn leaves out the leading column of kFactors, which is not sent, whereas all ProgZo
    // columns go into the command. "NaN" is accepted as a placeholder in the file; the kFactors
    // writers later leave out a form whose values do not all pass isNumber.
    auto checkValues = [&](const QString& table, int firstColumn) {
        if (!db.tableExists(table))
            return;
        Recordset rs = db.openTable(table);
        for (; !rs.eof(); rs.moveNext())
            for (int i = firstColumn; i < rs.fieldCount(); ++i) {
                const QString v = rs.textOr(rs.fieldName(i));
                if (!isNumber(v) && v != QLatin1String("NaN"))
                    problems << QStringLiteral("%1 \"%2\" holds \"%3\"").arg(table, rs.fieldName(i), v.left(40));
            }
    };
    checkValues(QStringLiteral("kFactors"), 1);
    checkValues(QStringLiteral("ProgZo"), 0);
    return problems;
}

// ---- identities ----------------------------------------------------------------------

void SettingsWriter::GetKivInfo()
{
    const QString src = QStringLiteral("GetKivInfo");
    // The answers are gathered in a local identity and copied to target only after the last query
    // has succeeded. A failure halfway therefore leaves the earlier target as it was, not a
    // mixture of two controllers.
    failingAs(src, QStringLiteral("Reading KIV Identity Failed."), [&] {
        prgStatus.set(1, 1, 8);
        UpdateProgress();
        ShowStatus(1, QStringLiteral("Getting Info..."));
        // Clears the status and then reads the error queue once, dropping the reply, so that an
        // error left by earlier commands is not taken for a result of this step.
        wr(QStringLiteral("*CLS"));
        query(QStringLiteral(":SYST:ERR?"));
        TargetIdentity t;
        t.IDN = ControllerIdentityText(query(QStringLiteral("*IDN?")), src);
        ParseIDN(t.IDN, t.Model, t.FirmwareRev, t.Assembly, t.MOD);
        t.SupportsProgZo = t.caps().progZo;
        t.SupportsCatalog = t.caps().keyLock;
        t.SupportsExtendedQuery = t.caps().extendedQuery;
        mark();

        // One reply serves several purposes: the keys it contains show whether the controller
        // knows PHAS1 and current protection, and its FREQ and FORM values are used further down.
        const QString def = query(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
        t.SupportsExecPhase = def.contains(QLatin1String("PHAS1"), Qt::CaseInsensitive);
        t.SupportsCurrentProtect = def.contains(QLatin1String("CURR:PROT:LEV"), Qt::CaseInsensitive);
        t.VoltageProtect = ReadControllerOptions(ControllerOption::VoltageProtect, t.IDN) == QLatin1String("True");
        t.MasterSlave = ReadControllerOptions(ControllerOption::MasterSlave, t.IDN) == QLatin1String("True");
        const auto freq = DefinitionValue(def, QStringLiteral("FREQ"));
        if (freq && KivText::leadingNumber(*freq) == 0)
            wr(QStringLiteral(":PROG:DEF ;:PROG:EXEC"));
        mark();

        const int amplifiers = AmplifierCount(*mKiv, t.Model, t.SupportsExtendedQuery);
        // A definition without FORM gives an empty text, which toInteger refuses. The step then
        // fails instead of assuming a form, because the value is needed to put the controller back
        // after the probing.
        t.Form = toInteger(DefinitionValue(def, QStringLiteral("FORM")).value_or(QString()), src);
        int lastForm = t.Form;
        const FormSupport forms = DetectSupportedForms(
            *mKiv, t.IDN, t.Model, t.SupportsExtendedQuery, amplifiers, false, lastForm,
            [this](int form) {
                ShowStatus(1, QStringLiteral("Determined Form %1 not supported...").arg(form));
                DelaySeconds(mFormProbeWait);
            },
            [this] { mark(); });
        t.FormSupported = forms.supported;
        mark();
        // Probing may have selected other forms, and lastForm follows them. If the controller was
        // on form 1 and the probe ended on form 3, form 1 is selected again; if nothing moved, no
        // command is sent.
        if (lastForm != t.Form)
            wr(QStringLiteral(":SOUR:FORM %1").arg(t.Form));
        mark();

        t.MaxBanks = 1;
        t.MaxWaveforms = t.caps().waveformsPerBank;
        // The bank query goes only to models that have waveform banks, because the first condition
        // short-circuits the second. A reply of 1 or more gives 8 banks, and 0 leaves the single
        // bank.
        if (t.caps().waveformBanks && toInteger(firstField(query(QStringLiteral(":PROG:WFBANK?"))), src) > 0)
            t.MaxBanks = 8;
        target = t;
        // Runs after target has been filled and reads the other side, the file's identity, from
        // the Info table. Both are then ready for the comparisons in the sending steps.
        GetKivInfoDB(false);
    });
}

void SettingsWriter::GetKivInfoDB(bool forTarget)
{
    // Never fails: a field that cannot be read keeps its value.
    auto read = [&](Recordset& rs, const char* field, auto&& apply) {
        try {
            apply(rs.text(QString::fromLatin1(field)));
        } catch (const KivError&) {
        }
    };
    auto flag = [](const QString& v) {
        // The lowest bit of the whole part decides, so "1" and "-1" are true and "0" and "2" are
        // false. The bound of 1e15 and the finite test keep the conversion to qint64 within its
        // range.
        const double n = KivText::leadingNumber(v);
        return std::isfinite(n) && std::fabs(n) < 1e15 && (qint64(n) & 1) != 0;
    };
    // A count within what the model allows; anything else keeps `kept`.
    auto count = [](const QString& v, int low, int high, int kept) {
        // The range is tested before the conversion, so no infinite or oversized number is cast to
        // int. With limits 1 to 8, "3.9" gives 3 while "12" keeps the value passed as kept.
        const double n = KivText::leadingNumber(v);
        return std::isfinite(n) && n >= low && n <= high ? int(n) : kept;
    };
    try {
        Recordset rs = mdb.openTable(QStringLiteral("Info"));
        if (rs.eof())
            return;
        // With forTarget the database stands in for the connected controller and fills target;
        // without it the same table describes where the file came from. An empty or unreadable
        // Info table leaves either one as it was.
        if (forTarget) {
            TargetIdentity& t = target;
            read(rs, "IDN", [&](const QString& v) { t.IDN = v.trimmed(); });
            read(rs, "Model", [&](const QString& v) { t.Model = v.trimmed(); });
            read(rs, "Assembly", [&](const QString& v) { t.Assembly = v.trimmed(); });
            read(rs, "MOD", [&](const QString& v) { t.MOD = v.trimmed(); });
            read(rs, "Firmware Rev", [&](const QString& v) { t.FirmwareRev = float(KivText::leadingNumber(v)); });
            read(rs, "Supports ProgZo", [&](const QString& v) { t.SupportsProgZo = flag(v); });
            read(rs, "Supports Catalog", [&](const QString& v) { t.SupportsCatalog = flag(v); });
            read(rs, "Supports Extended Query", [&](const QString& v) { t.SupportsExtendedQuery = flag(v); });
            read(rs, "Supports Exec Phase", [&](const QString& v) { t.SupportsExecPhase = flag(v); });
            read(rs, "Supports Current Protect", [&](const QString& v) { t.SupportsCurrentProtect = flag(v); });
            // The options are looked up by the identity text, so IDN must have been read before
            // this line. The branch for the file keeps the same order.
            t.VoltageProtect = ReadControllerOptions(ControllerOption::VoltageProtect, t.IDN) == QLatin1String("True");
            t.MasterSlave = ReadControllerOptions(ControllerOption::MasterSlave, t.IDN) == QLatin1String("True");
            read(rs, "Supported Forms", [&](const QString& v) {
                for (int f = 1; f <= 3; ++f)
                    t.FormSupported[f] = v.contains(QChar(u'0' + f));
            });
            read(rs, "Max Banks", [&](const QString& v) { t.MaxBanks = count(v, 1, 8, t.MaxBanks); });
            read(rs, "Max Waveforms", [&](const QString& v) { t.MaxWaveforms = count(v, 0, 99, t.MaxWaveforms); });
        } else {
            FileIdentity& f = file;
            read(rs, "Model", [&](const QString& v) { f.Model = v.trimmed(); });
            read(rs, "MOD", [&](const QString& v) { f.MOD = v.trimmed(); });
            read(rs, "Firmware Rev", [&](const QString& v) { f.FirmwareRev = float(KivText::leadingNumber(v)); });
            read(rs, "Supports ProgZo", [&](const QString& v) { f.SupportsProgZo = flag(v); });
            read(rs, "Supports Current Protect", [&](const QString& v) { f.SupportsCurrentProtect = flag(v); });
            read(rs, "Query Flags", [&](const QString& v) { f.QueryFlags = count(v, 0, 32767, f.QueryFlags); });
            read(rs, "Supported Forms", [&](const QString& v) {
                f.SupportedForms = v;
                for (int k = 1; k <= 3; ++k)
                    f.FormSupported[k] = v.contains(QChar(u'0' + k));
            });
            read(rs, "IDN", [&](const QString& v) { f.IDN = v.trimmed(); });
            f.VoltageProtect = ReadControllerOptions(ControllerOption::VoltageProtect, f.IDN) == QLatin1String("True");
            f.MasterSlave = ReadControllerOptions(ControllerOption::MasterSlave, f.IDN) == QLatin1String("True");
            // The option alone is not enough for a file: its Setup table must also yield a System
            // State. Otherwise the flag is taken back here, since SendSetup would ask for that
            // field, fail on it and abandon the rest of the setup.
            if (f.MasterSlave) {
                try {
                    Recordset setup = mdb.openTable(QStringLiteral("Setup"));
                    setup.text(QStringLiteral("System State"));
                } catch (const KivError&) {
                    f.MasterSlave = false;
                }
            }
        }
    } catch (const KivError&) {
    }
}

// ---- setup -------------------------------------------------------------------------------

void SettingsWriter::sendSetupField(const QString& command, const QVariantMap& row, const QString& field,
                                    QString value)
{
    // An empty value means "take it from the row", and an empty command means "send nothing, only
    // update the session window". The copy is changed after the command, so a command that throws
    // leaves the window showing the old setting.
    if (value.isEmpty())
        value = rowText(row, field);
    if (!command.isEmpty())
        wr(command + QStringLiteral(" ") + value);
    if (SettingsLender* l = lender())
        l->MirrorSetupField(field, value);
}

void SettingsWriter::SendSetup()
{
    const QString src = QStringLiteral("SendSetup");
    failingAs(src, QStringLiteral("Writing Setup Failed."), [&] {
        // The whole row is read before the first command. Missing fields are still noticed only
        // when their turn comes, so a failure can leave the earlier settings already applied.
        const QVariantMap row = readRow(mdb, QStringLiteral("Setup"));
        prgStatus.set(1, 1, 18);
        UpdateProgress();
        ShowStatus(2, QStringLiteral("Writing Setup..."));

        sendSetupField(QStringLiteral(":VOLT:LIM:MIN"), row, QStringLiteral("Volt Lim Min"));
        mark();
        sendSetupField(QStringLiteral(":VOLT:LIM:MAX"), row, QStringLiteral("Volt Lim Max"));
        // Output off, and program 0 at the lowest voltage.
        if (SettingsLender* l = lender())
            l->SetOutputButton(false);
        else
            wr(QStringLiteral(":OUTP 0"));
        // The voltage is the file's own lower limit, which was sent as a limit a few lines above.
        // A file with Volt Lim Min 5 thus defines and executes program 0 with VOLT,5 and direct
        // coupling.
        wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF WAVEFORM,1,VOLT,%1,COUPL,DIRECT;:PROG:EXEC")
               .arg(rowText(row, QStringLiteral("Volt Lim Min"))));
        // This field is optional, unlike those fetched with rowText: a missing column, a null and
        // a value that is no 16-bit whole number all give program 0.
        file.ExecutingProgram = 0;
        if (row.contains(QStringLiteral("Executing Program"))) {
            const auto v = KivText::parseInvariant(row.value(QStringLiteral("Executing Program")).toString());
            const auto i = v ? KivText::toInt16(*v) : std::nullopt;
            file.ExecutingProgram = i ? *i : 0;
        }
        mark();
        sendSetupField(QStringLiteral(":VOLT:ALC"), row, QStringLiteral("CSC"));
        mark(2);
        if (target.SupportsProgZo && file.SupportsProgZo) {
            // The state is forced to 1 for the time the value is written and then replaced by the
            // file's own state. The state has to come last, or a file with the function off would
            // leave it on.
            wr(QStringLiteral(":IMPED:STAT 1"));
            sendSetupField(QStringLiteral(":IMPED"), row, QStringLiteral("ProgZo Value"));
            sendSetupField(QStringLiteral(":IMPED:STAT"), row, QStringLiteral("ProgZo State"));
        }
        mark();
        sendSetupField(QStringLiteral(":RAMP"), row, QStringLiteral("Volt Ramp"));

        // Frequency span.
        mark();
        const QString p0 = query(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
        double present = KivText::leadingNumber(DefinitionValue(p0, QStringLiteral("FREQ")).value_or(QString()));
        const double fmin = toNumber(rowText(row, QStringLiteral("Freq Lim Min")), src);
        double fmax = toNumber(rowText(row, QStringLiteral("Freq Lim Max")), src);
        if (target.caps().smallFamily) {
            // The old frequency limits are opened wide before the span and the frequency are
            // changed, so they cannot stand in the way. The file's limits follow after the span.
            wr(QStringLiteral(":FREQ:LIM:MIN 0;:FREQ:LIM:MAX 9999"));
            const float span = file.caps().smallFamily
                                   ? float(toNumber(rowText(row, QStringLiteral("Freq Span")), src))
                                   : 1200.0f;
            const QString spanText = KivText::singleText(span);
            // fmax feeds the frequency test after the limits. With a file from another family the
            // span is 1200, so a Freq Lim Max of 5000 is lowered to 1200 for that test.
            if (span < fmax)
                fmax = span;
            // The running frequency is brought down before the span shrinks beneath it: at 2000
            // with a span of 1200, ":SOUR:FREQ 1200" goes first. present is updated too, so the
            // later test compares with what the controller now has.
            if (present > span) {
                wr(QStringLiteral(":SOUR:FREQ ") + spanText);
                present = span;
            }
            mKiv->WrRaw(QStringLiteral(":FREQ:SPAN ") + spanText);
            // The span command has just been written raw. The empty command here only passes the
            // value on to the session window, and spanText replaces the file's field because the
            // span may be the 1200 default.
            sendSetupField(QString(), row, QStringLiteral("Freq Span"), spanText);
            DelaySeconds(mSpanWait);
            wr(QStringLiteral("~"));
        }
        mark();
        sendSetupField(QStringLiteral(":FREQ:LIM:MIN"), row, QStringLiteral("Freq Lim Min"));
        mark();
        sendSetupField(QStringLiteral(":FREQ:LIM:MAX"), row, QStringLiteral("Freq Lim Max"));
        // The present frequency is moved only when it lies outside the new limits, and then to the
        // nearer one. With limits 47 and 63, 45 becomes 47, 70 becomes 63 and 60 causes no
        // command.
        if (present < fmin)
            wr(QStringLiteral(":SOUR:FREQ ") + KivText::singleText(float(fmin)));
        else if (present > fmax)
            wr(QStringLiteral(":SOUR:FREQ ") + KivText::singleText(float(fmax)));

        mark();
        // From here on an optional setting needs both sides: the target must understand the
        // command and the file's controller must have had the feature. Otherwise the field is not
        // even read, so its absence does not fail the step.
        if (target.caps().keyLock && file.caps().keyLock)
            sendSetupField(QStringLiteral(":SYST:KLOCK"), row, QStringLiteral("Key Lock State"));
        mark();
        if (target.SupportsCurrentProtect && file.SupportsCurrentProtect)
            sendSetupField(QStringLiteral(":IPROT:STAT"), row, QStringLiteral("Current Protect State"));
        mark();
        if (target.VoltageProtect && file.VoltageProtect)
            sendSetupField(QStringLiteral(":VPROT:STAT"), row, QStringLiteral("Voltage Protect State"));
        mark();
        // Kept even when nothing is sent, because SendProgram uses it as the AUTORMS value of
        // programs that have none. A file whose mode is 3 gets 1 without its field being read.
        file.TransRmsMode = file.caps().transRmsMode == 3
                                ? 1
                                : toInteger(rowText(row, QStringLiteral("Transient RMS State")), src);
        if (target.caps().transRmsMode == 2 && file.caps().transRmsMode == 2)
            sendSetupField(QStringLiteral(":TRANS:AUTO"), row, QStringLiteral("Transient RMS State"));
        mark();
        if (target.MasterSlave && file.MasterSlave)
            sendSetupField(QStringLiteral(":SYST:STAT"), row, QStringLiteral("System State"));
        mark();
        if (target.caps().initialVoltage && file.caps().initialVoltage)
            sendSetupField(QStringLiteral(":VOLT:INIT"), row, QStringLiteral("Initial Voltage"));
        mark();
        sendSetupField(QStringLiteral(":SENS:PATH"), row, QStringLiteral("Sense Path"));
        mark();
        // The bank number is remembered for the file in any case, but a target with a single bank
        // gets no bank command.
        file.WaveformBank = toInteger(rowText(row, QStringLiteral("Waveform Bank")), src);
        if (target.MaxBanks > 1)
            sendSetupField(QStringLiteral(":PROG:WFBANK"), row, QStringLiteral("Waveform Bank"));
        mark();
        sendSetupField(QStringLiteral(":RANGE"), row, QStringLiteral("Output Range"));
    });
}

bool SettingsWriter::SendHardwareConfig()
{
    const QString src = QStringLiteral("HardwareConfig");
    return failingAs(src, QStringLiteral("Writing Hardware Configuration Failed."), [&] {
        const QVariantMap row = readRow(mdb, QStringLiteral("Setup"));
        prgStatus.set(1, 1, 4);
        UpdateProgress();
        ShowStatus(3, QStringLiteral("Writing Hardware Configuration..."));
        const bool applies =
            (target.caps().smallFamily && file.caps().smallFamily) || target.SupportsExtendedQuery;
        // Nothing is sent when the families do not match and the target has no extended query. The
        // progress still runs to its end, from 1 by 3 to the maximum of 4, and false tells the
        // caller that the step did not apply.
        if (!applies) {
            mark(3);
            return false;
        }
        // Values that the file's reader could not ask its controller for
        // are defaults, not the hardware's: they are not written.
        auto defaulted = [&](int flag, const QString& field) {
            // A set bit marks a value the file's controller was never able to supply. The call
            // also adds a note, so it belongs last in a condition, after the tests of whether the
            // target takes the field at all.
            if (!(file.QueryFlags & flag))
                return false;
            mNotes << QStringLiteral("%1 was not written: the settings file holds no value read from its "
                                     "controller.").arg(field);
            return true;
        };
        if (!target.caps().kiv5t)
            sendSetupField(QStringLiteral("CAL:VAL:XFMRRATIO"), row, QStringLiteral("Xfmr Ratio"));
        mark();
        if (!defaulted(QueryFlag::AmpsVoltsRatio, QStringLiteral("Amps Volts Ratio")))
            sendSetupField(QStringLiteral(":CAL:VAL:AVR"), row, QStringLiteral("Amps Volts Ratio"));
        mark();
        // Because support is tested first, a target without extended query produces no note about
        // a CT location it would not have received anyway.
        if (target.SupportsExtendedQuery && !defaulted(QueryFlag::CtLocation, QStringLiteral("CT Location")))
            sendSetupField(QStringLiteral(":CAL:VAL:CTLOC"), row, QStringLiteral("CT Location"));
        mark();
        if (!target.caps().largeFamily && !target.caps().kiv5t &&
            !defaulted(QueryFlag::Amplifiers, QStringLiteral("Amplifiers")))
            sendSetupField(QStringLiteral(":CAL:VAL:AMPLIFIERS"), row, QStringLiteral("Amplifiers"));
        // True says that the step applied to this controller. Single values may still have been
        // withheld, and mNotes names those.
        return true;
    });
}

// ---- calibration -------------------------------------------------------------------------

WriteOutcome SettingsWriter::SendKFactorsKIV7()
{
    const QString src = QStringLiteral("SendKFactorsKIV7");
    // A file without the table is an ordinary outcome and is answered before failingAs, so it does
    // not appear as a failure.
    if (!mdb.tableExists(QStringLiteral("kFactors")))
        return WriteOutcome::NotInFile;
    return failingAs(src, QStringLiteral("Writing kFactors Failed."), [&] {
        // The table by position: twelve rows, columns 1..3 for forms 1..3.
        std::vector<QStringList> rows;
        {
            // The inner block closes the recordset before any command is sent and before CopyTable
            // works on the same table. Columns are taken by position, so their names do not
            // matter, but there must be four.
            Recordset rs = mdb.openTable(QStringLiteral("kFactors"));
            if (rs.fieldCount() < 4)
                throw KivError(DbErr::MissingField, src, QStringLiteral("Table kFactors has no column for each form."));
            for (; !rs.eof(); rs.moveNext())
                rows.push_back({rs.textOr(rs.fieldName(1)), rs.textOr(rs.fieldName(2)), rs.textOr(rs.fieldName(3))});
        }
        // Twelve rows are the minimum here, and further rows are read but not used.
        // SendKFactorsKIV74 is stricter and takes exactly ten.
        if (rows.size() < 12)
            throw KivError(DbErr::NoCurrentRecord, src,
                           QStringLiteral("Table kFactors has %1 rows, 12 expected.").arg(rows.size()));
        prgStatus.set(1, 1, 4);
        UpdateProgress();
        bool wrote = false;
        for (int n = 1; n <= 3; ++n) {
            if (!target.FormSupported[n])
                continue;
            prgStatus.Value = n;
            UpdateProgress();
            ShowStatus(4, QStringLiteral("Writing kFactors for Form %1...").arg(n));
            QVector<int> pick;
            // Form 1 of an M7160 takes the rows that M7160FormOneRows names, in that order. All
            // other combinations send rows 0 to 11 as stored.
            if (n == 1 && target.MOD == QLatin1String("M7160"))
                pick = M7160FormOneRows();
            else
                for (int r = 0; r < 12; ++r)
                    pick << r;
            QStringList values;
            bool usable = file.FormSupported[n];
            for (int r : pick) {
                // The three form columns were stored from index 0, so form 2 reads index 1, which
                // was column 2 of the table. One value that is no number makes the whole set
                // unusable, because a partial list would shift the factors after the gap.
                values << rows[size_t(r)][n - 1];
                usable = usable && isNumber(values.last());
            }
            // A form the file's controller never had holds placeholders,
            // not calibration.
            if (!usable) {
                mNotes << QStringLiteral("kFactors of form %1 were not written: the settings file holds none "
                                         "measured for it.").arg(n);
                continue;
            }
            // The form is selected in the same message as the factors, which apply to the form in
            // force. The selection remains on the last form written.
            wr(QStringLiteral(":SOUR:FORM %1;:CAL:KFACTORS ").arg(n) + values.join(u','));
            wrote = true;
        }
        // The session window's table is copied only if at least one form was sent. If all were
        // withheld, its old factors still describe the controller.
        if (wrote)
            if (SettingsLender* l = lender())
                l->CopyTable(mdb, QStringLiteral("kFactors"));
        prgStatus.Value = 4;
        UpdateProgress();
        return wrote ? WriteOutcome::Done : WriteOutcome::NothingToWrite;
    });
}

WriteOutcome SettingsWriter::SendKFactorsKIV74()
{
    const QString src = QStringLiteral("SendKFactorsKIV74");
    if (!mdb.tableExists(QStringLiteral("kFactors")))
        return WriteOutcome::NotInFile;
    return failingAs(src, QStringLiteral("Writing kFactors Failed."), [&] {
        QStringList factors;
        {
            Recordset rs = mdb.openTable(QStringLiteral("kFactors"));
            if (rs.fieldCount() < 2)
                throw KivError(DbErr::MissingField, src, QStringLiteral("Table kFactors has no value column."));
            for (; !rs.eof(); rs.moveNext())
                factors << rs.textOr(rs.fieldName(1));
        }
        // The rows have fixed meanings by position, and index 9 is used below, so any other count
        // is refused before the first command.
        if (factors.size() != 10)
            throw KivError(DbErr::NoCurrentRecord, src,
                           QStringLiteral("Table kFactors has %1 rows, 10 expected.").arg(factors.size()));
        prgStatus.set(1, 1, 3);
        UpdateProgress();
        auto numeric = [](const QStringList& v) {
            for (const QString& s : v)
                if (!isNumber(s))
                    return false;
            return true;
        };
        bool wrote = false;
        if (target.FormSupported[1]) {
            // Nine factors are sent from ten rows. Form 1 takes row 9 in the seventh place, giving
            // 0, 1, 2, 3, 4, 5, 9, 7, 8, whereas the other forms send rows 0 to 8 in order. Rows 6
            // and 9 are thus two values for the same place.
            const QStringList v{factors[0], factors[1], factors[2], factors[3], factors[4],
                                factors[5], factors[9], factors[7], factors[8]};
            if (file.FormSupported[1] && numeric(v)) {
                ShowStatus(4, QStringLiteral("Writing kFactors for Form 1..."));
                wr(QStringLiteral(":SOUR:FORM 1"));
                wr(QStringLiteral(":CAL:KFACTORS ") + v.join(u','));
                wrote = true;
            } else {
                mNotes << QStringLiteral("kFactors of form 1 were not written: the settings file holds none "
                                         "measured for it.");
            }
        }
        int form = 0;
        QString text;
        // Forms 2 and 3 share one set of factors. When the target has both, the set is written
        // once, with form 3 selected; otherwise the form that exists is used.
        if (target.FormSupported[2] && target.FormSupported[3]) {
            form = 3;
            text = QStringLiteral("Writing kFactors for Form 2 and 3...");
        } else if (target.FormSupported[2]) {
            form = 2;
            text = QStringLiteral("Writing kFactors for Form 2...");
        } else if (target.FormSupported[3]) {
            form = 3;
            text = QStringLiteral("Writing kFactors for Form 3...");
        }
        if (form) {
            const QStringList v = factors.mid(0, 9);
            // Either form in the file is enough, since both are described by the same rows.
            if ((file.FormSupported[2] || file.FormSupported[3]) && numeric(v)) {
                ShowStatus(4, text);
                prgStatus.Value = 2;
                UpdateProgress();
                wr(QStringLiteral(":SOUR:FORM %1").arg(form));
                wr(QStringLiteral(":CAL:KFACTORS ") + v.join(u','));
                wrote = true;
            } else {
                mNotes << QStringLiteral("kFactors of forms 2 and 3 were not written: the settings file holds "
                                         "none measured for them.");
            }
        }
        if (wrote)
            if (SettingsLender* l = lender())
                l->CopyTable(mdb, QStringLiteral("kFactors"));
        prgStatus.Value = 3;
        UpdateProgress();
        return wrote ? WriteOutcome::Done : WriteOutcome::NothingToWrite;
    });
}

WriteOutcome SettingsWriter::SendProgZoCal()
{
    const QString src = QStringLiteral("SendProgZoCal");
    if (!mdb.tableExists(QStringLiteral("ProgZo")))
        return WriteOutcome::NotInFile;
    return failingAs(src, QStringLiteral("Writing ProgZo Failed."), [&] {
        Recordset rs = mdb.openTable(QStringLiteral("ProgZo"));
        // A table without a row is treated like a missing table and nothing is sent.
        if (rs.eof())
            return WriteOutcome::NotInFile;
        ShowStatus(7, QStringLiteral("Writing ProgZo Cal..."));
        prgStatus.set(1, 1, 2);
        UpdateProgress();
        QStringList values;
        // The order of the table's columns is the order of the command's parameters, so reordering
        // the columns would assign the values wrongly. They are copied out so that the recordset
        // can be closed before the write.
        for (int i = 0; i < rs.fieldCount(); ++i)
            values << rs.text(rs.fieldName(i));
        rs.close();
        wr(QStringLiteral(":SOUR:IMPED:CAL ") + values.join(u','));
        if (SettingsLender* l = lender())
            l->CopyTable(mdb, QStringLiteral("ProgZo"));
        prgStatus.Value = prgStatus.Max;
        UpdateProgress();
        return WriteOutcome::Done;
    });
}

// ---- programs and waveforms --------------------------------------------------------------

void SettingsWriter::ReadTargetCatalog()
{
    // Both records are cleared on each call, so nothing from an earlier write survives. Without a
    // catalog the presence flags stay false, and SendProgram asks the controller about each
    // program instead of using them.
    mProgramPresent.fill(false);
    mProgramWritten.fill(false);
    if (!target.SupportsCatalog)
        return;
    for (int n : ParseProgramCatalog(query(QStringLiteral(":PROG:CAT?"))))
        mProgramPresent[n] = true;
}

void SettingsWriter::SendProgram(int n, bool unconditional)
{
    const QString src = QStringLiteral("SendProgram");
    const QString header = QStringLiteral("Writing Program %1 Failed.").arg(n);
    // The work runs in a fixed order: build and check the texts, find out whether the program
    // exists, delete it, define it, add its segments, select or execute program 0. A program that
    // exists on the controller but has no row in the file is deleted and not defined again.
    failingAs(src, header, [&] {
        if (n < 0 || n > 99)
            throw KivError(KivErr::BadData, src, QStringLiteral("Program number %1 is out of range.").arg(n));
        ShowStatus(5, QStringLiteral("Writing Program %1...").arg(n));
        mark();
        bool written = false;
        bool present = false;
        const bool level1 = target.caps().transRmsMode == 1;

        // The program's row, adapted to the target, and its segments: read
        // and checked before anything goes to the controller. A session
        // window writes from its cache, which holds what controllers
        // replied, so the keys and values are checked here too.
        auto checkItem = [&](const QString& key, const QString& value, bool words) {
            if (!isKey(key))
                throw KivError(KivErr::BadData, src, QStringLiteral("\"%1\" is not a controller key.").arg(key.left(40)));
            if (!isNumber(value) && !(words && isProgramWord(value)))
                throw KivError(KivErr::BadData, src,
                               QStringLiteral("%1 holds \"%2\", which is not a setting.").arg(key, value.left(40)));
        };
        // The session window's copy follows the controller; its failure is
        // told in the results and never stops a program half written.
        auto mirror = [&](const auto& update) {
            try {
                update();
            } catch (const KivError& e) {
                mNotes << QStringLiteral("Program %1: the session window's copy was not updated (%2).")
                              .arg(n).arg(e.description());
            }
        };
        QStringList pairs;
        bool hasRow = false;
        if (mdb.tableExists(QStringLiteral("Program"))) {
            Recordset rs = mdb.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), n));
            if (!rs.eof()) {
                hasRow = true;
                // These flags record which optional keys the row supplied. Keys the target does
                // not know are dropped in the loop, and keys it expects but the row lacks are
                // added after it.
                bool phas1 = false, currProt = false, autoRms = false;
                QString currLim;
                for (int i = 1; i < rs.fieldCount(); ++i) {
                    const QString key = rs.fieldName(i);
                    QString value = rs.textOr(key);
                    checkItem(key, value, true);
                    if (key == QLatin1String("CURR:LIM"))
                        currLim = value;
                    if (key == QLatin1String("PHAS1")) {
                        if (!target.SupportsExecPhase)
                            continue;
                        phas1 = true;
                    } else if (key == QLatin1String("CURR:PROT:LEV") || key == QLatin1String("CURR:PROT:TOUT")) {
                        if (!target.SupportsCurrentProtect)
                            continue;
                        currProt = true;
                    } else if (key == QLatin1String("AUTORMS")) {
                        if (!level1)
                            continue;
                        autoRms = true;
                    } else if (key == QLatin1String("FORM")) {
                        // The form is replaced only when the target lacks it, by the highest one
                        // it has. Form 3 on a target with forms 1 and 2 is written as 2, with a
                        // note. If no form is known to be supported, the value stays unchanged.
                        const int form = toInteger(value, src);
                        if (form < 1 || form > 3)
                            throw KivError(KivErr::BadData, src,
                                           QStringLiteral("FORM %1 is not an output form.").arg(value));
                        if (!target.FormSupported[form]) {
                            int best = 0;
                            for (int f = 3; f >= 1 && !best; --f)
                                if (target.FormSupported[f])
                                    best = f;
                            if (best) {
                                mNotes << QStringLiteral("Program %1: form %2 is not supported by the controller; "
                                                         "form %3 was written.").arg(n).arg(form).arg(best);
                                value = QString::number(best);
                            }
                        }
                    }
                    pairs << key << value;
                }
                if (target.SupportsExecPhase && !phas1)
                    pairs << QStringLiteral("PHAS1") << QStringLiteral("0");
                // A row without current protection gets its own current limit as the level and a
                // time of 1. CURR:LIM 12.5 gives "CURR:PROT:LEV,12.5,CURR:PROT:TOUT,1". Without a
                // limit there is nothing to derive it from, and the program fails before anything
                // is sent.
                if (target.SupportsCurrentProtect && !currProt) {
                    if (currLim.isEmpty())
                        throw KivError(DbErr::MissingField, src,
                                       QStringLiteral("Field \"CURR:LIM\" is missing from program %1.").arg(n));
                    pairs << QStringLiteral("CURR:PROT:LEV") << currLim << QStringLiteral("CURR:PROT:TOUT")
                          << QStringLiteral("1");
                }
                // The value was set by SendSetup from the file's setup, so the setup has to be
                // sent before programs that depend on it.
                if (level1 && !autoRms)
                    pairs << QStringLiteral("AUTORMS") << QString::number(file.TransRmsMode);
            }
        }
        // Segments, in SEG order.
        QList<QPair<int, QString>> segs;
        // The sorting is essential: the segments are sent in list order, and the final one is
        // given the LAST mark. Column 0, the program number, is left out of the text because the
        // program is selected by name beforehand.
        if (hasRow && mdb.tableExists(QStringLiteral("Segment"))) {
            Recordset rs = mdb.openRecordset(Query(QStringLiteral("Segment"))
                                                 .where(QStringLiteral("Program"), n)
                                                 .orderBy(QStringLiteral("SEG")));
            for (; !rs.eof(); rs.moveNext()) {
                QStringList p;
                for (int i = 1; i < rs.fieldCount(); ++i) {
                    const QString value = rs.textOr(rs.fieldName(i));
                    checkItem(rs.fieldName(i), value, false);
                    p << rs.fieldName(i) << value;
                }
                segs.append({rs.toLong(QStringLiteral("SEG")), p.join(u',')});
            }
        }

        // Program 0 is not asked about and, unless the write is unconditional, is redefined
        // without being deleted. For the others the catalog read earlier decides, or the
        // controller's own definition when there is no catalog.
        if (!unconditional && n > 0) {
            if (target.SupportsCatalog) {
                present = mProgramPresent[n];
            } else {
                const QString reply = query(QStringLiteral(":PROG:NAME %1;:PROG:DEF?").arg(n));
                // Nothing has been changed yet, but the query has selected program n. Setting the
                // flag makes the end of the step select program 0 again.
                written = true;
                const auto freq = DefinitionValue(reply, QStringLiteral("FREQ"));
                // A frequency of 0 means the program does not exist. A reply without a frequency
                // answers neither way, so the step stops here, before the delete.
                if (!freq || freq->isEmpty())
                    throw EmptyField();
                present = KivText::leadingNumber(*freq) != 0;
            }
        }
        if (unconditional || present) {
            // An unconditional write deletes without having asked whether the program exists.
            wr(QStringLiteral(":PROG:NAME %1;:PROG:DEL").arg(n));
            written = true;
            // The program is gone from the controller now: a failure to
            // update the session window's copy must not stop the write
            // before the program is defined again.
            if (SettingsLender* l = lender())
                mirror([&] {
                    l->ClickProgramNode(QStringLiteral("P%1").arg(n));
                    l->DeleteSelectedProgram(true);
                });
        }

        if (hasRow) {
            const QString definition = pairs.join(u',');
            wr(QStringLiteral(":PROG:NAME %1;:PROG:DEF ").arg(n) + definition);
            written = true;
            SettingsLender* l = lender();
            Database* ldb = l ? l->lenderDatabase() : nullptr;
            if (ldb)
                mirror([&] {
                    // Removing the old rows and storing the new record are committed together, so
                    // the copy does not end up with the program missing if the second part fails.
                    // The record has the form of a reply, for example "Program,5,FREQ,60".
                    Transaction t(*ldb);
                    DeleteProgramRows(*ldb, n);
                    StoreProgramRecord(*ldb, qint16(n), QStringLiteral("Program,%1,").arg(n) + definition);
                    t.commit();
                });

            // Segments, collected into writes of about 7000 characters.
            const bool small = target.caps().smallFamily;
            if (small) {
                // The cut is made at the segment numbered 50, not at the fiftieth entry. With
                // segments 1 to 53 it is found at index 49, and 53 - 49 - 1 = 3 segments are noted
                // and dropped. Cutting before the loop makes segment 50 the final one, so it
                // receives LAST.
                for (int i = 0; i < segs.size(); ++i)
                    if (segs[i].first == 50 && i + 1 < segs.size()) {
                        mNotes << QStringLiteral("Program %1: the controller holds 50 segments; segments after "
                                                 "segment 50 (%2 of them) were not written.")
                                      .arg(n).arg(segs.size() - i - 1);
                        segs = segs.mid(0, i + 1);
                        break;
                    }
            }
            QString collected;
            QStringList mirrorRows;
            for (int i = 0; i < segs.size(); ++i) {
                ShowStatus(5, QStringLiteral("Writing Program %1, Segment %2...").arg(n).arg(segs[i].first));
                QString text = segs[i].second;
                // LAST belongs to the final segment alone, and that segment also forces out
                // whatever is still collected. A program without segments skips the loop and sends
                // no further definition.
                const bool last = i + 1 == segs.size();
                if (last)
                    text += QStringLiteral(",LAST");
                mirrorRows << QStringLiteral("Program,%1,").arg(n) + text;
                mark();
                if (!collected.isEmpty())
                    collected += u',';
                collected += text;
                // The size is tested after the segment was added, so a write may exceed 7000 by
                // part of one segment, and a segment is never split. With segments of 60
                // characters and a comma between them, 114 make 6953 and the 115th brings it to
                // 7014, which is sent.
                if (collected.size() > 7000 || last) {
                    wr(QStringLiteral(":PROG:DEF ") + collected);
                    collected.clear();
                }
            }
            // The segments are stored in one go after the controller has received them all, so a
            // failure during the sending leaves none of them in the copy.
            if (ldb && !mirrorRows.isEmpty())
                mirror([&] { StoreSegmentRecordList(*ldb, qint16(n), mirrorRows); });
            mProgramWritten[n] = true;
        }

        // Program 0 is executed once it has been defined. For another program the controller is
        // returned to program 0 if this call moved the selection; after an unconditional write the
        // selection stays on program n.
        if (n == 0 && mProgramWritten[0])
            wr(QStringLiteral("PROG:EXEC"));
        else if (!unconditional && written)
            wr(QStringLiteral("PROG:NAME 0"));
    });
}

void SettingsWriter::SendWaveform(int n, int b)
{
    const QString src = QStringLiteral("SendWaveform");
    // Declared outside the body because the failure text is built after the body has ended and
    // needs the sample number reached.
    int step = 0;
    // A failure names the sample it reached and ends the link's activity.
    const auto failed = [&] {
        if (mKiv)
            emit mKiv->VisaActive(0);
        return QStringLiteral("Writing Waveform %1 Failed (step %2).").arg(n).arg(step);
    };
    failingAs(src, failed, [&] {
        // Waveform 1 is skipped on all controllers, and waveform 2 on a small-family M7283.
        // Returning before the link is marked active means there is no activity to switch off
        // again.
        if (n == 1 || (n == 2 && target.caps().smallFamily && target.MOD == QLatin1String("M7283")))
            return;
        // A bank number below 1 counts as bank 1 for finding the table. A table the file does not
        // have is passed over silently.
        const QString table = ProgramTables::waveformTableName(n, b < 1 ? 1 : b);
        if (!mdb.tableExists(table))
            return;
        emit mKiv->VisaActive(1);
        ShowStatus(6, target.MaxBanks < 2 ? QStringLiteral("Writing Waveform %1...").arg(n)
                                          : QStringLiteral("Writing Waveform %1, Bank %2...").arg(n).arg(b));
        prgStatus.set(1, 1, 1024);
        UpdateProgress();
        wr(QStringLiteral(":PROG:NAME WF%1").arg(n));
        // One element more than the 1024 samples: the last stays 0, and the session window
        // receives all 1025.
        std::vector<float> samples(1025, 0.0f);
        QStringList values;
        {
            Recordset rs = mdb.openTable(table);
            for (step = 1; step <= 1024; ++step) {
                if (rs.eof())
                    throw KivError(DbErr::NoCurrentRecord, src,
                                   QStringLiteral("Table %1 has fewer than 1024 rows.").arg(table));
                // All samples are read and checked before the definition is sent. A short table or
                // a value that is not finite therefore stops the step with the waveform selected
                // but none of its data written.
                samples[size_t(step - 1)] = rs.toSingle(QStringLiteral("Value"));
                if (!std::isfinite(samples[size_t(step - 1)]))
                    throw KivError(DbErr::TypeMismatch, src,
                                   QStringLiteral("Sample %1 of table %2 is not a number.").arg(step).arg(table));
                values << WaveformSampleText(samples[size_t(step - 1)]);
                rs.moveNext();
            }
            // The loop leaves the counter at 1025. Setting it back makes a failure during the
            // sending name the last real sample.
            step = 1024;
        }
        const QString text = QStringLiteral(":PROG:DEF ") + values.join(u',');
        // From here progress counts characters instead of samples. A text of 450 characters moves
        // the value from 1 to 201, 401 and 451, which is exactly the maximum of 450 + 1.
        prgStatus.Max = int(text.size()) + 1;
        UpdateProgress();
        {
            EndOfMessageOff endOff(*mKiv);
            qsizetype at = 0;
            while (text.size() - at >= 200) {
                mKiv->WrRaw(text.mid(at, 200));
                at += 200;
                prgStatus.Value += 200;
                UpdateProgress();
            }
            // Fewer than 200 characters remain. A text whose length is a multiple of 200 leaves
            // nothing, and the extra write is skipped.
            const QString rest = text.mid(at);
            if (!rest.isEmpty())
                mKiv->WrRaw(rest);
            // The marking has to be back on before the empty write below, because that write ends
            // the message. In the opposite order the controller would go on waiting for more data.
            endOff.restore();
            prgStatus.Value += int(rest.size());
            UpdateProgress();
            wr(QString());
        }
        if (SettingsLender* l = lender()) {
            QDateTime date;
            // The date is only information for the session window. If it cannot be read, an
            // invalid date is passed and the waveform is still updated there.
            try {
                date = mdb.tableLastUpdated(table);
            } catch (const KivError&) {
            }
            l->UpdateWaveform(n, b, mFileTitle, date, std::span<const float>(samples.data(), samples.size()));
        }
        emit mKiv->VisaActive(0);
    });
}

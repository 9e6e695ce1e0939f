/*
 * Reads a connected controller's settings over its link and writes them, table by table, into the
 * settings database mdb. SaveInfo has to run first: it sets the identity, the query flags, the
 * current form and the supported forms by which the later steps choose their commands. ReadCatalog
 * likewise fills the presence flags that SaveProgram consults. The table steps collect their
 * replies in memory and write at the end, so a failed exchange leaves the old table. When a window
 * lends its connection, the result goes into its cache database too.
 */
#include "SettingsReader.h"

#include "AppInfo.h"
#include "ControllerOptions.h"
#include "ControllerCapabilities.h"
#include "DbRevision.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "ReadReplies.h"
#include "ReplyParsing.h"
#include "SettingsDatabase.h"
#include "SettingsLender.h"
#include "Timing.h"
#include "VisaErrors.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cmath>
#include <deque>
#include <optional>

namespace {

// What the last store of a program's rows left in a database. Storing the
// same rows again is skipped while nothing was written to the file since
// (the manual program is read back after every setting, mostly unchanged).
struct StoredProgram {
    DbRevision revision; // of the file right after the store
    int program = -1;
    bool defined = false;
    QString definition;
    QStringList segments;
    // The revision is left out on purpose: the caller compares it separately, and only after the
    // rows have matched.
    bool sameRows(const StoredProgram& o) const
    {
        return program == o.program && defined == o.defined && definition == o.definition && segments == o.segments;
    }
};

// One entry per database connection the reader stored into lately.
std::deque<StoredProgram>& storedPrograms()
{
    // One list per thread, so the entries need no lock, and a store made on another thread is not
    // remembered here.
    thread_local std::deque<StoredProgram> stored;
    return stored;
}


using TransferFields::firstField;
using TransferFields::toInteger;
using TransferFields::toNumber;

QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// A required reply field that came back empty: the step fails with an empty
// third line.
struct EmptyField : KivError {
    EmptyField() : KivError(KivErr::BadData, QString(), QString()) {}
};

// Passes a filled field through unchanged, so it can wrap a reply inside an assignment; an empty
// one ends the whole step before its table is written.
QString required(const QString& field)
{
    if (field.isEmpty())
        throw EmptyField();
    return field;
}

} // namespace

// Tells whether a form is worth trying when no configured list exists. With two amplifiers, forms
// 1 and 2 pass and form 3 fails the last test; with includesM5151 only form 3 can pass, and then
// only if the model and the amplifier count allow it.
bool FormToBeProbed(int form, const QString& model, int amplifiers, bool includesM5151)
{
    if (includesM5151 && form < 3)
        return false;
    const ControllerCapabilities caps = ControllerCapabilities::ofModel(model);
    if (form == 3 && (caps.kiv5 || caps.kiv54))
        return false;
    return form <= amplifiers;
}

// Asks the controller only where the query is known to exist; otherwise the count follows from the
// model, 2 for kiv5t and 3 for the rest.
int AmplifierCount(clsKiv& kiv, const QString& model, bool extendedQuery)
{
    const ControllerCapabilities caps = ControllerCapabilities::ofModel(model);
    if (extendedQuery || caps.amplifiersQuery) {
        kiv.Wr(QStringLiteral(":CAL:VAL:AMPLIFIERS?"));
        return toInteger(firstField(kiv.Rd()), QStringLiteral("Amplifiers"));
    }
    return caps.kiv5t ? 2 : 3;
}

// A configured list wins and nothing is sent. Otherwise the candidate forms are tried in turn and
// a KivError from the link counts as "not supported" instead of ending the step. `lastForm` tells
// the caller which form the controller was left in, so that it can restore its own. If 1 and 3 are
// accepted and 2 is refused, the list is "1,3" and lastForm is 3.
FormSupport DetectSupportedForms(clsKiv& kiv, const QString& idn, const QString& model, bool extendedQuery,
                                 int amplifiers, bool impedanceOff, int& lastForm,
                                 const std::function<void(int)>& unsupported, const std::function<void()>& step)
{
    FormSupport forms;
    forms.list = ReadControllerOptions(ControllerOption::SupportedForms, idn);
    forms.fromConfig = !forms.list.isEmpty();
    const bool m5151 = ReadControllerOptions(ControllerOption::IncludesM5151, idn) == QLatin1String("True");
    for (int i = 1; i <= 3; ++i) {
        if (step)
            step();
        if (!forms.fromConfig && FormToBeProbed(i, model, amplifiers, m5151)) {
            bool ok = true;
            try {
                // For the small family and for extended-query controllers no command goes out: a
                // form that passed FormToBeProbed counts as supported, and lastForm keeps its
                // value.
                if (!(ControllerCapabilities::ofModel(model).smallFamily || extendedQuery)) {
                    if (impedanceOff)
                        kiv.Wr(QStringLiteral(":IMPED:STAT 0"));
                    kiv.Wr(QStringLiteral(":SOUR:FORM %1").arg(i));
                    // Set only after the command went through, so a refused form does not count as
                    // the one in use.
                    lastForm = i;
                }
            } catch (const KivError&) {
                ok = false;
            }
            if (ok) {
                if (!forms.list.isEmpty())
                    forms.list += u',';
                forms.list += QString::number(i);
            } else if (unsupported) {
                unsupported(i);
            }
        }
        // A search for the digit is enough because forms are single digits: "1,3" sets entries 1
        // and 3 and clears entry 2. Entry 0 is not touched.
        forms.supported[i] = forms.list.contains(QChar(u'0' + i));
    }
    return forms;
}

SettingsReader::SettingsReader(QObject* parent) : SettingsStep(parent)
{
    // Until ReadCatalog has run, the programs count as present; otherwise SaveProgram with
    // skipAbsent would delete their rows without asking the controller.
    mProgramPresent.fill(true);
}

SettingsReader::~SettingsReader() = default;

// ---- link --------------------------------------------------------------------

void SettingsReader::wr(const QString& command)
{
    // The session is checked here and not in rd(), so a read has to follow a command sent through
    // wr(), as in query().
    if (!mKiv)
        throw KivError(KivErr::BadData, QStringLiteral("SettingsReader"),
                       QStringLiteral("No controller session."));
    mKiv->Wr(command);
}

QString SettingsReader::rd()
{
    return mKiv->Rd();
}

QString SettingsReader::query(const QString& command)
{
    wr(command);
    return rd();
}

QString SettingsReader::readChunk(int count)
{
    return mKiv->ReadChunk(count);
}

// Reflects the status of the link's latest operation, so it must be asked right after readChunk(),
// before another exchange replaces it.
bool SettingsReader::morePending()
{
    return mKiv->VisaStatus() == VisaStatusCode::MoreData;
}

void SettingsReader::visaActive(int state)
{
    // Does nothing without a session, which lets a failure handler call it whatever the cause of
    // the failure was.
    if (mKiv)
        emit mKiv->VisaActive(state);
}

void SettingsReader::readRest()
{
    // The rest of the reply is not needed: read it once and drop it.
    if (mKiv->SimMode) {
        // The simulator is read only when it still holds a reply; the real link below is read
        // directly, past the session's own Rd().
        if (SimulatorLink* sim = mKiv->simulator(); sim && sim->replyPending())
            sim->readReply();
    } else if (mKiv->visa) {
        mKiv->visa->Read();
    }
}

// ---- Identify ----------------------------------------------------------------------

void SettingsReader::SaveInfo()
{
    // The order matters here: the identity decides which queries exist, the definition of program
    // 0 gives the form to return to, and only then may the output, voltage and form be changed.
    // The Info row is written last, when every value in it is known.
    const QString src = QStringLiteral("SaveInfo");
    failingAs(src, QStringLiteral("Capture of KIV Identity failed."), [&] {
        // The bar runs from 1 to 11 for the ten mark() calls below, three of which come from the
        // form probe. A mark added or removed needs the limit changed with it.
        prgStatus.set(1, 1, 11);
        UpdateProgress();
        ShowStatus(1, QStringLiteral("Reading Info..."));

        // Clears the status and reads the error queue once, dropping the reply, so that an error
        // left from earlier is not taken for one of this step.
        wr(QStringLiteral("*CLS"));
        query(QStringLiteral(":SYST:ERR?"));

        mIdn = ControllerIdentityText(query(QStringLiteral("*IDN?")), src);

        ParseIDN(mIdn, mModel, mFirmwareRev, mAssembly, mMOD);
        mHasProgZo = caps().progZo;
        mHasCatalog = caps().keyLock;

        if (caps().extendedQuery) {
            mExtendedQuery = true;
            // A set flag means the query is not to be asked and a substitute is stored instead; 0
            // therefore allows them all. SaveSetup tests the Impedance and Amplifiers bits, and
            // the whole value is kept in Info.
            mQueryFlags = 0;
        } else {
            mExtendedQuery = false;
            if (caps().smallFamily) {
                mQueryFlags = QueryFlag::RangeControl | QueryFlag::CtLocation | QueryFlag::TransientAutoRms;
                if (caps().kiv5t)
                    mQueryFlags |= QueryFlag::Amplifiers;
            } else {
                mQueryFlags = QueryFlag::VoltLimits | QueryFlag::RangeControl | QueryFlag::AmpsVoltsRatio |
                              QueryFlag::CtLocation | QueryFlag::Amplifiers | QueryFlag::XfmrRatios;
                if (caps().impedanceQueryUnsure) {
                    // The reply's format decides: one without a decimal point, such as "0", sets
                    // the flag and SaveSetup stores "0.000000"; one such as "0.0500" leaves the
                    // flag clear and the value is asked for there.
                    if (!firstField(query(QStringLiteral(":IMPED?"))).contains(u'.'))
                        mQueryFlags |= QueryFlag::Impedance;
                }
            }
        }

        mark();
        mScpiVersion = firstField(query(QStringLiteral(":SYST:VERS?")));

        mark();
        // On models with the transient reset, the reset travels in the same message, ahead of the
        // definition query.
        const QString prefix = caps().transientReset ? QStringLiteral(":PROG:EXEC:TRANS:RESET;") : QString();
        // The "Program,0," in front gives the reply the same record layout that SaveProgram
        // builds, and upper case lets the keyword searches below match however the controller
        // writes them.
        const QString def = QStringLiteral("Program,0,") +
                            query(QStringLiteral(":PROG:NAME 0;") + prefix + QStringLiteral(":PROG:DEF?")).toUpper();

        mHasPHAS1 = def.contains(QLatin1String("PHAS1"));
        mHasCurrProt = def.contains(QLatin1String("CURR:PROT:LEV"));
        // Unlike the two flags above, these come from the options held for the identity and not
        // from the definition; anything other than the exact text "True" counts as no.
        mHasVoltProt = ReadControllerOptions(ControllerOption::VoltageProtect, mIdn) == QLatin1String("True");
        mHasMasterSlave = ReadControllerOptions(ControllerOption::MasterSlave, mIdn) == QLatin1String("True");

        // `def` is not read again after this command, so the form and the program row below come
        // from the definition as it was received.
        const auto freq = DefinitionValue(def, QStringLiteral("FREQ"));
        if (freq && KivText::leadingNumber(*freq) == 0)
            wr(QStringLiteral(":PROG:DEF ;:PROG:EXEC"));

        {
            // One row of program 0, also when the step runs again.
            Transaction t(mdb);
            DeleteProgramRows(mdb, 0);
            StoreProgramRecord(mdb, 0, def);
            t.commit();
        }

        mark();
        // Needed before the form probe, which rules out forms above this count.
        mAmplifiers = AmplifierCount(*mKiv, mModel, mExtendedQuery);

        // The form in use at the start. The probe and the kFactors steps compare with it at their
        // end and switch back when they left another one.
        mKivForm = toInteger(DefinitionValue(def, QStringLiteral("FORM")).value_or(QString()), src);
        int lastForm = mKivForm;

        // Without the query for all kFactors at once, SaveKFactors has to switch the output form,
        // and that is done with the output off. Controllers that have the query keep their output
        // as it is.
        if (!caps().kFactorsAll) {
            const double out = toNumber(firstField(query(QStringLiteral(":OUTP?"))), src);
            if (out == 1 && !mSlaveMode) {
                // With no confirm callback set, `agreed` is false, so a running output is not
                // switched off without consent. In slave mode the question is skipped and the
                // output is switched off directly.
                const bool agreed =
                    confirm && confirm(QStringLiteral("The output must be turned off to receive settings.\r\n"
                                                      "OK to turn output off and proceed?"),
                                       QStringLiteral("Confirm Output Off"));
                // Raised as a StepCancel, which sets a refusal by the user apart from a failed
                // exchange. The Info table has not been written at this point.
                if (!agreed)
                    throw StepCancel(KivErr::BadData, src,
                                     QStringLiteral("Reading KIV Settings canceled by user (Output ON)."));
            }
            // Through the lender, so that its output button follows; sent directly only when no
            // window lends the link. It is also sent when the output already reads as off.
            if (SettingsLender* l = lender())
                l->SetOutputButton(false);
            else
                wr(QStringLiteral(":OUTP 0"));
        }

        // Brings the voltage down before the forms are probed: to the controller's own lower limit
        // where it can be asked for, otherwise to 0.
        if (caps().smallFamily || mExtendedQuery) {
            if (!caps().kFactorsAll) {
                // The reply goes back into a command only as the number it
                // reads as, never as the text the controller sent.
                const double min = toNumber(firstField(query(QStringLiteral(":VOLT:LIM:MIN?"))), src);
                // Stops on NaN, infinity or a size above 1e6 before the number becomes a voltage
                // command; exactly 1e6 still passes.
                if (!std::isfinite(min) || std::fabs(min) > 1e6)
                    throw KivError(KivErr::BadData, src,
                                   QStringLiteral("Unexpected voltage limit %1.").arg(KivText::doubleText(min)));
                wr(QStringLiteral(":SOUR:VOLT ") + KivText::doubleText(min));
            }
        } else {
            // The limit goes down first, so that the 0 set next lies within it.
            wr(QStringLiteral(":VOLT:LIM:MIN 0"));
            wr(QStringLiteral(":SOUR:VOLT 0"));
        }

        // Supported output forms.
        mForms = DetectSupportedForms(
            *mKiv, mIdn, mModel, mExtendedQuery, mAmplifiers, mHasProgZo, lastForm,
            [this](int form) {
                ShowStatus(1, QStringLiteral("Determined Form %1 not supported...").arg(form));
                DelaySeconds(mFormProbeWait);
            },
            [this] { mark(); });
        mFormSupported = mForms.supported;

        mark();
        // Returns to the form found at the start, but only if an accepted probe left another one;
        // after 1, 2 and 3 are accepted with form 1 in use, form 1 is sent again.
        if (lastForm != mKivForm)
            wr(QStringLiteral(":SOUR:FORM %1").arg(mKivForm));

        mark();
        if (caps().transRmsMode == 2)
            mTransRMS = toInteger(firstField(query(QStringLiteral(":TRANS:AUTO?"))), src);
        else
            mTransRMS = 1;

        mark();
        // Values for a controller with a single bank; they stand unless the bank query below
        // exists and answers above zero.
        mMaxBanks = 1;
        mWaveformBank = 1;
        mMaxWaveforms = caps().waveformsPerBank;
        if (caps().waveformBanks) {
            const int b = toInteger(firstField(query(QStringLiteral(":PROG:WFBANK?"))), src);
            // A positive reply is the selected bank and shows that banks are in use: "3" gives
            // bank 3 of 8, while "0" leaves bank 1 of 1.
            if (b > 0) {
                mMaxBanks = 8;
                mWaveformBank = b;
            }
        }

        mark();
        const bool ranges = caps().feature438;
        if (ranges) {
            // Three queries in one message come back as one reply split by semicolons. `pos` is
            // moved on by each call, so the fields have to be taken in the order they were asked.
            const QString r = query(QStringLiteral(":FREQ:LIM:RANGE?;:VOLT:LIM:RANGE?;:SYST:SERIALNUM?"));
            int pos = 1;
            mFreqLimRange = NextSemicolonField(r, pos);
            mVoltLimRange = NextSemicolonField(r, pos);
            mSerialNumber = NextSemicolonField(r, pos);
        }

        // Values go by position: these 17 must stand in the order of SettingsDb::InfoFields, and a
        // new one needs its field there at the same place.
        QVariantList row{
            QDateTime::currentDateTime(),
            QStringLiteral("%1.%2").arg(AppInfo::versionMajor()).arg(AppInfo::versionMinor()),
            mIdn,
            mModel,
            mAssembly,
            mMOD,
            FormatInvariant(double(mFirmwareRev), QStringLiteral("0.00")),
            mScpiVersion,
            flag(mHasProgZo),
            mForms.list,
            flag(mExtendedQuery),
            int(mQueryFlags),
            flag(mHasCatalog),
            flag(mHasPHAS1),
            flag(mHasCurrProt),
            QString::number(mMaxBanks),
            QString::number(mMaxWaveforms),
        };
        // The three extra values go at the end and depend on the same flag that InfoFields
        // receives below, so that row and field list both have 20 entries.
        if (ranges)
            row << mFreqLimRange << mVoltLimRange << mSerialNumber;
        SettingsDb::ReplaceTable(mdb, QStringLiteral("Info"), SettingsDb::InfoFields(ranges), {row});
        // Copied only after the own table is written, since the copy is taken from mdb.
        if (SettingsLender* l = lender())
            l->CopyTable(mdb, QStringLiteral("Info"));
    });
}

// ---- Read Setup ------------------------------------------------------------------------

void SettingsReader::SaveSetup()
{
    const QString src = QStringLiteral("SaveSetup");
    // Values are gathered by field name, in whatever order the queries are made, and put into
    // table order at the end. Nothing is stored until all of them are there.
    QHash<QString, QString> v;
    failingAs(src, QStringLiteral("Reading KIV Setup failed."), [&] {
        // The 23 fits 22 marks whichever branches are taken: a branch that asks less makes up for
        // it with mark(2) or mark(6).
        prgStatus.set(1, 1, 23);
        UpdateProgress();
        ShowStatus(2, QStringLiteral("Reading Setup..."));

        // Defaults of the fields that may not be asked.
        v[QStringLiteral("ProgZo Value")] = QStringLiteral("0.0000");
        v[QStringLiteral("ProgZo State")] = QStringLiteral("0");
        v[QStringLiteral("Output State")] = QStringLiteral("0");
        v[QStringLiteral("Executing Program")] = QStringLiteral("-1");

        if (mHasProgZo) {
            mark();
            // Stays when the Impedance flag is set, as SaveInfo does for a controller whose reply
            // had no decimal point.
            v[QStringLiteral("ProgZo Value")] = QStringLiteral("0.000000");
            if (!(mQueryFlags & QueryFlag::Impedance))
                v[QStringLiteral("ProgZo Value")] = required(firstField(query(QStringLiteral(":IMPED?"))));
            mark();
            const QString st = required(firstField(query(QStringLiteral(":IMPED:STAT?"))));
            // Reduced to "1" or "0", so "1", "+1" and "1.0" are stored alike.
            v[QStringLiteral("ProgZo State")] = flag(KivText::leadingNumber(st) != 0);
        } else {
            mark(2);
        }

        // Other controllers keep the defaults "0" and "-1". These two fields are stored as
        // received, even when empty, as they do not go through required().
        if (mExtendedQuery) {
            const QString r = query(QStringLiteral(":OUTP?;:PROG:EXEC?"));
            int pos = 1;
            v[QStringLiteral("Output State")] = NextSemicolonField(r, pos);
            v[QStringLiteral("Executing Program")] = NextSemicolonField(r, pos);
        }

        {
            mark();
            // One message brings four values. The marks between them only move the bar on; no
            // further exchange takes place.
            const QString r = query(QStringLiteral(":VOLT:ALC?;:RAMP?;:FREQ:LIM:MIN?;:FREQ:LIM:MAX?"));
            int pos = 1;
            v[QStringLiteral("CSC")] = flag(KivText::leadingNumber(required(NextSemicolonField(r, pos))) != 0);
            mark();
            v[QStringLiteral("Volt Ramp")] = required(NextSemicolonField(r, pos));
            mark();
            v[QStringLiteral("Freq Lim Min")] = required(NextSemicolonField(r, pos));
            mark();
            v[QStringLiteral("Freq Lim Max")] = required(NextSemicolonField(r, pos));
        }

        mark();
        // Outside the small family the field holds a single blank and not "0".
        v[QStringLiteral("Freq Span")] = caps().smallFamily
                                             ? required(firstField(query(QStringLiteral(":FREQ:SPAN?"))))
                                             : QStringLiteral(" ");
        mark();
        v[QStringLiteral("Key Lock State")] = caps().keyLock
                                                  ? required(firstField(query(QStringLiteral(":SYST:KLOCK?"))))
                                                  : QStringLiteral("0");
        mark();
        // Depends on SaveInfo having found CURR:PROT:LEV in program 0; without it the state is
        // stored as "0" and not asked.
        v[QStringLiteral("Current Protect State")] = mHasCurrProt
                                                         ? required(firstField(query(QStringLiteral(":IPROT:STAT?"))))
                                                         : QStringLiteral("0");
        mark();
        v[QStringLiteral("Voltage Protect State")] = mHasVoltProt
                                                         ? required(firstField(query(QStringLiteral(":VPROT:STAT?"))))
                                                         : QStringLiteral("0");
        mark();
        // Asked again although SaveInfo did so, so that the Setup row holds the state at the time
        // of this step.
        if (caps().transRmsMode == 2)
            mTransRMS = toInteger(firstField(query(QStringLiteral(":TRANS:AUTO?"))), src);
        else
            mTransRMS = 1;
        mark();
        v[QStringLiteral("System State")] = QStringLiteral("0");
        if (mHasMasterSlave)
            v[QStringLiteral("System State")] = required(firstField(query(QStringLiteral(":SYST:STAT?"))));
        mark();
        v[QStringLiteral("Initial Voltage")] = caps().initialVoltage
                                                   ? required(firstField(query(QStringLiteral(":VOLT:INIT?"))))
                                                   : QStringLiteral("0");
        {
            mark();
            const QString r = query(QStringLiteral(":SENS:PATH?;:XFMRRATIO?"));
            int pos = 1;
            v[QStringLiteral("Sense Path")] = required(NextSemicolonField(r, pos));
            mark();
            v[QStringLiteral("Xfmr Ratio")] = required(NextSemicolonField(r, pos));
        }
        // Asked only when SaveInfo found more than one bank, and asked anew because the selected
        // bank may have changed since.
        mWaveformBank = 1;
        if (mMaxBanks > 1)
            mWaveformBank = toInteger(ScrubControlChars(query(QStringLiteral(":PROG:WFBANK?"))), src);

        mark();
        if (caps().smallFamily || mExtendedQuery) {
            mark();
            const QString r = query(QStringLiteral(":VOLT:LIM:MIN?;:VOLT:LIM:MAX?;:CAL:VAL:AVR?"));
            int pos = 1;
            v[QStringLiteral("Volt Lim Min")] = required(NextSemicolonField(r, pos));
            mark();
            v[QStringLiteral("Volt Lim Max")] = required(NextSemicolonField(r, pos));
            mark();
            v[QStringLiteral("Amps Volts Ratio")] = required(NextSemicolonField(r, pos));
            mark();
            // A clear flag means the query exists. Otherwise the count comes from the model, with
            // the same 2 or 3 that AmplifierCount uses.
            if (!(mQueryFlags & QueryFlag::Amplifiers))
                v[QStringLiteral("Amplifiers")] = required(firstField(query(QStringLiteral(":CAL:VAL:AMPLIFIERS?"))));
            else
                v[QStringLiteral("Amplifiers")] = caps().kiv5t ? QStringLiteral("2") : QStringLiteral("3");
            // A small-family controller is asked only if it also has the extended queries; the
            // rest of this branch stores "0" for both fields.
            if (caps().largeFamily || (caps().smallFamily && caps().extendedQuery)) {
                mark();
                const QString r2 = query(QStringLiteral(":RANGE?;:CAL:VAL:CTLOC?"));
                int p2 = 1;
                v[QStringLiteral("Output Range")] = required(NextSemicolonField(r2, p2));
                mark();
                v[QStringLiteral("CT Location")] = required(NextSemicolonField(r2, p2));
            } else {
                mark(2);
                v[QStringLiteral("Output Range")] = QStringLiteral("0");
                v[QStringLiteral("CT Location")] = QStringLiteral("0");
            }
        } else {
            // Stands for the four marks and the further two of the other branch, so the bar ends
            // at the same place.
            mark(6);
            v[QStringLiteral("Output Range")] = QStringLiteral("0");
            v[QStringLiteral("Volt Lim Min")] = QStringLiteral("0");
            v[QStringLiteral("Volt Lim Max")] = QStringLiteral("600");
            v[QStringLiteral("CT Location")] = QStringLiteral("0");
            v[QStringLiteral("Amplifiers")] = QStringLiteral("3");
            // This branch derives the ratio from the current range: times 3 for a form above 1,
            // then a tenth of it, rounded half to even. A range of 200 gives 20 in form 1 and 60
            // in form 3; a range of 25 gives 2 in form 1, as 2.5 goes to the even number.
            double range = toNumber(firstField(query(QStringLiteral(":SENS:CURR:RANGE?"))), src);
            // Asks the controller for its form now instead of using mKivForm. The range reply has
            // been read completely by then, so the two exchanges do not mix.
            if (GetForm() > 1)
                range *= 3;
            v[QStringLiteral("Amps Volts Ratio")] =
                QString::number(qint64(KivText::roundHalfEven(range / 10.0)));
        }

        v[QStringLiteral("Transient RMS State")] = QString::number(mTransRMS);
        v[QStringLiteral("Waveform Bank")] = QString::number(mWaveformBank);

        FieldList fields;
        QVariantList row;
        for (const QString& name : SettingsDb::SetupFieldNames()) {
            fields.append(FieldDef(name));
            // The names used as keys above must match SetupFieldNames letter for letter: value()
            // returns an empty string for a key that is not there, without an error.
            row.append(v.value(name));
        }
        SettingsDb::ReplaceTable(mdb, QStringLiteral("Setup"), fields, {row});
        if (SettingsLender* l = lender())
            l->CopyTable(mdb, QStringLiteral("Setup"));
    });
}

// ---- Read kFactors and ProgZo ------------------------------------------------------------

void SettingsReader::SaveKFactors()
{
    // The families differ in table layout too: 12 rows with a column per form for the small
    // family, 10 rows with one value column for the others.
    if (caps().smallFamily)
        SaveKFactorsKIV7();
    else
        SaveKFactorsKIV74();
}

void SettingsReader::SaveKFactorsKIV7()
{
    const QString src = QStringLiteral("SaveKFactorsKIV7");
    const QString header = QStringLiteral("Reading KIV kFactors failed.");
    failingAs(src, header, [&] {
        // Four marks follow, one for form 1, two in the loop over forms 2 and 3, and one before
        // the form is restored.
        prgStatus.set(1, 1, 5);
        UpdateProgress();
        ShowStatus(3, QStringLiteral("Reading kFactors..."));

        const QStringList& names = SmallFamilyKFactorNames();
        // values[form][row]
        std::array<QStringList, 4> values;
        for (int f = 1; f <= 3; ++f) {
            values[f].clear();
            for (int r = 0; r < 12; ++r) {
                // Fill values for forms that are not read. Form 3 gets 1.000000 in all rows, forms
                // 1 and 2 only in rows 0, 3, 6 and 9; so form 1, row 4 (4 % 3 = 1) stays "NaN".
                const bool phaseA = (r % 3) == 0;
                values[f].append(f == 3 || phaseA ? QStringLiteral("1.000000") : QStringLiteral("NaN"));
            }
        }
        // Follows the form switches below, so the last command is sent only if the controller
        // really ended in another form.
        int currentForm = mKivForm;
        QString reply;
        const bool all = caps().kFactorsAll;
        const bool m7160 = mMOD == QLatin1String("M7160");

        mark();
        if (mFormSupported[1]) {
            ShowStatus(3, QStringLiteral("Reading kFactors for Form 1..."));
            if (all) {
                reply = query(QStringLiteral(":CAL:KFACTORS:ALL?"));
            } else {
                reply = query(QStringLiteral(":SOUR:FORM 1;:CAL:KFACTORS?"));
                currentForm = 1;
            }
            int pos = 1;
            // With M7160 the form 1 part of the reply is shorter and its values belong to selected
            // rows; the rows not named keep their fill values.
            if (m7160) {
                for (int r : M7160FormOneRows())
                    values[1][r] = required(NextCommaField(reply, pos));
            } else {
                for (int r = 0; r < 12; ++r)
                    values[1][r] = required(NextCommaField(reply, pos));
            }
        }
        for (int f = 2; f <= 3; ++f) {
            // Counted before the support check, so a form that is passed over still moves the bar.
            mark();
            if (!mFormSupported[f])
                continue;
            ShowStatus(3, QStringLiteral("Reading kFactors for Form %1...").arg(f));
            int pos = 1;
            if (all) {
                // Still empty when form 1 is not supported. Once asked, the same reply serves form
                // 3 as well.
                if (reply.isEmpty())
                    reply = query(QStringLiteral(":CAL:KFACTORS:ALL?"));
                // The reply for all forms lists form 1, form 2 and form 3 in a row, and `pos`
                // starts at the front again for each form. Form 3 skips 12 + 12 = 24 fields, or 5
                // + 12 = 17 with M7160, whose form 1 part has five.
                const int skip = (m7160 ? 5 : 12) + (f == 3 ? 12 : 0);
                for (int k = 0; k < skip; ++k)
                    NextCommaField(reply, pos);
            } else {
                // Selecting the form and asking go in one message, and the reply then holds just
                // this form's 12 values, so nothing is skipped.
                reply = query(QStringLiteral(":SOUR:FORM %1;:CAL:KFACTORS?").arg(f));
                currentForm = f;
            }
            for (int r = 0; r < 12; ++r)
                values[f][r] = required(NextCommaField(reply, pos));
        }
        mark();
        if (currentForm != mKivForm)
            wr(QStringLiteral(":SOUR:FORM %1").arg(mKivForm));

        QList<QVariantList> rows;
        // Turns the per-form lists into one row per factor name, with forms 1 to 3 as the columns.
        for (int r = 0; r < 12; ++r)
            rows.append(QVariantList{names[r], values[1][r], values[2][r], values[3][r]});
        SettingsDb::ReplaceTable(mdb, QStringLiteral("kFactors"),
                                 {{QStringLiteral("Name")}, {QStringLiteral("Form 1")},
                                  {QStringLiteral("Form 2")}, {QStringLiteral("Form 3")}},
                                 rows);
        if (SettingsLender* l = lender())
            l->CopyTable(mdb, QStringLiteral("kFactors"));
    });
}

void SettingsReader::SaveKFactorsKIV74()
{
    const QString src = QStringLiteral("SaveKFactorsKIV74");
    const QString header = QStringLiteral("Reading KIV kFactors failed.");
    failingAs(src, header, [&] {
        // Three marks follow in either case but one: the query for all factors sets the bar to its
        // end directly.
        prgStatus.set(1, 1, 4);
        ShowStatus(3, QStringLiteral("Reading kFactors..."));
        mark();
        const QStringList& names = LargeFamilyKFactorNames();
        // Rows 0 to 8 stay empty until a form is read; row 9 starts at "1.0000", which remains
        // when form 1 is not supported.
        QStringList values;
        for (int r = 0; r < 10; ++r)
            values.append(QString());
        values[9] = QStringLiteral("1.0000");

        // One reply holds all ten values and no form is selected, so there is nothing to restore
        // afterwards.
        if (caps().kFactorsAll) {
            const QString reply = query(QStringLiteral(":CAL:KFACTORS:ALL?"));
            int pos = 1;
            for (int r = 0; r < 10; ++r)
                values[r] = required(NextCommaField(reply, pos));
            prgStatus.Value = prgStatus.Max;
            UpdateProgress();
        } else {
            // Starts at 0 and not at mKivForm, so the form command at the end is left out only
            // when the form read last is the one to return to.
            int currentForm = 0;
            if (mFormSupported[1]) {
                currentForm = 1;
                ShowStatus(3, QStringLiteral("Reading kFactors for Form 1..."));
                const QString reply = query(QStringLiteral(":SOUR:FORM 1;:CAL:KFACTORS?"));
                int pos = 1;
                for (int r = 0; r < 9; ++r)
                    values[r] = required(NextCommaField(reply, pos));
                // Row 9 keeps form 1's value of row 6, because a read for form 2 or 3 below
                // overwrites rows 0 to 8. If form 1 gave 1.0100 there and form 3 gives 1.0200, row
                // 6 ends as 1.0200 and row 9 as 1.0100.
                values[9] = values[6];
            }
            int form = 0;
            QString text;
            // Forms 2 and 3 share one set of rows, so a single read covers both; form 3 is
            // selected if it is supported, form 2 only when it stands alone.
            if (mFormSupported[2] && mFormSupported[3]) {
                form = 3;
                text = QStringLiteral("Reading kFactors for Form 2 and 3...");
            } else if (mFormSupported[2]) {
                form = 2;
                text = QStringLiteral("Reading kFactors for Form 2...");
            } else if (mFormSupported[3]) {
                form = 3;
                text = QStringLiteral("Reading kFactors for Form 3...");
            }
            mark();
            if (form) {
                currentForm = form;
                ShowStatus(3, text);
                const QString reply = query(QStringLiteral(":SOUR:FORM %1;:CAL:KFACTORS?").arg(form));
                int pos = 1;
                for (int r = 0; r < 9; ++r)
                    values[r] = required(NextCommaField(reply, pos));
            }
            mark();
            if (currentForm != mKivForm)
                wr(QStringLiteral(":SOUR:FORM %1").arg(mKivForm));
        }

        QList<QVariantList> rows;
        for (int r = 0; r < 10; ++r)
            rows.append(QVariantList{names[r], values[r]});
        SettingsDb::ReplaceTable(mdb, QStringLiteral("kFactors"),
                                 {{QStringLiteral("Name")}, {QStringLiteral("Value")}}, rows);
        if (SettingsLender* l = lender())
            l->CopyTable(mdb, QStringLiteral("kFactors"));
    });
}

void SettingsReader::SaveProgZoCal()
{
    const QString src = QStringLiteral("SaveProgZoCal");
    const QString header = QStringLiteral("Reading KIV ProgZo failed. ");
    failingAs(src, header, [&] {
        prgStatus.set(1, 1, 2);
        UpdateProgress();
        ShowStatus(6, QStringLiteral("Reading ProgZo Cal..."));
        const QString reply = query(QStringLiteral(":IMPED:CAL?"));
        QStringList values;
        int pos = 1;
        // The number of values is not fixed beforehand: an empty field ends the list. Reading also
        // stops at one value more than there are names, which bounds the loop and still lets
        // ProgZoRow see that the reply was too long.
        for (;;) {
            const QString f = NextCommaField(reply, pos);
            if (f.isEmpty())
                break;
            values.append(f);
            if (values.size() > ProgZoFieldNames().size())
                break;
        }
        QStringList fields, row;
        // Gives names and values as parallel lists; the table's fields follow from them, so its
        // layout depends on how many values came.
        ProgZoRow(values, fields, row);
        FieldList defs;
        QVariantList vals;
        for (int i = 0; i < fields.size(); ++i) {
            defs.append(FieldDef(fields[i]));
            vals.append(row[i]);
        }
        SettingsDb::ReplaceTable(mdb, QStringLiteral("ProgZo"), defs, {vals});
        if (SettingsLender* l = lender())
            l->CopyTable(mdb, QStringLiteral("ProgZo"));
        prgStatus.Value = prgStatus.Max;
        UpdateProgress();
    });
}

// ---- programs --------------------------------------------------------------------------

void SettingsReader::ReadCatalog()
{
    // Program 0 is the manual program and counts as present whatever the catalog lists.
    mProgramPresent[0] = true;
    if (!mHasCatalog) {
        // Without a catalog the presence is unknown, so the programs are marked present and
        // SaveProgram finds out by asking for each one.
        for (int n = 1; n <= 100; ++n)
            mProgramPresent[n] = true;
        return;
    }
    // Asked before the flags are cleared: if the exchange fails, the flags of the last catalog
    // stay.
    const QString reply = query(QStringLiteral(":PROG:CAT?"));
    for (int n = 1; n <= 100; ++n)
        mProgramPresent[n] = false;
    for (int n : ParseProgramCatalog(reply))
        mProgramPresent[n] = true;
}

// Reads the form from the controller's current definition of program 0 and leaves program 0
// selected; mKivForm is not changed.
int SettingsReader::GetForm()
{
    const QString reply = query(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
    return toInteger(DefinitionValue(reply, QStringLiteral("FORM")).value_or(QString()),
                     QStringLiteral("GetForm"));
}

// Reads one program with its segments and replaces its rows. Absent and undefined programs lose
// their old rows, a cancelled read changes none. With `skipAbsent` the flags from ReadCatalog are
// trusted and nothing is asked for a program they rule out.
void SettingsReader::SaveProgram(int n, bool skipAbsent)
{
    const QString src = QStringLiteral("SaveProgram");
    const QString header = QStringLiteral("Reading KIV Program %1 failed.").arg(n);
    // The bar is reused below for the segments, so the caller's position is kept here and put back
    // at the end.
    const int keptValue = prgStatus.Value;
    failingAs(src, header, [&] {
        // Has to come before mProgramPresent[n] is read, since n is the index there.
        if (n < 0 || n > 100)
            throw KivError(KivErr::BadData, src, QStringLiteral("Program number %1 is out of range.").arg(n));
        ShowStatus(4, QStringLiteral("Reading Program %1...").arg(n));

        // Replaces the program's rows in this database and the lender's, in
        // one transaction each; with no definition the old rows just go.
        auto replaceRows = [&](const QString* definition, const QStringList& segments) {
            auto store = [&](Database& db) {
                StoredProgram rows;
                rows.program = n;
                rows.defined = definition != nullptr;
                rows.definition = definition ? *definition : QString();
                rows.segments = segments;
                std::deque<StoredProgram>& stored = storedPrograms();
                // The file's mark is read only against a store of the same
                // rows: other rows are written whatever it says.
                std::optional<DbRevision> now;
                for (const StoredProgram& last : stored)
                    if (last.sameRows(rows)) {
                        if (!now)
                            now = revisionOf(db);
                        // Skipping needs both the same rows and an unchanged file; after any other
                        // write the rows are stored again.
                        if (last.revision == *now)
                            return;
                    }
                Transaction t(db);
                DeleteProgramRows(db, n);
                if (definition) {
                    StoreProgramRecord(db, n, *definition);
                    QStringList lists;
                    // Segment numbers in the records start at 1: the first list entry of program 5
                    // becomes "Program,5,SEG,1," followed by its text.
                    for (int s = 0; s < segments.size(); ++s)
                        lists << QStringLiteral("Program,%1,SEG,%2,").arg(n).arg(s + 1) + segments[s];
                    if (!lists.isEmpty())
                        StoreSegmentRecordList(db, n, lists);
                }
                t.commit();
                // Taken after the commit, because the store itself changes the file; an earlier
                // mark would not match at the next call.
                rows.revision = revisionOf(db);
                // Keeps one entry per connection, so storing program 3 forgets that program 2 was
                // stored before it. Beyond four entries the oldest goes.
                std::erase_if(stored, [&](const StoredProgram& e) { return e.revision.connection == rows.revision.connection; });
                stored.push_back(std::move(rows));
                if (stored.size() > 4)
                    stored.pop_front();
            };
            // A lender without a cache database is passed over; the own database is written in
            // either case.
            if (SettingsLender* l = lender())
                if (Database* ldb = l->lenderDatabase())
                    store(*ldb);
            store(mdb);
        };

        if (skipAbsent && !mProgramPresent[n]) {
            // The catalog does not list the program, so its old rows are removed without an
            // exchange, and the progress bar has not been touched yet.
            replaceRows(nullptr, {});
            return;
        }
        prgStatus.Value = prgStatus.Min;
        UpdateProgress();

        const QString def = QStringLiteral("Program,%1,").arg(n) +
                            query(QStringLiteral(":PROG:NAME %1;:PROG:DEF?").arg(n)).toUpper();
        const auto freq = DefinitionValue(def, QStringLiteral("FREQ"));
        // A reply without a frequency is a failed read and not an empty program, so the stored
        // rows are kept.
        if (!freq || freq->isEmpty())
            throw EmptyField();
        // A frequency of zero marks a program that is not defined; its rows are removed.
        if (KivText::leadingNumber(*freq) == 0) {
            replaceRows(nullptr, {});
        } else {
            QStringList segments;
            bool cancelled = false;
            // Program 0 is stored without segments, even if its definition contains FSEG.
            const bool hasSegments = n > 0 && DefinitionValue(def, QStringLiteral("FSEG")).has_value();
            if (hasSegments) {
                QString nsegs;
                GetListValue(def, QStringLiteral("NSEGS"), nsegs);
                // Without an announced number, segments are fetched singly until one carries LAST,
                // with 100 as the upper bound.
                if (nsegs.isEmpty()) {
                    for (int s = 1; s <= 100; ++s) {
                        ShowStatus(4, QStringLiteral("Reading Program %1, Segment %2...").arg(n).arg(s));
                        // The total is unknown, so the bar flips between its two ends just to show
                        // that reading goes on.
                        prgStatus.Value = prgStatus.Value == prgStatus.Min ? prgStatus.Max : prgStatus.Min;
                        UpdateProgress();
                        // Looked at between exchanges, so a request already sent has its reply
                        // read and the link stays in step.
                        if (mCancelRequest) {
                            cancelled = true;
                            break;
                        }
                        const QString reply = query(QStringLiteral(":PROG:DEF SEG,%1;:PROG:DEF?").arg(s));
                        const qsizetype at = reply.indexOf(QLatin1String("FSEG"));
                        if (at < 0)
                            throw EmptyField();
                        // Only the part from FSEG on belongs to the segment; what comes before it
                        // in the reply is dropped.
                        segments.append(reply.mid(at));
                        if (segments.last().contains(QLatin1String("LAST")))
                            break;
                    }
                } else {
                    const int total = toInteger(nsegs, src);
                    int s = 1;
                    bool last = false;
                    while (!last) {
                        if (mCancelRequest) {
                            cancelled = true;
                            break;
                        }
                        // Reaching this test means that no segment so far carried LAST. It also
                        // ensures that at least one segment is left, so the block size below is 1
                        // or more and the division by `total` is valid.
                        if (s > total || s > 100)
                            throw KivError(KivErr::BadData, src,
                                           QStringLiteral("The controller announced %1 segments but did not mark "
                                                          "the last one.").arg(total));
                        // Blocks of up to 20: a total of 45 is read as 1-20, 21-40 and 41-45. If
                        // segment 45 lacks LAST, s is 46 on the next round and the test above
                        // fails the step.
                        const int c = std::min(20, total - s + 1);
                        ShowStatus(4, c == 1 ? QStringLiteral("Reading Program %1, Segment %2...").arg(n).arg(s)
                                             : QStringLiteral("Reading Program %1, Segments %2-%3...")
                                                   .arg(n).arg(s).arg(s + c - 1));
                        prgStatus.Value = prgStatus.Min + (prgStatus.Max - prgStatus.Min) * (s + c - 1) / total;
                        UpdateProgress();
                        const QString reply =
                            query(QStringLiteral(":PROG:DEF SEG,%1,NSEGS, %2;:PROG:DEF?").arg(s).arg(c));
                        const QStringList block = SplitSegmentBlock(reply, c);
                        if (block.isEmpty())
                            throw EmptyField();
                        // A short block is accepted only when it ends the program; otherwise
                        // segments would be missing in the middle.
                        if (block.size() < c && !block.last().contains(QLatin1String("LAST")))
                            throw KivError(KivErr::BadData, src,
                                           QStringLiteral("The controller sent %1 of %2 segments from segment %3.")
                                               .arg(block.size()).arg(c).arg(s));
                        for (const QString& seg : block) {
                            segments.append(seg);
                            // Counted per segment received, so the next request starts right after
                            // the last one stored. Segments that follow LAST in the same block are
                            // dropped.
                            ++s;
                            if (seg.contains(QLatin1String("LAST"))) {
                                last = true;
                                break;
                            }
                        }
                    }
                }
            }
            // A cancelled read replaces nothing: the program stays as it was.
            if (!cancelled)
                replaceRows(&def, segments);
        }
        // Reading selected program n, so the manual program is selected again, after a cancelled
        // read too.
        wr(QStringLiteral(":PROG:NAME 0"));
        prgStatus.Value = keptValue;
        UpdateProgress();
    });
}

// ---- waveforms --------------------------------------------------------------------------

void SettingsReader::SaveWaveform(int bank, int w)
{
    // Reads waveform w of the bank that is selected now. No bank command is sent here, so the
    // caller has to select `bank` first; the number serves only for the message and the stored
    // table.
    const QString src = QStringLiteral("SaveWaveform");
    WaveformReplyReader reader;
    // A failure names the step it reached and ends the link's activity.
    const auto failed = [&] {
        // Handed over as a function and not as text, because the step count is known only at the
        // moment of failure.
        visaActive(0);
        return QStringLiteral("Reading KIV Waveform %1 failed (step = %2).").arg(w).arg(reader.count());
    };
    failingAs(src, failed, [&] {
        visaActive(1);
        ShowStatus(5, mMaxBanks < 2 ? QStringLiteral("Reading Waveform %1...").arg(w)
                                    : QStringLiteral("Reading Waveform %1, Bank %2...").arg(w).arg(bank));
        wr(QStringLiteral(":PROG:NAME WF%1;:PROG:DEF?").arg(w));
        prgStatus.set(1, 1, WaveformReplyReader::kSamples);
        UpdateProgress();
        bool more = true;
        // The reader decides when it has enough: the reply is fed in pieces of up to 200 until it
        // reports a state other than NeedMore.
        while (reader.state() == WaveformReplyReader::State::NeedMore) {
            pump();
            const QString chunk = readChunk(200);
            // Taken directly after the read, and passed on so the reader knows whether this piece
            // was the end of the reply.
            more = morePending();
            const int before = reader.count();
            reader.feed(chunk, more);
            if (reader.count() != before) {
                // Held at 1 or more because that is where the bar begins.
                prgStatus.Value = std::max(1, reader.count());
                UpdateProgress();
            }
        }
        // The controller has no such waveform: this is no failure, and a table stored earlier is
        // left alone.
        if (reader.state() == WaveformReplyReader::State::Absent) {
            visaActive(0);
            return;
        }
        // The reader can finish while part of the reply is still waiting; left there, it would be
        // taken for the answer to the next query. This is done before the count is judged, so a
        // wrong reply is cleared away as well.
        if (more)
            readRest();
        if (reader.state() != WaveformReplyReader::State::Complete)
            throw KivError(KivErr::BadData, src,
                           QStringLiteral("Reading waveform %1 failed - wrong number of steps (%2).")
                               .arg(w).arg(reader.count()));
        // A view into the reader's own values, without a copy; it stays valid because the reader
        // lives until the method ends and is not fed again.
        const std::span<const float> samples(reader.values().constData(), size_t(reader.values().size()));
        StoreWaveformTable(mdb, w, bank, samples);
        if (SettingsLender* l = lender()) {
            // Stored in the lender's cache before its thumbnail and graph are asked to show the
            // waveform.
            if (Database* ldb = l->lenderDatabase())
                StoreWaveformTable(*ldb, w, bank, samples);
            l->DrawButtonWaveform(w);
            // Buttons count from 0 and waveforms from 1, so waveform 3 belongs to button 2. The
            // graph is redrawn only if it shows this waveform.
            if (l->IsWaveformShown(w - 1))
                l->ShowWaveform(w - 1);
        }
        visaActive(0);
    });
}

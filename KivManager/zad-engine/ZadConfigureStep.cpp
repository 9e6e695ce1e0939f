// Step 1, Configure ZAD: the test's identification in both documents, then
// the controller under test, the digitizer, the multimeter, the oscillator
// controller and the load connected one after the other through their
// connect buttons, each with its identity and configuration.
#include "ZadEngine.h"

#include "AppInfo.h"
#include "Identity.h"
#include "KivError.h"

#include <QDateTime>
#include <QLocale>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");

// Gives a reference to a wired part, or raises BadData naming the part that is missing.
template <class T> T& require(T* part, const QString& source, const QString& what)
{
    if (!part)
        throw KivError(KivErr::BadData, source, QStringLiteral("The %1 is not available.").arg(what));
    return *part;
}

} // namespace

// Writes the identification, then handles one instrument at a time: connect, check for errors,
// report. Target 3 writes to both documents and target 1 to the data document alone, so identities
// appear in both and long details in only one.
void ZadEngine::StepConfigure()
{
    ZadStationPanel& station = require(mWiring.station, QStringLiteral("ZAD"), QStringLiteral("ZAD window"));
    // Taken once, so that the date and the time printed below belong to the same moment even
    // around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    WriteText(QStringLiteral("Date/Time: ") + locale.toString(now.date(), QLocale::LongFormat) + QStringLiteral("  ") +
                  locale.toString(now.time(), QLocale::LongFormat) + CrLf,
              3);
    WriteText(QStringLiteral("ZAD Kiv Manager Version: %1.%2").arg(AppInfo::versionMajor()).arg(AppInfo::versionMinor()) +
                  CrLf,
              3);
    WriteText(QStringLiteral("ZAD Models Database: ") + station.modelsInfo(QStringLiteral("Part Number")) +
                  QStringLiteral(" v") + station.modelsInfo(QStringLiteral("Version")) + QStringLiteral(".") +
                  station.modelsInfo(QStringLiteral("Changed")) + CrLf,
              3);
    WriteText(QStringLiteral("HLX Model: ") + mConsole.entryText(3) + CrLf, 3);
    WriteText(QStringLiteral("Serial Number: ") + mConsole.entryText(1) + CrLf, 3);
    WriteText(QStringLiteral("Work Order: ") + mConsole.entryText(2) + CrLf, 3);
    WriteText(QStringLiteral("Technician: ") + mConsole.entryText(0) + CrLf, 3);

    // The controller under test.
    ShowStepStatus(QStringLiteral("Connect To KIV"));
    // Errors are checked straight after connecting, before the identity below is read from the
    // session.
    station.setConnectButton(ZadInstrumentKind::Kiv, true);
    CheckInstrumentErrors();
    // Asked for only after the connect button has been set, since everything read from it
    // describes the connected controller.
    ZadSessionView& kiv = require(mWiring.session, QStringLiteral("KIV"), QStringLiteral("controller session"));
    SetTabStops(400, 2100, 3);
    WriteText(QStringLiteral("KIV:") + CrLf, 3);
    SetTabStops(800, 2100, 3);
    WriteText(QStringLiteral("Interface: ") + station.lblInterface() + CrLf, 3);
    WriteText(QStringLiteral("IDN: ") + kiv.mIdn() + CrLf, 3);
    // The serial number line appears only where this firmware revision and model have the feature;
    // otherwise it is left out, not printed empty.
    if (FirmwareFeature438(kiv.mFirmwareRev(), kiv.mModel()))
        WriteText(QStringLiteral("SN: ") + kiv.mSerialNum() + CrLf, 3);

    // Its setup, into the data document.
    WriteText(QStringLiteral("Forms Supported: ") + kiv.mSupportedForms(), 1);
    WriteText(Tab + QStringLiteral("Supports ProgZo: "), 1);
    WriteYesNo(kiv.mHasProgZo());
    WriteText(Tab + QStringLiteral("Execute Phase: "), 1);
    WriteYesNo(kiv.mHasPHAS1());
    WriteText(CrLf + QStringLiteral("Current Protect: "), 1);
    WriteYesNo(kiv.mHasCurrProt());
    ShowStepStatus(QStringLiteral("Read KIV Setup"));
    const QRgb black = qRgb(0, 0, 0);
    // The item takes over the colour its label has in the session window, so a highlighted setting
    // stands out in the document too. Black is set again before an item without a label colour of
    // its own, or the colour would run on into it.
    SetTextColor(kiv.lblColor(29), 1);
    WriteText(Tab + QStringLiteral("Range Control: ") + kiv.cboText(5), 1);
    SetTextColor(black, 1);
    WriteText(Tab + QStringLiteral("Frequency Span: ") + kiv.cboText(2) + CrLf, 1);
    WriteText(QStringLiteral("Freq Limit Min: ") + kiv.numText(7) + Tab + QStringLiteral("Freq Limit Max: ") +
                  kiv.numText(8) + Tab + QStringLiteral("Transition Time: ") + kiv.numText(6) + CrLf,
              1);
    SetTextColor(kiv.lblColor(22), 1);
    WriteText(QStringLiteral("Volt Limit Min: ") + kiv.numText(9) + Tab + QStringLiteral("Volt Limit Max: ") +
                  kiv.numText(10) + Tab,
              1);
    SetTextColor(black, 1);
    WriteText(QStringLiteral("Xfmr Ratio: ") + kiv.numText(11) + CrLf, 1);
    SetTextColor(kiv.lblColor(31), 1);
    WriteText(QStringLiteral("Amps Volts Ratio: ") + kiv.numText(12) + Tab, 1);
    SetTextColor(kiv.lblColor(32), 1);
    WriteText(QStringLiteral("CT Location: ") + kiv.cboText(6) + Tab, 1);
    SetTextColor(kiv.lblColor(33), 1);
    WriteText(QStringLiteral("Amplifiers: ") + kiv.numText(13) + Tab + CrLf, 1);
    // Back to black, so that the last label's colour does not carry over to the instruments below.
    SetTextColor(black, 1);

    // The outside instruments.
    struct Outside {
        // One outside instrument: its connect button, its texts and two functions that fetch its
        // configuration. They are functions and not ready texts because the configuration is to be
        // read after the instrument is connected, not while the table is being built.
        ZadInstrumentKind kind;
        QString status, heading;
        std::function<QString()> shortConfig, detail;
    };
    // Puts off the check for a missing digitizer until its configuration is asked for. It returns
    // a pointer because a lambda with a deduced return type would otherwise copy the digitizer.
    const auto daq = [this] { return &require(mWiring.digitizer, QStringLiteral("Daq6133"), QStringLiteral("digitizer")); };
    // The order of the entries is the order of connection. The lambdas refer to local variables of
    // this method, so the table must not outlive it.
    const Outside outside[] = {
        {ZadInstrumentKind::Daq, QStringLiteral("Connect To Daq"), QStringLiteral("Daq:"),
         [&] { return daq()->GetConfigShort(); }, [&] { return daq()->GetConfigDetail(); }},
        {ZadInstrumentKind::Hp, QStringLiteral("Connect To HP34401"), QStringLiteral("HP34401:"),
         [&] { return station.multimeterConfig(false); }, [&] { return station.multimeterConfig(true); }},
        {ZadInstrumentKind::KivOsc, QStringLiteral("Connect To KIV Oscillator"), QStringLiteral("KIV Oscillator:"),
         [&] { return station.oscillatorConfig(false); }, [&] { return station.oscillatorConfig(true); }},
    };
    for (const Outside& o : outside) {
        ShowStepStatus(o.status);
        station.setConnectButton(o.kind, true);
        CheckInstrumentErrors();
        SetTabStops(400, 2100, 3);
        WriteText(o.heading + CrLf, 3);
        SetTabStops(800, 2100, 3);
        // The short form goes into both documents, the detailed one only into the data document.
        WriteText(o.shortConfig(), 3);
        WriteText(o.detail(), 1);
    }
    ShowStepStatus(QStringLiteral("Connect To Load"));
    station.setConnectButton(ZadInstrumentKind::Load, true);
    // Unlike the three instruments above, the load has its status polled before errors are
    // checked, so that a problem found by the poll is included in that check.
    station.pollLoadStatus();
    CheckInstrumentErrors();
    SetTabStops(400, 2100, 3);
    WriteText(QStringLiteral("Load:") + CrLf, 3);
    SetTabStops(800, 2100, 3);
}

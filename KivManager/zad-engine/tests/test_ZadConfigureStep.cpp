/*
 * Runs StepConfigure on the engine of a fake instrument rig and checks what it leaves behind. The
 * console entries and session values go in. The step writes to a report document and a fuller data
 * document, while the station records each connect in order. One test follows a run to the end.
 * The other puts an error into the console's error map during a connect and checks that the step
 * throws it, keeping what was already written.
 */
#include "ZadFakes.h"
#include "ZadInstrumentFakes.h"

#include "KivError.h"

#include <gtest/gtest.h>

namespace {

const QString CrLf = QStringLiteral("\r\n");

struct ConfigureFixture : ZadInstrumentRig {
    // Text that ends in a line break gives an empty last entry, so the size can be one more than
    // the lines seen.
    QStringList reportLines() { return report.content().plainText().split(CrLf); }
};

} // namespace

TEST(ZadConfigureStep, IdentificationAndShortConfigurationsInBothDocumentsTheSetupInTheDataOnly)
{
    ConfigureFixture f;
    // Entered as technician, serial number, work order and model; the report prints them in the
    // reverse order, except that the serial number comes before the work order.
    f.console.entries = {"Tina", "SN77", "WO9", "ZX-45"};
    f.session.colours[29] = qRgb(255, 0, 0); // Range Control shown red
    f.engine.StepConfigure();

    const QStringList report = f.reportLines();
    // An assert, since at() below needs the entries to exist.
    ASSERT_GE(report.size(), 12);
    EXPECT_TRUE(report.at(0).startsWith("Date/Time: "));
    EXPECT_TRUE(report.at(1).startsWith("ZAD Kiv Manager Version: "));
    // Entries 2 to 10; the two before them are checked by prefix only.
    EXPECT_EQ(report.mid(2, 9), (QStringList{"ZAD Models Database: ZM-100 v3.2026-01-02", "HLX Model: ZX-45",
                                            "Serial Number: SN77", "Work Order: WO9", "Technician: Tina", "KIV:",
                                            "Interface: SIM::KIV-74", "IDN: KIV,KIV-74,1234,2.70", "SN: SN1234"}));
    const QString reportText = f.report.content().plainText();
    EXPECT_FALSE(reportText.contains("Forms Supported"));
    EXPECT_FALSE(reportText.contains("Memory:"));
    EXPECT_TRUE(reportText.contains("Daq:\r\nInterface: PXI1\r\nSN: 1\r\n"));
    EXPECT_TRUE(reportText.contains("HP34401:\r\nIDN: HP,34401A\r\n"));
    EXPECT_TRUE(reportText.contains("KIV Oscillator:\r\nIDN: KIV,KIV-7\r\n"));
    EXPECT_TRUE(reportText.endsWith("Load:\r\n"));

    const QString data = f.data.content().plainText();
    // Tabs part the fields of a line, and the last line keeps its trailing tab.
    EXPECT_TRUE(data.contains("SN: SN1234\r\nForms Supported: 123\tSupports ProgZo: Yes\tExecute Phase: Yes\r\n"
                              "Current Protect: No\tRange Control: 0-Auto\tFrequency Span: 1000\r\n"
                              "Freq Limit Min: 45\tFreq Limit Max: 1000\tTransition Time: 0.1\r\n"
                              "Volt Limit Min: 0\tVolt Limit Max: 312\tXfmr Ratio: 0\r\n"
                              "Amps Volts Ratio: 10\tCT Location: Output\tAmplifiers: 3\t\r\n"))
        << data.toStdString();
    EXPECT_TRUE(data.contains("Memory: 16 MB\r\nHP34401:\r\nIDN: HP,34401A\r\nAperature: 1 PLC\r\n"));
    // The range field in red, the frequency span after it black again.
    for (const ResultDocument::Paragraph& p : f.data.content().paragraphs())
        for (const ResultDocument::Run& r : p.runs) {
            if (r.text.contains("Range Control")) {
                EXPECT_EQ(r.colour, qRgb(255, 0, 0));
            }
            if (r.text.contains("Frequency Span")) {
                EXPECT_EQ(r.colour, qRgb(0, 0, 0));
            }
        }
    // The list compares order as well as content, so two swapped connects fail here.
    EXPECT_EQ(f.station.connects, (QStringList{"1 on", "0 on", "2 on", "4 on", "3 on"}));
    EXPECT_EQ(f.station.loadPolls, 1);
    EXPECT_EQ(f.data.content().leftIndent(), 800);
}

TEST(ZadConfigureStep, OldFirmwareWritesNoSerialNumberAndAFailedConnectEndsTheStep)
{
    // A small-family controller before 4.38 does not answer the serial query.
    ConfigureFixture f;
    f.session.model = QStringLiteral("KIV-7");
    f.session.firmware = 4.30f;
    f.session.progZo = false;
    // The digitizer reports its connect failure through its error.
    f.station.onConnect = [&f](ZadInstrumentKind kind, bool) {
        // The hook returns nothing, so the error map is the only way the failure reaches the step.
        if (kind == ZadInstrumentKind::Daq)
            f.console.errors[ZadInstrumentKind::Daq] = QStringLiteral("No digitizer board is installed.");
    };
    try {
        f.engine.StepConfigure();
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), -123);
        EXPECT_EQ(e.source(), "Daq6133");
        EXPECT_EQ(e.description(), "No digitizer board is installed.");
    }
    const QString data = f.data.content().plainText();
    // Both lines in one string show that nothing stands between them where the serial number would
    // be.
    EXPECT_TRUE(data.contains("IDN: KIV,KIV-74,1234,2.70\r\nForms Supported: 123\tSupports ProgZo: No"));
    EXPECT_FALSE(data.contains("SN: SN1234"));
    EXPECT_FALSE(data.contains("Daq:"));
    // The step ended after the second of the five connects a full run makes.
    EXPECT_EQ(f.station.connects, (QStringList{"1 on", "0 on"}));
}

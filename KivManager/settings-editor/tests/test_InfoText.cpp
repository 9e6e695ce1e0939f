// The Info page's text and the identity it reads from table Info.
#include "SettingsFixture.h"

#include "Durations.h"
#include "InfoText.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Reads one Info row from a fresh database into id and returns the plain text. The caller may
// preset id to see which values survive the read, and may pass runs to get the coloured pieces as
// well. By default the lookup answers "False" to every option.
QString readText(const Row& info, ControllerIdentity& id, InfoText* runs = nullptr,
                 const ControllerOptionLookup& options = [](int, const QString&) { return QStringLiteral("False"); })
{
    Database db = Database::createInMemory();
    addTable(db, "Info", {info}, kInfoTypes);
    InfoText text;
    // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
    // function that returns a QString.
    EXPECT_TRUE(ReadInfoTable(db, id, text, options));
    if (runs)
        *runs = text;
    return InfoPlainText(text);
}

} // namespace

TEST(InfoText, OldFirmwareListsTheUnqueriedValuesInRedInEveryLocale)
{
    // de_DE writes a decimal comma, yet the expected text is the same in both passes: the revision
    // has to read 4.50 and not 4,50.
    for (const char* loc : {"C", "de_DE"}) {
        SCOPED_TRACE(loc);
        ScopedLocale locale(QString::fromLatin1(loc));
        Row info = kiv7Info();
        setField(info, "Supports Extended Query", "False");
        // 129 is 128 + 1, two flags: 1 stands for the voltage limits and 128 for the impedance,
        // the two lines of the red block below.
        setField(info, "Query Flags", 129);
        ControllerIdentity id;
        InfoText runs;
        // Answers "True" only for option 4 and only when it is handed the identity from the row,
        // so a lookup made before the identity is read would get "False".
        const QString text = readText(info, id, &runs, [](int option, const QString& idn) {
            return option == 4 && idn.contains("KIV-7") ? QStringLiteral("True") : QStringLiteral("False");
        });
        // The date goes through FormatTimeStamp inside the loop, so the expected text is made
        // under the same locale as the one being tested.
        const QString head = "Date File Created: " + FormatTimeStamp(QDateTime(QDate(2024, 1, 15), QTime(9, 30, 5))) +
                             "\r\n"
                             "Kiv Manager Version: 1.2.3\r\n"
                             "Device Identity: HLXC KIV-7 v4.50 5141-6\r\n"
                             "Model: KIV-7\r\n"
                             "Assembly: 5141-6\r\n"
                             "Firmware Rev: 4.50\r\n"
                             "MOD: None\r\n"
                             "Serial Number: S-7001\r\n"
                             "SCPI Version: 1999.0\r\n"
                             "Forms Supported: 1,2,3\r\n"
                             "Extended Query: No (old firmware)\r\n";
        // The heading belongs to the red part, and each value stands on a line of its own after a
        // tab.
        const QString red = "Unable to query the following values (Default values used):\r\n"
                            "\tVolt Limit Min/Max\r\n"
                            "\tImpedance (Ohms)\r\n";
        // The text ends without a line break, so a line added after the voltage range has to bring
        // its own separator.
        const QString tail = "Program Catalog: Yes\r\n"
                             "Supports ProgZo: Yes\r\n"
                             "Execute Phase: No\r\n"
                             "Current Protect: Yes\r\n"
                             "Supports HAS: Yes\r\n"
                             "Waveform Banks: 1\r\n"
                             "Max Waveforms Per Bank: 22\r\n"
                             "Frequency Range: 15 - 1200\r\n"
                             "Voltage Range: 0 - 600";
        EXPECT_EQ(text.toStdString(), (head + red + tail).toStdString());
        // Neighbouring lines of one colour form a single run, and a line break belongs to the run
        // of the line it ends. The whole page is therefore three runs: plain, red, plain.
        EXPECT_EQ(runs, (InfoText{{head, false}, {red, true}, {tail, false}}));

        EXPECT_EQ(id.mIdn, "HLXC KIV-7 v4.50 5141-6");
        EXPECT_FLOAT_EQ(id.mFirmwareRev, 4.5f);
        EXPECT_EQ(id.mSerialNum, "S-7001");
        EXPECT_EQ(id.mQueryFlags, 129);
        EXPECT_TRUE(id.mHasProgZo);
        EXPECT_TRUE(id.mHasCurrProt);
        EXPECT_TRUE(id.mHasVoltProt);
        EXPECT_FALSE(id.mHasMasterSlave);
        EXPECT_EQ(id.mMaxWaveforms, 22);
        EXPECT_FLOAT_EQ(id.mFreqRangeHigh, 1200.0f);
        EXPECT_FLOAT_EQ(id.mVoltRangeHigh, 600.0f);
        // The mode comes from model and firmware: 4.50 on a KIV-7 gives 2, as 4.25 does in the
        // table of cases further down.
        EXPECT_EQ(id.mTransRmsMode, 2);
    }
}

TEST(InfoText, TheRedBlockFollowsExtendedQueryAndProgZo)
{
    // The block needs a controller without extended query and at least one flag set: 129 with
    // extended query gives no block, nor does 0 without it. The impedance line also needs ProgZo,
    // so 129 without ProgZo leaves only the voltage limits. 255 sets all eight flags and lists
    // eight lines.
    struct Case {
        const char* extended;
        const char* progZo;
        int flags;
        const char* block;  // nullptr: no block at all
    } cases[] = {
        {"False", "False", 129, "\tVolt Limit Min/Max\r\n"},
        {"False", "True", 255,
         "\tVolt Limit Min/Max\r\n\tRange Control\r\n\tAmps Volts Ratio\r\n\tCT Location\r\n\tAmplifiers\r\n"
         "\tImpedance (Ohms)\r\n\tXfmr Ratios (In ProgZo Cal)\r\n\tTransient Auto RMS\r\n"},
        {"True", "True", 129, nullptr},
        {"False", "True", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extended << c.progZo << c.flags);
        // Built anew for each case, so no field set for an earlier one carries over.
        Row info = kiv7Info();
        setField(info, "Supports Extended Query", c.extended);
        setField(info, "Supports ProgZo", c.progZo);
        setField(info, "Query Flags", c.flags);
        ControllerIdentity id;
        InfoText runs;
        readText(info, id, &runs);
        const QString heading = "Unable to query the following values (Default values used):\r\n";
        if (c.block) {
            // An ASSERT, since runs[1] is read next and must exist.
            ASSERT_EQ(runs.size(), 3);
            EXPECT_EQ(runs[1], (InfoRun{heading + c.block, true}));
        } else {
            // Without the block the lines before and after it join into one run instead of
            // standing as two plain ones.
            ASSERT_EQ(runs.size(), 1);
            EXPECT_FALSE(runs[0].text.contains("Unable"));
        }
    }
}

TEST(InfoText, FamilyAndFirmwareDecideModSerialRangesAndRmsMode)
{
    // The limits differ by family. A KIV-74 does not report its MOD at 2.40 but does at 2.54, and
    // has serial number and ranges at 2.63 but not at 2.54. A KIV-7 at 4.25 still lacks both,
    // while its RMS mode changes from 3 at 4.2 to 2 at 4.25. KIV-5 gives mode 1, and an unknown
    // model gets mode 3 with serial number and ranges. Spaces around a MOD are trimmed.
    struct Case {
        const char* model;
        const char* firmware;
        const char* mod;
        const char* modLine;
        bool serialAndRanges;
        int rmsMode;
    } cases[] = {
        {"KIV-74", "2.40", "", "MOD: Unknown (Not reported by old firmware)\r\n", false, 3},
        {"KIV-7", "2.40", "", "MOD: None\r\n", false, 3},
        {"KIV-7", "4.2", "M7160", "MOD: M7160\r\n", false, 3},
        {"KIV-7", "4.25", "", "MOD: None\r\n", false, 2},
        {"KIV-74", "2.54", "", "MOD: None\r\n", false, 2},
        {"KIV-74", "2.63", "", "MOD: None\r\n", true, 2},
        {"KIV-5", "5.2", " X1 ", "MOD: X1\r\n", true, 1},
        {"ACME-9", "1.0", "", "MOD: None\r\n", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.firmware);
        Row info = kiv7Info();
        setField(info, "Model", c.model);
        setField(info, "Firmware Rev", c.firmware);
        setField(info, "MOD", c.mod);
        ControllerIdentity id;
        // Values from an earlier read, set so that the checks below can tell a member that was
        // cleared from one that was left alone.
        id.mSerialNum = "old";
        id.mFreqRangeLow = 7;
        const QString text = readText(info, id);
        EXPECT_TRUE(text.contains(QLatin1String(c.modLine))) << text.toStdString();
        EXPECT_EQ(text.contains("Serial Number: S-7001\r\n"), c.serialAndRanges);
        EXPECT_EQ(text.contains("Frequency Range: "), c.serialAndRanges);
        EXPECT_EQ(text.endsWith("Voltage Range: 0 - 600"), c.serialAndRanges);
        // Where the firmware has no serial number the old one is cleared, so it cannot pass for
        // that of the controller just read. The frequency range is treated differently and keeps
        // its earlier 7.
        EXPECT_EQ(id.mSerialNum, c.serialAndRanges ? "S-7001" : "");
        EXPECT_FLOAT_EQ(id.mFreqRangeLow, c.serialAndRanges ? 15.0f : 7.0f);
        EXPECT_EQ(id.mTransRmsMode, c.rmsMode);
    }
}

TEST(InfoText, MissingTableRowOrFieldsKeepEarlierValues)
{
    // These values differ from those of the row that kiv7Info() supplies, so a member that was
    // kept can be told from one that was read.
    ControllerIdentity before;
    before.mIdn = "HLXC KIV-74 v2.70 6141-7";
    before.mModel = "KIV-74";
    before.mFirmwareRev = 2.7f;
    before.mMaxBanks = 4;
    before.mFreqRangeLow = 45;

    // No table: nothing changes and there is no text.
    {
        Database db = Database::createInMemory();
        ControllerIdentity id = before;
        // Starts with a stale run, so an empty result proves that the text was cleared and not
        // merely left untouched.
        InfoText text{{"stale", false}};
        EXPECT_FALSE(ReadInfoTable(db, id, text));
        EXPECT_TRUE(text.isEmpty());
        EXPECT_EQ(id.mIdn, before.mIdn);
    }
    // A table without a row: the lines straight from fields are left out,
    // the others show the earlier values.
    {
        Database db = Database::createInMemory();
        addTable(db, "Info", {kiv7Info()}, kInfoTypes);
        // Adding a row and deleting it again leaves a table that has its fields but no record.
        db.deleteRows(Query("Info"));
        ControllerIdentity id = before;
        InfoText runs;
        ASSERT_TRUE(ReadInfoTable(db, id, runs, [](int, const QString&) { return QStringLiteral("False"); }));
        const QString text = InfoPlainText(runs);
        EXPECT_FALSE(text.contains("Date File Created"));
        EXPECT_FALSE(text.contains("Kiv Manager Version"));
        EXPECT_FALSE(text.contains("SCPI Version"));
        EXPECT_TRUE(text.startsWith("Device Identity: HLXC KIV-74 v2.70 6141-7\r\nModel: KIV-74\r\n"));
        EXPECT_TRUE(text.contains("Waveform Banks: 4\r\n"));
        // Both range lines still appear, because the earlier identity, a KIV-74 at 2.70, is one
        // that has ranges. Their numbers come from the row, though, so they are blank even while
        // the identity keeps its 45.
        EXPECT_TRUE(text.endsWith("Frequency Range:  - \r\nVoltage Range:  - "));
        EXPECT_FLOAT_EQ(id.mFreqRangeLow, 45.0f);
    }
    // Single unusable fields: only their own values stay.
    {
        Row info = kiv7Info();
        // One field holds text that is no number and the other is missing altogether; both have to
        // leave the earlier value in place without stopping the rest of the row.
        setField(info, "Firmware Rev", "four");
        dropField(info, "Max Banks");
        ControllerIdentity id = before;
        const QString text = readText(info, id);
        EXPECT_FLOAT_EQ(id.mFirmwareRev, 2.7f);
        EXPECT_EQ(id.mMaxBanks, 4);
        EXPECT_EQ(id.mModel, "KIV-7");
        // The page shows the revision that was kept, 2.7 with two decimals, next to the model just
        // read from the row.
        EXPECT_TRUE(text.contains("Firmware Rev: 2.70\r\n"));
    }
}

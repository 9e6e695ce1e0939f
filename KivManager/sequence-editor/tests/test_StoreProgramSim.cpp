// Storing a sequence into a program of the built-in simulator and reading it
// back: the controller's own program CRC must equal the file's modified CRC.

#include "AutoRmsPerProgramDemo.h"
#include "SeqFixture.h"

#include "DialogService.h"
#include "OutputSeqEditor.h"

#include "Identity.h"
#include "KivError.h"
#include "DemoControllers.h"
#include "VisaSession.h"
#include "clsKiv.h"
#include "ScriptedDialogService.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class StoreProgramSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Firmware that puts AUTORMS into its program CRC.
        const QString text = AutoRmsPerProgramDemoText();
        const QString folder = TestEnv::freshFolder("storesim");
        simPath = folder + "/Bench.mdb";
        Database::create(simPath).close();
        DemoControllers::fileFromText(text, simPath);
        kiv.Init(&visa);
        kiv.rsrcName(simPath);
        kiv.OpenRsrc();

        bind(f);
        f.fill(3, false);
        f.model.lbl[2].caption = "1";
        seqPath = folder + "/Sag.fm3";
        fileCrc = f.store.CreateSequenceFile(seqPath, false, false);
        file = Database::open(seqPath, Database::ReadOnly);
    }

    // An editor whose engine is a session on the simulator, with the
    // controller's features as its identity gives them.
    void bind(SeqFixture& s)
    {
        s.engine.mModel = "KIV-74";
        s.engine.mMaxWaveforms = 16;
        s.engine.mHasPHAS1 = true;
        s.engine.mHasCurrProt = true;
        s.engine.mTransRmsMode = FirmwareLevel(5.2f, "KIV-74");
        s.engine.bindController(kiv);
        s.engine.mdb = Database::createInMemory();
        s.engine.selectProgram(0);
        s.model.InitWaveCombos(16);
    }

    // The controller's form and CRC of program n, from ":PROG:CRC?".
    std::pair<int, int> controllerCrc(int n)
    {
        kiv.Wr(":PROG:CRC?");
        const QStringList list = kiv.Rd().split(',');
        EXPECT_EQ(list.size(), 200);
        return {list.value(2 * n).toInt(), list.value(2 * n + 1).toInt()};
    }

    QString ask(const QString& query)
    {
        kiv.Wr(query);
        return kiv.Rd().trimmed();
    }

    QString simPath, seqPath;
    VisaSession visa;
    clsKiv kiv;
    SeqFixture f{16, "KIV-74"};
    qint16 fileCrc = 0;
    Database file;
};

} // namespace

TEST_F(StoreProgramSim, StoredProgramCarriesTheFileCrc)
{
    ASSERT_EQ(f.engine.mTransRmsMode, 1);
    f.store.StoreProgram(file, 5, 1);
    EXPECT_TRUE(f.studio.mErrDesc.isEmpty()) << f.studio.mErrDesc.toStdString();
    const auto [form, crc] = controllerCrc(5);
    EXPECT_EQ(form, 3);
    EXPECT_EQ(crc, fileCrc);

    // Read back into another editor: the same CRC.
    SeqFixture g(16, "KIV-74");
    bind(g);
    g.model.setActiveProgram(5);
    const auto read = g.store.ReadProgram();
    EXPECT_EQ(read.form, 3);
    ASSERT_TRUE(read.crc.has_value());
    EXPECT_EQ(*read.crc, fileCrc);
    EXPECT_EQ(g.model.NumSegs(), 3);
    EXPECT_TRUE(g.model.mTimeBased);
}

TEST_F(StoreProgramSim, StoringTheRunningProgramRunsP0First)
{
    kiv.Wr(":PROG:NAME 5");
    kiv.Wr(":PROG:EXEC");
    ASSERT_EQ(ask(":PROG:EXEC?"), "5");
    f.model.setExecutingProgram(5);
    f.store.StoreProgram(file, 5, 1);
    EXPECT_TRUE(f.studio.mErrDesc.isEmpty()) << f.studio.mErrDesc.toStdString();
    EXPECT_EQ(ask(":PROG:EXEC?"), "0");
    EXPECT_EQ(f.model.ExecutingProgram(), 0);
    EXPECT_EQ(controllerCrc(5).second, fileCrc);
}

TEST_F(StoreProgramSim, StoringANewProgramAndACycleBasedOne)
{
    f.store.StoreProgram(file, 12, 1);
    EXPECT_EQ(controllerCrc(12).second, fileCrc);
    EXPECT_EQ(ask(":PROG:CAT?"), "1,2,5,12");

    SeqFixture c(16, "KIV-74");
    bind(c);
    c.fill(2, true);
    const QString path = QFileInfo(seqPath).absolutePath() + "/Cycle.fm3";
    const qint16 crc = c.store.CreateSequenceFile(path, false, false);
    Database cycle = Database::open(path, Database::ReadOnly);
    c.store.StoreProgram(cycle, 12, 1);
    EXPECT_EQ(controllerCrc(12).second, crc);
}

TEST_F(StoreProgramSim, ExecuteSavesStoresAndRunsTheSequence)
{
    // The user's editor on the simulator, the sequence belonging to program 5.
    file.close();
    OutputSeqEditor e;
    e.InitSequence(&f.studio, true);
    e.InitWaveCombo();
    e.OpenSequenceFile(seqPath, 5, 1);
    for (int n = 1; n <= 16; ++n)
        e.mFrmWaves()->ReadWaveInfo(n, f.waves.row(n));
    e.model.setFileExists(true);
    e.setWindowVisible(true);
    f.engine.num[11] = "1";   // the transformer ratio of the setup
    e.model.tblSegments.setText(3, 1, "55.000000");   // a change: the stored program differs
    e.UpdateGraph();
    ASSERT_FALSE(e.model.mLimitError);
    ASSERT_TRUE(e.model.fileDirty());

    ScriptedDialogService dialogs;
    dialogs.answerMsgBox(vbYes);   // overwrite the file and the KIV program
    e.setCmdExecute(true);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(f.studio.mErrDesc.isEmpty()) << f.studio.mErrDesc.toStdString();
    EXPECT_TRUE(f.engine.loggedErrors.isEmpty()) << f.engine.loggedErrors.join(" | ").toStdString();
    EXPECT_FALSE(e.model.fileDirty());
    // The controller holds this sequence in program 5 and runs it.
    EXPECT_EQ(controllerCrc(5).second, e.model.ProgCRC().toInt());
    EXPECT_EQ(e.model.staStatus.value("CRC").text, e.model.ProgCRC());
    EXPECT_EQ(ask(":PROG:EXEC?"), "5");
    EXPECT_TRUE(e.cmdExecute.value);

    // Off: manual mode again.
    e.setCmdExecute(false);
    EXPECT_EQ(ask(":PROG:EXEC?"), "0");
}

// A sequence read from a controller program has no waveform rows of its
// own: saving it writes the file without them and says which were left out.
TEST_F(StoreProgramSim, ASequenceReadFromAProgramIsSavedWithoutTheWaveformsItLacks)
{
    f.store.StoreProgram(file, 5, 1);
    ASSERT_TRUE(f.studio.mErrDesc.isEmpty()) << f.studio.mErrDesc.toStdString();
    SeqFixture g(16, "KIV-74");
    bind(g);
    OutputSeqEditor e;
    e.InitSequence(&g.studio, false);
    e.model.setActiveProgram(5);
    const auto read = e.store().ReadProgram();
    ASSERT_EQ(read.form, 3);
    ASSERT_EQ(e.mFrmWaves()->waveCount(), 0);

    ScriptedDialogService dialogs;
    const QString path = TestEnv::freshFolder("storesim-read") + "/P5.fm3";
    ASSERT_NO_THROW(e.store().CreateSequenceFile(path, true, false));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.last()->title, "Waveforms Not Saved");
    EXPECT_TRUE(dialogs.last()->text.contains("Waveform 1: ")) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(dialogs.last()->text.contains("Waveform 16: ")) << qPrintable(dialogs.last()->text);
    EXPECT_EQ(e.model.mFileName, path);
    EXPECT_FALSE(e.model.fileDirty());

    Database saved = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(saved.countRows(Query("Program")), 1);
    EXPECT_EQ(saved.countRows(Query("Segment")), 3);
    EXPECT_EQ(saved.countRows(Query("WaveformInfo")), 0);
}

// The ratio label not filled yet stands for the controller's own ratio (1
// while that is not known): storing goes ahead with it.
TEST_F(StoreProgramSim, AnEmptyRatioLabelStoresTheControllersRatio)
{
    const struct {
        const char* label;
        const char* engineRatio;
        double held;
    } cases[] = {{"", "2.5", 2.5}, {"", "", 1.0}, {"3", "2.5", 3.0}};
    for (const auto& c : cases) {
        f.model.lbl[2].caption = QString::fromLatin1(c.label);
        f.engine.num[11] = QString::fromLatin1(c.engineRatio);
        f.studio.mErrDesc.clear();
        ASSERT_NO_THROW(f.store.StoreProgram(file, 5, 1)) << c.label << "/" << c.engineRatio;
        EXPECT_TRUE(f.studio.mErrDesc.isEmpty()) << f.studio.mErrDesc.toStdString();
        QString ratio;
        const QStringList parts = ask(":PROG:NAME 5;:PROG:DEF?").split(',');
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            if (parts[i].trimmed() == "XFMRRATIO")
                ratio = parts[i + 1].trimmed();
        EXPECT_DOUBLE_EQ(ratio.toDouble(), c.held) << c.label << "/" << c.engineRatio << ": " << qPrintable(ratio);
    }
}

// Whole reads against the built-in simulator on the demo simulation files.

#include "Database.h"
#include "DialogService.h"
#include "SettingsDatabase.h"
#include "TestEnv.h"
#include "frmReceiveSettings.h"
#include "ScriptedDialogService.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// The folder where the build puts the demo simulation files.
const char* kivSimulateDir();

namespace {

// A copy of a demo simulation file to run the simulator on.
QString demoCopy(const QString& name, const QString& dir)
{
    // The demo files are kept under an ".mdb.bak" ending; the copy drops ".bak", so the simulator
    // gets a file named like any settings file and the stored original is not touched by the run.
    const QString src = QString::fromUtf8(kivSimulateDir()) + QStringLiteral("/%1.mdb.bak").arg(name);
    const QString dst = QDir(dir).filePath(name + QStringLiteral(".mdb"));
    EXPECT_TRUE(QFile::copy(src, dst)) << src.toStdString();
    // QFile::copy carries the permissions of the source over, so a read-only demo file would give
    // a read-only copy; owner read and write are therefore set explicitly.
    QFile(dst).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return dst;
}

// Reads every setting from the simulator on `simFile` into `outFile`.
void readAll(const QString& simFile, const QString& outFile)
{
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbNo);   // do not view the file
    frmReceiveSettings w;
    w.setResource(simFile, QStringLiteral("Simulate"));
    w.InitTable(QFileInfo(outFile).fileName(), outFile);
    w.Start();
    // The last message box has to be the one titled "Results"; a run that ended in another box
    // fails here and prints that box's text. A failing ASSERT leaves just this helper, and the
    // calling test goes on.
    ASSERT_FALSE(dlg.prompts("msgbox").empty());
    ASSERT_EQ(dlg.prompts("msgbox").back().title, QStringLiteral("Results"))
        << dlg.prompts("msgbox").back().text.toStdString();
}

// Every table as text rows, Info without its date.
QMap<QString, QStringList> dump(const QString& path)
{
    QMap<QString, QStringList> out;
    Database db = Database::open(path, Database::ReadOnly);
    for (const QString& t : db.tableNames()) {
        Recordset rs = db.openTable(t);
        QStringList rows;
        QStringList names;
        for (int i = 0; i < rs.fieldCount(); ++i)
            names << rs.fieldName(i);
        // The field names form the first row, so a changed field order shows up in the comparison
        // even when the cells agree. "Date" stays in this row; its value alone is left out below,
        // since it can differ between two reads.
        rows << names.join(u'|');
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i)
                if (!(t == QLatin1String("Info") && rs.fieldName(i) == QLatin1String("Date")))
                    cells << rs.textOr(rs.fieldName(i), QStringLiteral("<null>"));
            rows << cells.join(u'|');
        }
        out[t] = rows;
    }
    return out;
}

// What one demo file must yield: the file name without its ending, the number of Info fields, the
// k-factor rows, and how many tables Waveform1, Waveform2 and so on are checked for 1024 rows.
struct DemoCase {
    const char* name;
    int infoFields;
    int kFactorRows;
    int waveforms;
};

class DemoRead : public ::testing::TestWithParam<DemoCase> {};

} // namespace

TEST_P(DemoRead, WholeReadAndReadBackGiveTheSameTables)
{
    const DemoCase k = GetParam();
    const QString dir = TestEnv::freshFolder(QStringLiteral("demo-%1").arg(k.name));
    const QString sim = demoCopy(QString::fromLatin1(k.name), dir);
    const QString first = QDir(dir).filePath(QStringLiteral("First.mdb"));
    readAll(sim, first);

    {
        // The block ends the life of this Database before First.mdb is copied below.
        Database db = Database::open(first, Database::ReadOnly);
        EXPECT_EQ(db.fields("Info").size(), k.infoFields);
        EXPECT_EQ(db.fields("Setup").size(), 24);
        EXPECT_EQ(db.countRows(Query("kFactors")), k.kFactorRows);
        EXPECT_TRUE(db.tableExists("ProgZo"));
        // Programs 0, 1, 2 and 5 with 2, 3 and 2 segments.
        EXPECT_EQ(db.countRows(Query("Program")), 4);
        EXPECT_EQ(db.countRows(Query("Segment").where("Program", 1)), 2);
        EXPECT_EQ(db.countRows(Query("Segment").where("Program", 2)), 3);
        EXPECT_EQ(db.countRows(Query("Segment").where("Program", 5)), 2);
        for (int w = 1; w <= k.waveforms; ++w)
            EXPECT_EQ(db.countRows(Query(QStringLiteral("Waveform%1").arg(w))), 1024) << w;
    }

    // The file just read serves as the simulation file of a second read.
    const QString sim2 = QDir(dir).filePath(QStringLiteral("Second sim.mdb"));
    ASSERT_TRUE(QFile::copy(first, sim2));
    const QString second = QDir(dir).filePath(QStringLiteral("Second.mdb"));
    readAll(sim2, second);
    const auto a = dump(first);
    const auto b = dump(second);
    // The loop below walks the tables of the first read, so a table that exists just in the second
    // would slip through without this check.
    EXPECT_EQ(a.keys(), b.keys());
    for (const QString& t : a.keys())
        EXPECT_EQ(a.value(t), b.value(t)) << t.toStdString();
}

// The test name is the file name from its fifth character, "7" or "74", because a hyphen is not
// allowed in a GoogleTest parameter name.
INSTANTIATE_TEST_SUITE_P(Demo, DemoRead,
                         ::testing::Values(DemoCase{"KIV-7", 20, 12, 22}, DemoCase{"KIV-74", 20, 10, 16}),
                         [](const auto& info) { return std::string(info.param.name).substr(4); });

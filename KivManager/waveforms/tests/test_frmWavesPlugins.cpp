// The waveform plug-ins shipped beside the program, as the library window's
// user meets them: a waveform exported through each plug-in's file type
// and imported again through its preview (cursors typed at the first and
// last sample, OK) comes back with its samples, and with the texts the
// format keeps.

#include "frmWaves.h"
#include "WavesTestSupport.h"

#include "AppInfo.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QChartView>
#include <QDialog>
#include <QFileInfo>
#include <QLineSeries>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>

// Each returns the path of one built plug-in in the local 8-bit encoding; the test copies that
// file into the program's plug-in folder.
const char* pluginGeneric();
const char* pluginAmbrel();
const char* pluginTessor();

namespace {

// One full period over 1024 samples with amplitude 100, rounded to hundredths: sample 128 is
// 70.71, sample 256 is 100 and sample 768 is -100.
std::vector<float> fullSine()
{
    std::vector<float> w(1024);
    for (int i = 0; i < 1024; ++i)
        w[size_t(i)] = std::round(100.0f * std::sin(float(i) * 6.283185307f / 1024.0f) * 100.0f) / 100.0f;
    return w;
}

// The curve counts as drawn once the chart holds a series named "Amplitude". The dialog must own a
// chart view named "graph", since the lookup is used unchecked.
bool plotted(QDialog& d)
{
    auto* g = d.findChild<QChartView*>(QStringLiteral("graph"));
    for (QAbstractSeries* s : g->chart()->series())
        if (s->name() == QLatin1String("Amplitude"))
            return true;
    return false;
}

// The preview worked by a user: both cursors typed (first and last sample), OK.
int takeWholeFile(QDialog& d)
{
    d.show();
    d.activateWindow();
    // The wait also ends when the dialog hides itself, so an early close does not cost the full
    // ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return plotted(d) || !d.isVisible(); }, 10000));
    // These are the first and last index of the 1024 samples from fullSine; a change of its length
    // has to be followed here.
    const char* values[2] = {"0", "1023"};
    for (int b = 0; b < 2; ++b) {
        auto* box = d.findChild<QLineEdit*>(QStringLiteral("txtCursor%1").arg(b));
        QTest::mouseClick(box, Qt::LeftButton);
        // Selecting everything first makes the typed digits replace the box's old text instead of
        // joining it.
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(values[b]));
        QTest::keyClick(box, Qt::Key_Return);
    }
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    return d.result();
}

class PlainOwner : public WaveformOwner {
public:
    WaveformSituation waveformSituation() const override { return {1, 0, 1, 300}; }
};

// A copy of what WaveformImported delivers, without the date, which the listener drops.
struct Imported {
    int n = 0;
    QString title, source, comments;
    std::vector<float> samples;
};

} // namespace

TEST(frmWavesPlugins, EachFormatGivesBackTheWaveformItWrote)
{
    const QString plugins = AppInfo::programPath(QStringLiteral("Waveforms"), QStringLiteral("Plugins"));
    // Files left by an earlier run would add file types and shift the numbers used below, and
    // QFile::copy fails on a file that already exists.
    QDir(plugins).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(plugins));
    for (const char* path : {pluginGeneric(), pluginAmbrel(), pluginTessor()}) {
        const QString from = QString::fromLocal8Bit(path);
        ASSERT_TRUE(QFile::copy(from, plugins + u'/' + QFileInfo(from).fileName()));
    }
    ScriptedDialogService dialogs;
    PlainOwner owner;
    frmWaves w;
    w.InitWaves(&owner, 3, 1);
    w.resize(900, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const std::vector<float> sine = fullSine();
    // The comma and the quotes are characters that a comma-separated file has to escape, so a
    // naive export would break this text.
    const QString comment = QStringLiteral("Run 4, \"hot\" phase");
    w.ReadWaveInfo(2, {QStringLiteral("Full"), QStringLiteral("lib.wfl"), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)),
                       comment, crcOf(sine), frmWaves::CreatePreview(sine), sine});
    // Table rows count from 0, so row 1 is waveform 2. This selection decides what is exported and
    // why the import reports number 2.
    QTest::mouseClick(w.tblWave->viewport(), Qt::LeftButton, {},
                      w.tblWave->visualRect(w.tblWave->model()->index(1, 1)).center());

    // The types after the two built-in ones, in the plug-ins' name order.
    struct Case {
        int type;
        const char* file;
        QString source;
        QString comments;
    };
    // Three plug-ins give four types, as Tessor has both 5 and 6. Only Ambrel returns the original
    // comment; Generic leaves it empty and Tessor gives a text of its own.
    const Case cases[] = {
        {3, "run.1.csv", QStringLiteral("Ambrel v1.2 Plugin"), comment},
        {4, "run.1.csv", QStringLiteral("Generic v1.2 Plugin"), QString()},
        {5, "run.1.txt", QStringLiteral("Tessor v1.1 Plugin"), QStringLiteral("TESSORQX508,13288,Waveform")},
        {6, "run.1.csv", QStringLiteral("Tessor v1.1 Plugin"), QStringLiteral("TESSORQX508,13288,Waveform")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The name run.1.csv occurs in three cases, so the folder must be empty each time for the
        // exists check to prove this export.
        const QString path = TestEnv::freshFolder(QStringLiteral("plugin-trip")) + u'/' + QLatin1String(c.file);
        dialogs.answerFile(path, c.type);
        QTest::mouseClick(w.toolBar->widgetForAction(w.actExport), Qt::LeftButton);
        ASSERT_TRUE(QFile::exists(path));
        std::vector<Imported> imported;
        // The listener holds a reference to this pass's vector, so it is disconnected before the
        // pass ends; otherwise the next import would write to a dead object.
        const QMetaObject::Connection hear = QObject::connect(
            &w, &frmWaves::WaveformImported, &w,
            [&imported](int n, const QString& title, const QString& source, const QDateTime&, const QString& comments,
                        const std::vector<float>& samples) {
                imported.push_back({n, title, source, comments, samples});
            });
        // The answers are laid out before the click, because the import asks for the file and
        // shows its preview while the click is being handled.
        dialogs.answerFile(path, c.type);
        dialogs.answerModal(takeWholeFile);
        QTest::mouseClick(w.toolBar->widgetForAction(w.actImport), Qt::LeftButton);
        QObject::disconnect(hear);
        ASSERT_EQ(imported.size(), 1u);
        EXPECT_EQ(imported[0].n, 2);
        // The title comes from the file name up to its first dot, "run" from "run.1.csv", and not
        // from the exported title "Full".
        EXPECT_EQ(imported[0].title, QStringLiteral("run"));
        EXPECT_EQ(imported[0].source, c.source);
        EXPECT_EQ(imported[0].comments, c.comments);
        const std::vector<float>& samples = imported[0].samples;
        ASSERT_EQ(samples.size(), sine.size());
        // The tolerance of 0.01 equals one rounding step of fullSine.
        for (size_t i = 0; i < sine.size(); ++i)
            ASSERT_NEAR(samples[i], sine[i], 0.01) << i;
        EXPECT_TRUE(dialogs.prompts(QStringLiteral("msgbox")).empty());
    }
    QDir(plugins).removeRecursively();
}

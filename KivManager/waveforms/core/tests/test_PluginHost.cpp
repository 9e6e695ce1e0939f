// The plug-in host: the dialog's file types from the built-in types and the
// plug-ins of the program's plug-in folder, and waveforms through a plug-in.

#include "PluginHost.h"

#include "KivError.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

const char* testPluginServing();
const char* testPluginRefusing();
const char* testPluginShort();

namespace {
// A plug-in folder holding copies of the given libraries under the names given.
QString folderWith(const QString& name, const QList<std::pair<QString, QString>>& files)
{
    const QString folder = TestEnv::freshFolder(name);
    for (const auto& [from, to] : files)
        EXPECT_TRUE(QFile::copy(from, folder + "/" + to)) << qPrintable(from);
    return folder;
}
QString built(const char* path) { return QString::fromLocal8Bit(path); }
} // namespace

TEST(PluginHost, NamesAndFolders)
{
    EXPECT_EQ(PluginHost::GetBaseName("/a/b/wave.v2.so"), "wave.v2");
    EXPECT_EQ(PluginHost::GetBaseName("/a/b/wave"), "wave");
    EXPECT_TRUE(PluginHost::GetFolderFiles(QString(), "*dll", true).isEmpty());
    EXPECT_TRUE(PluginHost::GetFolderFiles("/no/such/folder", "*dll", true).isEmpty());
    const QString folder = TestEnv::freshFolder("pluginhost-files");
    for (const char* n : {"b.so", "a.so", ".hidden.so", "c.txt"})
        QFile(folder + "/" + n).open(QIODevice::WriteOnly);
    EXPECT_EQ(PluginHost::GetFolderFiles(folder, "*so", false), QStringList({".hidden.so", "a.so", "b.so"}));
    EXPECT_EQ(PluginHost::GetFolderFiles(folder, "so", true).value(1), folder + "/a.so");
    EXPECT_TRUE(PluginHost::pluginFolder().endsWith("/Waveforms/Plugins"));
}

// The built-in types come first; the plug-ins follow in name order, numbered
// without a gap; one that refuses Init, a library that is no plug-in and a
// file that is no library are left out.
TEST(PluginHost, TheFileTypesOfTheBuiltInsAndThePlugins)
{
    const QString folder = folderWith("pluginhost-list", {{built(testPluginRefusing()), "a_refusing.so"},
                                                          {built(testPluginServing()), "b_serving.so"}});
    QFile junk(folder + "/c_junk.so");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no library");
    junk.close();
    QFile(folder + "/d_notes.txt").open(QIODevice::WriteOnly);

    PluginHost::FileTypes types;
    types.addBuiltIn("Waveform Data (*.wfd)|*.wfd", -1);
    types.addBuiltIn("Waveform Library (*.wfl)|*.wfl", -2);
    types.addPluginFolder(folder, WaveformPlugin::Waveforms);
    const QList<PluginHost::Filter> f = types.filters();
    ASSERT_EQ(f.size(), 4);
    const struct {
        int fileIndex;
        const char* text;
    } expected[] = {{-1, "Waveform Data (*.wfd)|*.wfd"},
                    {-2, "Waveform Library (*.wfl)|*.wfl"},
                    {1, "Line Values (*.lin)|*.lin"},
                    {2, "Line Values Too (*.li2)|*.li2"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f[i].fileIndex, expected[i].fileIndex) << i;
        EXPECT_EQ(f[i].filterText, expected[i].text) << i;
        EXPECT_EQ(f[i].filterNumber, i + 1) << i;
    }
    EXPECT_EQ(types.pluginOf(1), nullptr);
    EXPECT_NE(types.pluginOf(3), nullptr);
    EXPECT_EQ(types.pluginOf(3), types.pluginOf(4));
    EXPECT_EQ(types.dialogFilter(),
              "Waveform Data (*.wfd);;Waveform Library (*.wfl);;Line Values (*.lin);;Line Values Too (*.li2)");
    EXPECT_EQ(types.numberOfDialogEntry("Line Values Too (*.li2)"), 4);

    // For harmonics the plug-in offers nothing; without a folder only the built-ins.
    PluginHost::FileTypes harmonics;
    harmonics.addBuiltIn("Harmonic Data (*.csv)|*.csv", -1);
    harmonics.addPluginFolder(folder, WaveformPlugin::Harmonics);
    EXPECT_EQ(harmonics.filters().size(), 1);
    PluginHost::FileTypes none;
    none.addBuiltIn("Waveform Data (*.wfd)|*.wfd", -1);
    none.addPluginFolder("/no/such/folder", WaveformPlugin::Waveforms);
    EXPECT_EQ(none.filters().size(), 1);
}

// A waveform goes out and comes back through a plug-in; a plug-in that
// gives another number of samples, or fails to write, is reported.
TEST(PluginHost, WaveformsThroughAPlugin)
{
    const QString folder = folderWith("pluginhost-io", {{built(testPluginServing()), "serving.so"},
                                                        {built(testPluginShort()), "short.so"}});
    PluginHost::FileTypes types;
    types.addPluginFolder(folder, WaveformPlugin::Waveforms);
    ASSERT_EQ(types.filters().size(), 4);
    WaveformPlugin* serving = types.pluginOf(1);   // name order: serving, short
    WaveformPlugin* shortOne = types.pluginOf(3);
    ASSERT_TRUE(serving && shortOne);
    ASSERT_NE(serving, shortOne);

    WaveformFile::Record r;
    for (int i = 0; i < 1024; ++i)
        r.samples << float(std::round(80.0 * std::sin(i * 2 * M_PI / 1024.0) * 100.0) / 100.0);
    const QString file = TestEnv::freshFolder("pluginhost-wave") + "/w.lin";
    ASSERT_NO_THROW(PluginHost::exportWave(*serving, file, 1, r));
    const std::optional<WaveformFile::Record> back = PluginHost::importWave(*serving, file, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->samples.size(), 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(back->samples[i], r.samples[i], 1e-4) << i;
    EXPECT_EQ(back->title, "From plug-in");

    try {
        PluginHost::importWave(*shortOne, file, 1);
        ADD_FAILURE() << "1023 samples taken";
    } catch (const KivError& e) {
        EXPECT_EQ(e.description(), "Wrong number of fields (1023)");
    }
    EXPECT_THROW(PluginHost::exportWave(*shortOne, file + "2", 1, r), KivError);
    // A file the plug-in cannot read: it declines, nothing to report here.
    EXPECT_FALSE(PluginHost::importWave(*serving, file + ".missing", 1));
}

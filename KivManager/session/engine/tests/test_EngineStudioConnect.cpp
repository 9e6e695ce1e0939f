// The controller side of a Studio connect with no window: the checksums the
// controller reports for its waveforms, and the waveforms known by checksum
// written into the engine's cache in one batch.
#include "ControllerEngine.h"
#include "DemoControllers.h"
#include "EngineConnect.h"
#include "KivError.h"
#include "LinkReader.h"
#include "StudioConnect.h"
#include "WaveformExchanges.h"
#include "ProgramRecords.h"

#include <QFileInfo>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ConnectedEngine {
    QTemporaryDir dir;
    ControllerEngine engine;
    EngineConnect connection{engine};
    QStringList sent;

    explicit ConnectedEngine(const QString& model)
    {
        auto r = std::make_unique<LinkReader>();
        QObject::connect(r.get(), &SessionReader::SentString, &engine, [this](const QString& t) { sent << t.trimmed(); });
        engine.setReader(std::move(r));
        connection.Connect({QStringLiteral("Kiv Cache.mdb"), dir.filePath(QStringLiteral("Kiv Cache.mdb")),
                            DemoControllers::file(model), 0});
    }
    QList<float> cached(int n) { return WaveformExchanges(engine).Samples(n, 1).value_or(QList<float>()); }
};

std::vector<float> level(float v) { return std::vector<float>(WaveformExchanges::kSamples, v); }

} // namespace

TEST(EngineStudioConnect, TheControllerReportsOneChecksumPerUserWaveform)
{
    for (const char* model : {"KIV-74", "KIV-7"}) {
        ConnectedEngine c(QString::fromLatin1(model));
        ASSERT_TRUE(c.engine.connected()) << model;
        const int count = c.engine.identity().mMaxWaveforms;
        EXPECT_GT(count, 0) << model;
        c.sent.clear();
        const auto crcs = StudioConnect(c.engine).ReadWaveformCrcs(QStringLiteral("Connecting to Kiv"));
        EXPECT_EQ(c.sent, QStringList({":PROG:WFCRC?"})) << model;
        ASSERT_EQ(int(crcs.size()), count) << model;
        for (const auto& crc : crcs)
            EXPECT_TRUE(crc.has_value()) << model;
    }
}

TEST(EngineStudioConnect, KnownWaveformsReachTheCacheWhenTheBatchIsCommittedAndNeverWithoutIt)
{
    ConnectedEngine c(QStringLiteral("KIV-74"));
    ASSERT_TRUE(c.engine.connected());
    // The connect reads no waveform: the cache holds what it held before.
    const QList<float> before2 = c.cached(2), before3 = c.cached(3);
    {
        // Left without a commit (a failed connect): nothing of it stays.
        StudioConnect side(c.engine);
        side.StoreKnownWaveform(2, level(12.5f));
        side.StoreKnownWaveform(3, level(-7.25f));
    }
    EXPECT_EQ(c.cached(2), before2);
    EXPECT_EQ(c.cached(3), before3);
    c.sent.clear();
    StudioConnect side(c.engine);
    side.StoreKnownWaveform(2, level(12.5f));
    side.StoreKnownWaveform(3, level(-7.25f));
    side.Commit();
    EXPECT_EQ(c.cached(2), QList<float>(WaveformExchanges::kSamples, 12.5f));
    EXPECT_EQ(c.cached(3), QList<float>(WaveformExchanges::kSamples, -7.25f));
    // The cache alone: nothing went to the controller.
    EXPECT_TRUE(c.sent.isEmpty());
}

TEST(EngineStudioConnect, KnownWaveformsAreCopiedFromTheReferenceFileOrNotAtAll)
{
    ConnectedEngine c(QStringLiteral("KIV-74"));
    ASSERT_TRUE(c.engine.connected());
    const QList<float> before2 = c.cached(2);
    // A reference file with one waveform table of 1024 samples.
    const QString ref = c.dir.filePath(QStringLiteral("WaveformRef.mdb"));
    {
        Database db = Database::create(ref);
        StoreWaveformTable(db, 4, 1, level(3.5f));
    }
    {
        // The file missing, a table it lacks: nothing copied, the cache as it was.
        StudioConnect side(c.engine);
        EXPECT_FALSE(side.CopyKnownWaveform(2, c.dir.filePath(QStringLiteral("None.mdb")), QStringLiteral("Waveform4")));
        side.Commit();
        StudioConnect other(c.engine);
        EXPECT_FALSE(other.CopyKnownWaveform(2, ref, QStringLiteral("Waveform9")));
        other.Commit();
    }
    EXPECT_EQ(c.cached(2), before2);
    EXPECT_FALSE(QFileInfo::exists(c.dir.filePath(QStringLiteral("None.mdb"))));
    {
        // Left without a commit: nothing of it stays.
        StudioConnect side(c.engine);
        ASSERT_TRUE(side.CopyKnownWaveform(2, ref, QStringLiteral("Waveform4")));
    }
    EXPECT_EQ(c.cached(2), before2);
    c.sent.clear();
    StudioConnect side(c.engine);
    const std::optional<std::vector<float>> copied = side.CopyKnownWaveform(2, ref, QStringLiteral("Waveform4"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, std::vector<float>(WaveformExchanges::kSamples, 3.5f));
    // A waveform stored from samples shares the batch.
    side.StoreKnownWaveform(3, level(-7.25f));
    side.Commit();
    EXPECT_EQ(c.cached(2), QList<float>(WaveformExchanges::kSamples, 3.5f));
    EXPECT_EQ(c.cached(3), QList<float>(WaveformExchanges::kSamples, -7.25f));
    EXPECT_TRUE(c.sent.isEmpty());
    // The reference file was only read.
    EXPECT_EQ(Database::open(ref).tableNames(), QStringList({QStringLiteral("Waveform4")}));
}

TEST(EngineStudioConnect, WithoutALinkTheChecksumsFailWithTheConnectsSource)
{
    ControllerEngine engine;
    try {
        StudioConnect(engine).ReadWaveformCrcs(QStringLiteral("Connecting to Kiv"));
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.source(), QStringLiteral("Connecting to Kiv"));
        EXPECT_EQ(e.description(), QStringLiteral("Not connected."));
    }
}

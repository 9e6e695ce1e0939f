// A whole settings read through clsKiv on the simulator, against writing the
// same tables straight through the database layer, in the same run.
//
//   FullRead: the KIV-74 demo simulation file grown to 99 programs of 100
//   segments and 16 waveforms; identity, setup, k-factors, catalog, the 99
//   programs, the waveforms and the impedance calibration are read into a
//   new settings database. Counters: exchanges (texts written to the
//   controller) per read.
//   DatabaseWrite: the tables that read produced (Info, Setup, kFactors,
//   ProgZo, Program, Segment, Waveform1..16) written into a new database
//   with the same calls the reader uses.
//
//   Scaling: whole reads of files with 10, 30, 60 and 99 programs, in turn;
//   the cost of one more program between 60 and 99 against its cost
//   between 10 and 30 (goal: within 1.3, a read that grows linearly).
//   Socket: the 99-program read with the simulator served on a loopback
//   socket, against the in-process read plus its exchanges times one plain
//   "*IDN?" round trip on the same loopback (goal: within 1.2).
//
// Figures: DatabaseWrite / FullRead (goal: under 0.25) and the two above,
// each the median of interleaved pairs with its spread (PairedRatio.h).

#include "Database.h"
#include "GrownSimFile.h"
#include "LoopbackScpiServer.h"
#include "PairedRatio.h"
#include "ProgramRecords.h"
#include "SettingsDatabase.h"
#include "SettingsReader.h"
#include "SimDbBackend.h"
#include "SimController.h"
#include "SimDemoSource.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <benchmark/benchmark.h>
#include <array>
#include <map>

namespace {

constexpr int kFullPrograms = 99;

// The short run (the test suite's check that the program still works) reads
// a few programs: the figures need the full files, the check does not.
int programCount()
{
    return PairedRatio::shortMode() ? 8 : kFullPrograms;
}
constexpr int kSegments = 100;

// The demo file with programs 1..`programs` of 100 segments each.
QString makeSimFile(const QTemporaryDir& dir, int programs = kFullPrograms)
{
    return BenchFiles::makeGrownSimFile(dir.filePath(QStringLiteral("KIV-74 %1.mdb").arg(programs)), programs,
                                        kSegments);
}

struct ReadResult {
    int exchanges = 0;
};

// Reads every setting of the controller at `resource` (a simulation file,
// or a socket resource) into `outFile`.
ReadResult readAll(const QString& resource, const QString& outFile, int programs = kFullPrograms)
{
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(resource);
    visa.setTimeout(5000);
    kiv.OpenRsrc();
    ReadResult r;
    QObject::connect(&kiv, &clsKiv::SentString, [&r](const QString&) { ++r.exchanges; });
    SettingsReader reader;
    reader.mKiv = &kiv;
    reader.mSlaveMode = true;
    reader.mFormProbeWait = 0;
    StagedSettingsFile file;
    file.create(QFileInfo(outFile).fileName(), outFile);
    reader.mdb = file.db();
    reader.SaveInfo();
    reader.SaveSetup();
    reader.SaveKFactors();
    reader.ReadCatalog();
    for (int n = 1; n <= programs; ++n)
        reader.SaveProgram(n, true);
    for (int w = 1; w <= reader.mMaxWaveforms; ++w)
        reader.SaveWaveform(1, w);
    if (reader.mHasProgZo)
        reader.SaveProgZoCal();
    reader.mdb.close();
    file.commit();
    kiv.rsrcName(QStringLiteral("GPIB0::1"));   // lets go of the simulation file
    return r;
}

QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}


const QString& simFile(int programs)
{
    static std::map<int, QString> files;
    auto it = files.find(programs);
    if (it == files.end())
        it = files.emplace(programs, makeSimFile(benchDir(), programs)).first;
    return it->second;
}

void FullRead(benchmark::State& state)
{
    const QString out = benchDir().filePath(QStringLiteral("Read.mdb"));
    ReadResult r;
    for (auto _ : state)
        r = readAll(simFile(programCount()), out);
    state.counters["exchanges"] = r.exchanges;
    Database db = Database::open(out, Database::ReadOnly);
    state.counters["segments"] = db.countRows(Query(QStringLiteral("Segment")));
}

// The rows a read produced, as the reader hands them to the database.
struct ReadRows {
    Database in;
    QStringList programTexts, segmentTexts;
    QList<qint16> segmentPrograms;
    QList<std::vector<float>> waves;
};

std::shared_ptr<ReadRows> readRows()
{
    auto rows = std::make_shared<ReadRows>();
    const QString src = benchDir().filePath(QStringLiteral("Source.mdb"));
    readAll(simFile(programCount()), src);
    rows->in = Database::open(src, Database::ReadOnly);
    Database& in = rows->in;
    {
        Recordset p = in.openTable(QStringLiteral("Program"));
        for (; !p.eof(); p.moveNext()) {
            QStringList pairs{QStringLiteral("Program"), p.text(QStringLiteral("Program"))};
            for (int i = 1; i < p.fieldCount(); ++i)
                pairs << p.fieldName(i) << p.text(p.fieldName(i));
            rows->programTexts << pairs.join(u',');
        }
        Recordset s = in.openTable(QStringLiteral("Segment"));
        for (; !s.eof(); s.moveNext()) {
            QStringList pairs;
            for (int i = 0; i < s.fieldCount(); ++i)
                pairs << s.fieldName(i) << s.text(s.fieldName(i));
            rows->segmentTexts << pairs.join(u',');
            rows->segmentPrograms << s.toInteger16(QStringLiteral("Program"));
        }
    }
    for (int w = 1; in.tableExists(QStringLiteral("Waveform%1").arg(w)); ++w) {
        std::vector<float> v;
        Recordset r = in.openTable(QStringLiteral("Waveform%1").arg(w));
        for (; !r.eof(); r.moveNext())
            v.push_back(r.toSingle(QStringLiteral("Value")));
        rows->waves << v;
    }
    return rows;
}

void writeRows(ReadRows& rows)
{
    const QString out = benchDir().filePath(QStringLiteral("Write.mdb"));
    StagedSettingsFile file;
    file.create(QStringLiteral("Write.mdb"), out);
    Database& db = file.db();
    for (const QString& t :
         {QStringLiteral("Info"), QStringLiteral("Setup"), QStringLiteral("kFactors"), QStringLiteral("ProgZo")})
        SettingsDb::CopyTable(rows.in, db, t);
    int seg = 0;
    for (const QString& p : rows.programTexts) {
        Transaction tr(db);
        const qint16 n = qint16(p.section(u',', 1, 1).toInt());
        if (db.tableExists(QStringLiteral("Program")))
            db.deleteRows(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), n));
        StoreProgramRecord(db, n, p);
        QStringList lists;
        while (seg < rows.segmentTexts.size() && rows.segmentPrograms[seg] == n)
            lists << rows.segmentTexts[seg++];
        if (!lists.isEmpty())
            StoreSegmentRecordList(db, n, lists);
        tr.commit();
    }
    for (int w = 0; w < rows.waves.size(); ++w)
        StoreWaveformTable(db, w + 1, 1, rows.waves[w]);
    file.commit();
}

void DatabaseWrite(benchmark::State& state)
{
    auto rows = readRows();
    for (auto _ : state)
        writeRows(*rows);
}

PairedRatio::Times timedRead(const QString& resource, int programs, ReadResult* result = nullptr)
{
    const QString out = benchDir().filePath(QStringLiteral("Read %1.mdb").arg(programs));
    ReadResult r;
    const PairedRatio::Times t = PairedRatio::timed([&] { r = readAll(resource, out, programs); });
    if (result)
        *result = r;
    return t;
}

const bool registered = [] {
    PairedRatio::add("database write against the read", "DatabaseWrite", "FullRead", 9,
                     [] {
                         auto rows = readRows();
                         return PairedRatio::Side([rows] { return PairedRatio::timed([&] { writeRows(*rows); }); });
                     },
                     [] { return PairedRatio::Side([] { return timedRead(simFile(programCount()), programCount()); }); },
                     "under 0.25", false);
    return true;
}();

// The simulator served on a loopback socket: each line is one message, and
// what it queues goes back with a "\n" at its end. Each connection opens
// the simulation file anew, as a session in process does. The simulator lives on
// the server's thread (with an event loop there for its write-back timer).
class SimServer {
public:
    explicit SimServer(QString path)
        : mPath(std::move(path)), mServer([this](const QByteArray& line) { return answer(line); }, false)
    {
    }
    QString resource() const { return QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(mServer.port()); }

private:
    LoopbackScpiServer::Action answer(const QByteArray& line)
    {
        // Each connection opens the file anew, as a session in process does.
        if (!mSim || mOpenedFor != mServer.connections()) {
            if (!mLoop)
                mLoop = std::make_unique<QEventLoop>();
            mSim.reset();
            mSim = std::make_unique<SimController>();
            mSim->open(mPath);
            mOpenedFor = mServer.connections();
        }
        mSim->send(QString::fromLatin1(line));
        if (!mSim->replyPending())
            return {};
        QByteArray reply = mSim->readReply().toLatin1();
        if (!reply.endsWith('\n'))
            reply += '\n';
        return {reply};
    }

    QString mPath;
    std::unique_ptr<QEventLoop> mLoop;
    std::unique_ptr<SimController> mSim;
    int mOpenedFor = 0;
    LoopbackScpiServer mServer;
};

// The seconds of one plain "*IDN?" round trip on a blocking socket to a
// responder with a fixed reply (the mean of `count`).
PairedRatio::Times plainRoundTrip(int count)
{
    static LoopbackScpiServer responder(
        [](const QByteArray&) -> LoopbackScpiServer::Action { return {"HLXC KIV-74 v4.40,KIV-74,12345,4.40\n"}; },
        false);
    const int port = responder.port();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
        qFatal("cannot connect to the loopback server");
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[256];
    const PairedRatio::Times t = PairedRatio::timed([&] {
        for (int i = 0; i < count; ++i) {
            [[maybe_unused]] auto sent = ::send(fd, "*IDN?\n", 6, 0);
            for (;;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0 || buf[n - 1] == '\n')
                    break;
            }
        }
    });
    ::close(fd);
    return t / count;
}


// One more program between 60 and 99 against one more between 10 and 30:
// each round reads all four files (the order turning from round to round).
void Scaling(benchmark::State& state)
{
    using PairedRatio::Times;
    const std::array<int, 4> sizes = PairedRatio::shortMode() ? std::array<int, 4>{2, 4, 6, 8}
                                                               : std::array<int, 4>{10, 30, 60, 99};
    for (int n : sizes)
        timedRead(simFile(n), n); // warm-up, and the files made
    std::vector<Times> high, low;
    std::map<int, std::vector<double>> times;
    for (auto _ : state) {
        for (int round = 0; round < (PairedRatio::shortMode() ? 1 : 15); ++round) {
            std::map<int, Times> t;
            for (int k = 0; k < 4; ++k) {
                const int n = sizes[(k + round) % 4];
                t[n] = timedRead(simFile(n), n);
                times[n].push_back(t[n].wall);
            }
            high.push_back((t[sizes[3]] - t[sizes[2]]) / double(sizes[3] - sizes[2]));
            low.push_back((t[sizes[1]] - t[sizes[0]]) / double(sizes[1] - sizes[0]));
        }
    }
    std::string line = "reads of " + std::to_string(sizes[0]) + " / " + std::to_string(sizes[1]) + " / " +
                       std::to_string(sizes[2]) + " / " + std::to_string(sizes[3]) + " programs (wall, medians):";
    for (int n : sizes) {
        std::vector<double> v = times[n];
        std::sort(v.begin(), v.end());
        char buf[32];
        std::snprintf(buf, sizeof buf, " %.1f ms", PairedRatio::quantile(v, 0.5) * 1e3);
        line += buf;
    }
    PairedRatio::note(line);
    PairedRatio::report(state, "settings read, cost of one more program", "between 60 and 99", "between 10 and 30",
                        PairedRatio::summarize(high, low), "within 1.3");
}

// The 99-program read over a loopback socket against the in-process read
// plus its exchanges times one plain round trip, in pairs.
void Socket(benchmark::State& state)
{
    using PairedRatio::Times;
    const QString served = benchDir().filePath(QStringLiteral("Served.mdb"));
    QFile::remove(served);
    QFile::copy(simFile(programCount()), served);
    SimServer server(served);
    ReadResult r;
    timedRead(server.resource(), programCount(), &r); // warm-up
    std::vector<Times> socket, expected;
    std::vector<double> inProcess, roundTrips;
    for (auto _ : state) {
        for (int i = 0; i < (PairedRatio::shortMode() ? 1 : 15); ++i) {
            Times s, p, rt;
            if (i % 2 == 0) {
                s = timedRead(server.resource(), programCount(), &r);
                p = timedRead(simFile(programCount()), programCount());
                rt = plainRoundTrip(500);
            } else {
                rt = plainRoundTrip(500);
                p = timedRead(simFile(programCount()), programCount());
                s = timedRead(server.resource(), programCount(), &r);
            }
            socket.push_back(s);
            inProcess.push_back(p.wall);
            roundTrips.push_back(rt.wall);
            expected.push_back(p + rt * r.exchanges);
        }
    }
    std::sort(inProcess.begin(), inProcess.end());
    std::sort(roundTrips.begin(), roundTrips.end());
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%d-program read: %d exchanges; in process %.1f ms, plain round trip %.1f us (wall, medians)",
                  programCount(), r.exchanges, PairedRatio::quantile(inProcess, 0.5) * 1e3,
                  PairedRatio::quantile(roundTrips, 0.5) * 1e6);
    PairedRatio::note(buf);
    // Wall time only: over the socket the simulator works on the server's thread.
    PairedRatio::report(state, "settings read over a loopback socket", "socket read",
                        "in-process read + exchanges x plain round trip", PairedRatio::summarize(socket, expected),
                        "within 1.2", false);
    state.counters["exchanges"] = r.exchanges;
}

} // namespace

BENCHMARK(Scaling)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Socket)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FullRead)->Unit(benchmark::kMillisecond)->Iterations(PairedRatio::shortMode() ? 1 : 3);
BENCHMARK(DatabaseWrite)->Unit(benchmark::kMillisecond)->Iterations(PairedRatio::shortMode() ? 1 : 3);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}

// Linking the sequence files to a controller's programs, as the browser's
// refresh does it: 100 sequence files in the sequence folder (one of them
// in a sub-folder), a controller that holds 99 programs whose CRCs match
// 99 of them.
//   Paired figure: the browser's linking (the file list rebuilt from disk,
//   each file's modified CRC for a KIV-74's features, the controller's
//   program list read and all 99 rows drawn and matched) against reading
//   the same files' CRC fields with the database layer alone (open each
//   file, read CRC of its Program row).

#include "Database.h"
#include "PairedRatio.h"
#include "ProgramCrc.h"
#include "ProgramsGrid.h"
#include "SequenceFileList.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

QString root()
{
    return dir().filePath("Output Sequences");
}

const CrcSessionFlags kKiv74{true, true, 1};

// 100 files; file i holds its own program CRC.
QStringList writeFiles()
{
    QStringList paths;
    QDir().mkpath(root() + "/Sub");
    const QStringList fields = {"Program", "CRC", "Comments", "FORM", "VOLT1", "VOLT2", "VOLT3", "COUPL", "FREQ",
                                "Number of Segments", "PHAS1", "CURR:PROT:LEV", "CURR:PROT:TOUT", "AUTORMS"};
    for (int i = 0; i < 100; ++i) {
        const QString path = QStringLiteral("%1/%2Sequence %3.fm3").arg(root(), i == 50 ? "Sub/" : "").arg(i, 3, 10, QChar('0'));
        Database db = Database::create(path);
        FieldList defs;
        for (const QString& f : fields)
            defs << FieldDef(f);
        db.createTable("Program", defs);
        db.appendRows("Program", fields,
                      {{"1", QString::number(1000 + 37 * i), QString("Sequence %1").arg(i), "3", "120", "120", "120",
                        "DIRECT", "60", "3", "0", "12.5", "2", "1"}});
        db.createTable("Segment", {FieldDef("Program"), FieldDef("SEG"), FieldDef("TSEG")});
        db.appendRows("Segment", {"Program", "SEG", "TSEG"},
                      {{"1", "1", "0.5"}, {"1", "2", "0.5"}, {"1", "3", "1"}});
        db.close();
        paths << path;
    }
    return paths;
}

SequenceFileList::ModCrc modCrc()
{
    return [](qint16 crc, const Recordset& row) {
        Crc16 c = crc;
        return CalcModCRC(c, row, kKiv74);
    };
}

// The controller's reply: programs 1 to 99 hold files 0 to 98.
QString controllerReply()
{
    SequenceFileList list(modCrc());
    list.RebuildFileList(root());
    QString reply = "0;0,0";
    for (int p = 1; p <= 99; ++p)
        reply += ",3," + QString::number(list.at(p - 1).ModCRC);
    return reply;
}

void registerFigures()
{
    static const QStringList paths = writeFiles();
    static const QString reply = controllerReply();
    PairedRatio::add(
        "Linking 100 files to a 99-program controller vs reading their CRC fields", "link", "CRC fields", 25,
        [] {
            return PairedRatio::Side([] {
                return PairedRatio::timed([&] {
                    SequenceFileList list(modCrc());
                    ProgramsGrid grid;
                    list.RebuildFileList(root());
                    ProgramListReply r(reply);
                    r.executingProgram();
                    for (int p = 1; p <= 99; ++p) {
                        const auto [form, crc] = r.next();
                        grid.UpdateProgramRow(p, form, crc, list);
                    }
                    if (list.mFileCount() != 100 || grid.row(99).fileName.isEmpty())
                        std::abort();
                });
            });
        },
        [] {
            return PairedRatio::Side([] {
                return PairedRatio::timed([&] {
                    int sum = 0;
                    for (const QString& p : paths) {
                        Database db = Database::open(p, Database::ReadOnly);
                        Recordset rs = db.openTable("Program");
                        sum += rs.toInteger16("CRC");
                    }
                    benchmark::DoNotOptimize(sum);
                });
            });
        },
        "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    return 0;
}

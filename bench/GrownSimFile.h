/*
 * Builds the database in two passes: the demo source text is loaded through a SimStore, which is
 * closed, then the same file is reopened and its Program and Segment rows are rewritten in one
 * transaction. Program 0 is the template and is itself stored again, but the segment loop starts
 * at program 1.
 */
#pragma once

// A simulation file for benchmarks: the KIV-74 demo controller grown to
// programs 1..`programs` of `segments` segments each (every program a copy of
// the demo's program 0, the segments' values varying).

#include "Database.h"
#include "ProgramRecords.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "SimStore.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace BenchFiles {

inline QString demoText(const char* model = "KIV-74")
{
    QFile f(QStringLiteral(KIV_SOURCE_DIR "/KivManager/app/demo/%1.txt").arg(QLatin1String(model)));
    // The path is fixed at compile time, so the source tree must still be there when the benchmark
    // runs; otherwise qFatal ends the process.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo source");
    return QString::fromUtf8(f.readAll());
}

inline QString makeGrownSimFile(const QString& path, int programs, int segments)
{
    QFile::remove(path);
    Database::create(path).close();
    {
        SimStore store(std::make_unique<SimDbBackend>(path));
        SimDemoSource::build(demoText(), store);
        store.close();
    }
    Database db = Database::open(path);
    Transaction t(db);
    db.deleteRows(Query(QStringLiteral("Segment")));
    Recordset p0 = db.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
    QStringList pairs;
    // Field 0 is left out because each record string below begins with its own program number.
    for (int i = 1; i < p0.fieldCount(); ++i)
        pairs << p0.fieldName(i) << p0.text(p0.fieldName(i));
    p0.close();
    db.deleteRows(Query(QStringLiteral("Program")));
    StoreProgramRecord(db, 0, QStringLiteral("Program,0,") + pairs.join(u','));
    // Numbers are narrowed to qint16, so `programs` must not exceed 32767.
    for (int n = 1; n <= programs; ++n) {
        StoreProgramRecord(db, qint16(n), QStringLiteral("Program,%1,").arg(n) + pairs.join(u','));
        // Segment 30 gets FSEG 40 and VSEG1 to VSEG3 110; the values repeat every 60 segments.
        for (int s = 1; s <= segments; ++s)
            StoreSegmentRecords(db, qint16(n),
                                QStringLiteral("Program,%1,SEG,%2,FSEG,%3.000000,VSEG1,%4.000000,VSEG2,%4.000000,"
                                               "VSEG3,%4.000000,WFSEG1,1,WFSEG2,2,WFSEG3,3,TSEG,0.0100")
                                    .arg(n).arg(s).arg(40 + s % 30).arg(100 + s % 20));
    }
    t.commit();
    return path;
}

} // namespace BenchFiles

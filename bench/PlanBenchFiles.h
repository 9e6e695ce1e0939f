#pragma once

// The files the test plan benchmarks work on: sequence files with just the
// Info row a plan's step summaries read, and a plan of such steps.

#include "Database.h"
#include "TestPlanDocument.h"
#include "TestSequenceDocument.h"

#include <QDir>
#include <QStringList>
#include <cstdlib>
#include <functional>

namespace PlanBenchFiles {

// `count` sequence files in `folder`; protected ones with a part number and
// the test file password.
inline QStringList writeSequences(const QString& folder, int count, bool protectedFiles = false)
{
    QDir().mkpath(folder);
    const FieldList fields{{"Desc", FieldType::Memo},   {"Part Number", FieldType::Text},
                           {"Version", FieldType::Text}, {"Time", FieldType::Double},
                           {"Steps", FieldType::Integer16}, {"Disabled Steps", FieldType::Integer16}};
    QStringList names;
    for (const FieldDef& f : fields)
        names << f.name;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString p = QDir(folder).filePath(QString("seq%1.tsq").arg(i, 3, 10, QChar('0')));
        Database db = protectedFiles ? Database::createProtected(p, TestSequenceDocument::testFilePassword(), true)
                                     : Database::create(p);
        db.createTable("Info", fields);
        db.appendRows("Info", names,
                      {{QString("{\\rtf1\\ansi Sequence %1 of the line test\\par}").arg(i),
                        protectedFiles ? QString("PN-%1").arg(i) : QString(" "), QString("1.%1").arg(i), 60.0 + i,
                        10, i % 3}});
        db.save();
        db.close();
        paths << p;
    }
    return paths;
}

// A plan at `path` of `count` steps over `files` in turn, step i switched
// on when `enabled(i)` says so.
inline void writePlan(const QString& path, const QStringList& files, int count,
                      const std::function<bool(int)>& enabled = {})
{
    TestPlanDocument doc;
    doc.mnuFileNew_Click();
    for (int i = 0; i < count; ++i) {
        doc.ReadStepSummary(files[i % files.size()], !enabled || enabled(i));
        doc.mSteps.append(doc.mStepScratch[0]);
    }
    if (!doc.SaveTestPlan(path))
        std::abort();
}

} // namespace PlanBenchFiles

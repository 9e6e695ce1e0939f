// The sequence files the plan tests put in their plans.
#pragma once

#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QVariantList>

namespace PlanTestFiles {

// A plain sequence file at `path` with the Info row a plan's summaries read;
// without `disabledField` it is written as files were before that field.
inline QString writeSequence(const QString& path, const QString& objective, double seconds, int steps,
                             int disabled = 0, bool disabledField = true)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Database db = Database::create(path);
    FieldList fields{{"Desc", FieldType::Memo},   {"Part Number", FieldType::Text}, {"Version", FieldType::Text},
                     {"Time", FieldType::Double}, {"Steps", FieldType::Integer16}};
    QVariantList row{objective, QStringLiteral("PN-%1").arg(steps), QStringLiteral(" "), seconds, steps};
    if (disabledField) {
        fields.append({"Disabled Steps", FieldType::Integer16});
        row << disabled;
    }
    db.createTable("Info", fields);
    QStringList names;
    for (const FieldDef& f : fields)
        names << f.name;
    db.appendRows("Info", names, {row});
    db.close();
    return path;
}

} // namespace PlanTestFiles

#include "ProgramRecords.h"

#include "KivError.h"

namespace {

const QString kImport = QStringLiteral("Import Program");

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The items of a list, cleaned as NextCommaField cleans a field: control
// characters other than TAB become blanks, and blanks around are removed.
QStringList listItems(const QString& list)
{
    QStringList items;
    if (list.isEmpty())
        return items;
    for (QStringView part : QStringView(list).split(u',')) {
        qsizetype b = 0, e = part.size();
        auto blank = [&](qsizetype i) { return (part[i].unicode() < 32 && part[i] != u'\t') || part[i] == u' '; };
        while (b < e && blank(b))
            ++b;
        while (e > b && blank(e - 1))
            --e;
        QString item = part.mid(b, e - b).toString();
        for (QChar& c : item)
            if (c.unicode() < 32 && c != u'\t')
                c = u' ';
        items.append(item);
    }
    return items;
}

bool isProgramKey(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char(':') && c != QLatin1Char('_')
            && c != QLatin1Char('-') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

void requireKey(const QString& name)
{
    if (!isProgramKey(name))
        throw KivError(KivErr::BadData, kImport,
                       QStringLiteral("Invalid field name \"%1\" in program file.").arg(name.left(64)));
}

// The value of a name in a list: the item after the first name position that
// holds the name (any case); empty when missing.
QString listValue(const QStringList& items, const QString& name)
{
    // Lists come in capitals: try the exact spelling first, it is cheaper.
    for (int i = 0; i + 1 < items.size(); i += 2)
        if (items[i] == name)
            return items[i + 1];
    for (int i = 0; i + 1 < items.size(); i += 2)
        if (items[i].compare(name, Qt::CaseInsensitive) == 0)
            return items[i + 1];
    return QString();
}

} // namespace

FieldList ProgramTables::segmentFields()
{
    return {{QStringLiteral("Program"), FieldType::Integer16},
            {QStringLiteral("SEG"), FieldType::Integer16},
            {QStringLiteral("FSEG")},
            {QStringLiteral("VSEG1")},
            {QStringLiteral("VSEG2")},
            {QStringLiteral("VSEG3")},
            {QStringLiteral("WFSEG1")},
            {QStringLiteral("WFSEG2")},
            {QStringLiteral("WFSEG3")},
            {QStringLiteral("TSEG")}};
}

QString ProgramTables::waveformTableName(int wfNum, int bank)
{
    QString name = QStringLiteral("Waveform") + QString::number(wfNum);
    if (bank > 1)
        name += QStringLiteral("Bank") + QString::number(bank);
    return name;
}

bool StoreProgramRecord(Database& db, qint16 prog, const QString& list)
{
    const QStringList items = listItems(list);

    // 1. The steady-state names, in the list's order.
    bool result = false;
    QStringList names;
    for (int i = 0; i < items.size(); i += 2) {
        QString name = items[i];
        if (name.isEmpty())
            break;
        if (sameName(name, "FSEG")) {
            result = prog > 0;
            break;
        }
        const QString value = i + 1 < items.size() ? items[i + 1] : QString();
        if (value.isEmpty())
            break;
        if (sameName(name, "NSEGS"))
            continue;
        if (name.contains(QLatin1String("CURR:LIM"), Qt::CaseInsensitive) && !sameName(name, "CURR:LIM")) {
            if (!sameName(name, "CURR:LIM1"))
                continue;
            name = QStringLiteral("CURR:LIM");
        }
        requireKey(name);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }

    // 2. The table, made from this list when missing.
    if (!db.tableExists(ProgramTables::Program)) {
        FieldList fields;
        for (int i = 0; i < names.size(); ++i)
            fields.append(FieldDef(names[i], i == 0 ? FieldType::Integer16 : FieldType::Text));
        db.createTable(ProgramTables::Program, fields);
    }
    if (prog < 0)
        return result;

    // 3. One new row; every column from the list, or its default.
    Recordset rs = db.openAppendOnly(ProgramTables::Program);
    const FieldList columns = rs.fields();
    QList<QString> values;
    for (const FieldDef& col : columns) {
        const QString& c = col.name;
        if (sameName(c, "Program")) {
            values.append(QString::number(prog));
            continue;
        }
        QString v = listValue(items, c);
        if (v.isEmpty() && sameName(c, "CURR:LIM"))
            v = listValue(items, QStringLiteral("CURR:LIM1"));
        if (v.isEmpty()) {
            if (sameName(c, "PHAS1"))
                v = QStringLiteral("0");
            else if (sameName(c, "CURR:PROT:LEV")) {
                v = listValue(items, QStringLiteral("CURR:LIM"));
                if (v.isEmpty())
                    v = listValue(items, QStringLiteral("CURR:LIM1"));
            } else if (sameName(c, "CURR:PROT:TOUT") || sameName(c, "AUTORMS"))
                v = QStringLiteral("1");
            else
                throw KivError(KivErr::BadData, kImport,
                               QStringLiteral("Field \"%1\" missing from program file.").arg(c));
        }
        values.append(v);
    }
    rs.addNew();
    for (int i = 0; i < columns.size(); ++i)
        rs.setValue(i, values[i]);
    rs.update();
    return result;
}

namespace {

// Appends one segment row to an open record set of table "Segment".
bool appendSegment(Recordset& rs, const FieldList& columns, qint16 prog, const QString& list)
{
    const QStringList items = listItems(list);
    rs.addNew();
    for (int i = 0; i < columns.size(); ++i) {
        if (sameName(columns[i].name, "Program"))
            rs.setValue(i, prog);
        else
            rs.setValue(i, listValue(items, columns[i].name));
    }
    rs.update();
    for (const QString& item : items)
        if (sameName(item, "LAST"))
            return true;
    return false;
}

} // namespace

bool StoreSegmentRecords(Database& db, qint16 prog, const QString& list)
{
    if (!db.tableExists(ProgramTables::Segment))
        db.createTable(ProgramTables::Segment, ProgramTables::segmentFields());
    Recordset rs = db.openAppendOnly(ProgramTables::Segment);
    return appendSegment(rs, rs.fields(), prog, list);
}

bool StoreSegmentRecordList(Database& db, qint16 prog, const QStringList& lists)
{
    if (!db.tableExists(ProgramTables::Segment))
        db.createTable(ProgramTables::Segment, ProgramTables::segmentFields());
    Transaction t(db);
    Recordset rs = db.openAppendOnly(ProgramTables::Segment);
    const FieldList columns = rs.fields();
    bool last = false;
    for (const QString& list : lists)
        last = appendSegment(rs, columns, prog, list);
    rs.close();
    t.commit();
    return last;
}

void DeleteProgramSegments(Database& db, Recordset& programRow, Recordset& segmentRows)
{
    if (!programRow.isOpen())
        return;
    try {
        Transaction t(db);
        try {
            QVariant prog = programRow.value(QStringLiteral("Program"));
            segmentRows = db.openRecordset(Query(ProgramTables::Segment).where(QStringLiteral("Program"), prog));
            segmentRows.deleteAll();
        } catch (const KivError&) {
            // No segment table, or no program number: the program row still goes.
        }
        segmentRows.close();
        try {
            programRow.deleteRow();
        } catch (const KivError&) {
        }
        t.commit();
    } catch (const KivError&) {
    }
    segmentRows.close();
    programRow.close();
}

void StoreWaveformTable(Database& db, int wfNum, int bank, std::span<const float> samples)
{
    if (samples.size() < 1024)
        throw KivError(KivErr::BadData, QStringLiteral("Store Waveform"),
                       QStringLiteral("A waveform needs 1024 samples, got %1.").arg(samples.size()));
    const QString table = ProgramTables::waveformTableName(wfNum, bank);
    Transaction t(db);
    db.dropTableIfExists(table);
    db.createTable(table, {{QStringLiteral("Value"), FieldType::Single}});
    Recordset rs = db.openAppendOnly(table);
    for (size_t i = 0; i < 1024; ++i) {
        rs.addNew();
        rs.setValue(0, samples[i]);
        rs.update();
    }
    t.commit();
}

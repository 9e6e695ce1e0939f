#include "ProgramRecords.h"

#include "DbBulk.h"

#include "KivError.h"
#include "NumberText.h"

#include <QVarLengthArray>

namespace {

const QString kImport = QStringLiteral("Import Program");

// The items of a list, cleaned as NextCommaField cleans a field: control
// characters other than TAB become blanks, and blanks around are removed.
// The items are views into the list text (or into a cleaned copy when the
// text holds control characters), so parsing a row allocates no strings.
class ListItems {
public:
    explicit ListItems(const QString& list) : mText(list)
    {
        if (mText.isEmpty())
            return;
        // Control characters become blanks first; trimming blanks then
        // removes the former control characters at the ends as well.
        const QChar* c = mText.constData();
        for (qsizetype i = 0, n = mText.size(); i < n; ++i) {
            if (c[i].unicode() < 32 && c[i] != u'\t') {
                QChar* w = mText.data(); // detaches once
                for (qsizetype k = i; k < n; ++k)
                    if (w[k].unicode() < 32 && w[k] != u'\t')
                        w[k] = u' ';
                break;
            }
        }
        const QStringView all(mText);
        qsizetype from = 0;
        for (;;) {
            qsizetype comma = all.indexOf(u',', from);
            mItems.append(KivText::trimBlanks(all.mid(from, (comma < 0 ? all.size() : comma) - from)));
            if (comma < 0)
                break;
            from = comma + 1;
        }
    }
    ListItems(const ListItems&) = delete;
    ListItems& operator=(const ListItems&) = delete;

    qsizetype size() const { return mItems.size(); }
    QStringView operator[](qsizetype i) const { return mItems[i]; }

    // The value of a name: the item after the first name position that holds
    // the name (any case, the exact spelling first); empty when missing.
    QStringView value(QStringView name) const
    {
        const qsizetype at = find(name);
        return at < 0 ? QStringView() : mItems[at + 1];
    }

    // The index of the name position holding the name, or -1.
    qsizetype find(QStringView name) const
    {
        // Lists come in capitals: try the exact spelling first, it is cheaper.
        for (qsizetype i = 0; i + 1 < mItems.size(); i += 2)
            if (mItems[i] == name)
                return i;
        for (qsizetype i = 0; i + 1 < mItems.size(); i += 2)
            if (mItems[i].size() == name.size() && mItems[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

private:
    QString mText; // shares the caller's list unless it had to be cleaned
    QVarLengthArray<QStringView, 48> mItems;
};

// Names are compared without case by folding each UTF-16 unit, so names of
// different lengths never match: the length test skips most comparisons.
bool sameName(QStringView a, const char* b)
{
    const QLatin1String l(b);
    return a.size() == l.size() && a.compare(l, Qt::CaseInsensitive) == 0;
}

bool isProgramKey(QStringView name)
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
    const ListItems items(list);
    // The table's columns come from this list only when it is missing.
    const bool makeTable = !db.tableExists(ProgramTables::Program);

    // 1. The steady-state names, in the list's order (every name checked).
    bool result = false;
    QStringList names;
    for (qsizetype i = 0; i < items.size(); i += 2) {
        QStringView name = items[i];
        if (name.isEmpty())
            break;
        if (sameName(name, "FSEG")) {
            result = prog > 0;
            break;
        }
        if (i + 1 >= items.size() || items[i + 1].isEmpty())
            break;
        if (sameName(name, "NSEGS"))
            continue;
        if (name.contains(QLatin1String("CURR:LIM"), Qt::CaseInsensitive) && !sameName(name, "CURR:LIM")) {
            if (!sameName(name, "CURR:LIM1"))
                continue;
            name = u"CURR:LIM";
        }
        if (!isProgramKey(name))
            continue; // not a column name: passed over, never part of SQL
        if (makeTable && !names.contains(name, Qt::CaseInsensitive))
            names.append(name.toString());
    }

    // 2. The table, made from this list when missing.
    if (makeTable) {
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
    QVarLengthArray<QString, 32> values;
    for (const FieldDef& col : columns) {
        const QString& c = col.name;
        if (sameName(c, "Program")) {
            values.append(QString::number(prog));
            continue;
        }
        QStringView v = items.value(c);
        if (v.isEmpty() && sameName(c, "CURR:LIM"))
            v = items.value(u"CURR:LIM1");
        if (v.isEmpty()) {
            if (sameName(c, "PHAS1"))
                v = u"0";
            else if (sameName(c, "CURR:PROT:LEV")) {
                v = items.value(u"CURR:LIM");
                if (v.isEmpty())
                    v = items.value(u"CURR:LIM1");
            } else if (sameName(c, "CURR:PROT:TOUT") || sameName(c, "AUTORMS"))
                v = u"1";
            else
                throw KivError(KivErr::BadData, kImport,
                               QStringLiteral("Field \"%1\" missing from program file.").arg(c));
        }
        values.append(v.toString());
    }
    rs.addNew();
    for (int i = 0; i < columns.size(); ++i)
        rs.setText(i, values[i]);
    rs.update();
    return result;
}

namespace {

// Where the values of a "Segment" row come from: per column, the program
// number or a name looked up in each list. Worked out once per record set.
struct SegmentColumns {
    explicit SegmentColumns(const FieldList& columns)
    {
        for (const FieldDef& f : columns)
            isProgram.append(sameName(f.name, "Program"));
        names.reserve(columns.size());
        for (const FieldDef& f : columns)
            names.append(f.name);
    }
    QVarLengthArray<bool, 16> isProgram;
    QVarLengthArray<QString, 16> names;
};

// Appends one segment row to an open record set of table "Segment".
bool appendSegment(Recordset& rs, const SegmentColumns& columns, qint16 prog, const QString& list)
{
    const ListItems items(list);
    rs.addNew();
    for (int i = 0; i < columns.names.size(); ++i) {
        if (columns.isProgram[i])
            rs.setInteger(i, prog);
        else
            rs.setText(i, items.value(columns.names[i]));
    }
    rs.update();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (sameName(items[i], "LAST"))
            return true;
    return false;
}

} // namespace

bool StoreSegmentRecords(Database& db, qint16 prog, const QString& list)
{
    if (!db.tableExists(ProgramTables::Segment))
        db.createTable(ProgramTables::Segment, ProgramTables::segmentFields());
    Recordset rs = db.openAppendOnly(ProgramTables::Segment);
    return appendSegment(rs, SegmentColumns(rs.fields()), prog, list);
}

bool StoreSegmentRecordList(Database& db, qint16 prog, const QStringList& lists)
{
    if (!db.tableExists(ProgramTables::Segment))
        db.createTable(ProgramTables::Segment, ProgramTables::segmentFields());
    Transaction t(db);
    Recordset rs = db.openAppendOnly(ProgramTables::Segment);
    const SegmentColumns columns(rs.fields());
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
    AppendSingles(db, table, QStringLiteral("Value"), samples.first(1024));
    t.commit();
}

std::vector<float> CopyWaveformTable(Database& db, int wfNum, int bank, const AttachedFile& from,
                                     const QString& fromTable)
{
    const QString table = ProgramTables::waveformTableName(wfNum, bank);
    Transaction t(db);
    db.dropTableIfExists(table);
    db.createTable(table, {{QStringLiteral("Value"), FieldType::Single}});
    std::vector<float> samples =
        CopySingles(db, table, QStringLiteral("Value"), from, fromTable, QStringLiteral("Value"), 1024);
    t.commit();
    return samples;
}

// The segment rows are found through an index on their program number: a
// read of all programs costs the same per program however many came before.
void DeleteProgramRows(Database& db, int program)
{
    if (db.tableExists(QStringLiteral("Segment"))) {
        db.ensureIndex(QStringLiteral("Segment"), QStringLiteral("Program"));
        db.deleteRows(Query(QStringLiteral("Segment")).where(QStringLiteral("Program"), program));
    }
    if (db.tableExists(QStringLiteral("Program")))
        db.deleteRows(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), program));
}

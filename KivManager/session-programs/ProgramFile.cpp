/*
 * Moves one program between the database and a text file of name,value lines, the first for the
 * program and one more for each segment. Export turns the records into lines. Import runs in two
 * stages: parse() checks the whole text without touching the database, and store() then replaces
 * the program's rows inside one transaction. Bad input is reported by throwing a KivError, in
 * parse() with the number of the line at fault.
 */
#include "ProgramFile.h"

#include "AtomicFile.h"
#include "Database.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramRecords.h"

#include <QFile>

namespace {
const QString kSource = QStringLiteral("Import Program");

KivError bad(const QString& text)
{
    return KivError(KivErr::BadData, kSource, text);
}

// A null becomes an empty text, which store() turns back into a null. Strings go out as they are,
// and other types take the form that the recordset's text() gives them.
QString valueText(const Recordset& rs, int i)
{
    const QVariant v = rs.value(i);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return rs.text(rs.fieldName(i));
}

// A row with the fields Program = 5 and SEG = 2 becomes "Program,5,SEG,2" and a line end.
QString rowLine(const Recordset& rs)
{
    QStringList parts;
    for (int i = 0; i < rs.fieldCount(); ++i)
        parts << rs.fieldName(i) << valueText(rs, i);
    return parts.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

// Accepts an empty value, a number, or one of five words in either case; everything else is
// refused.
bool allowedValue(const QString& v)
{
    if (v.isEmpty())
        return true;
    if (KivText::parseInvariant(v))
        return true;
    static const QStringList words = {QStringLiteral("DIRECT"), QStringLiteral("XFMR"), QStringLiteral("ON"),
                                      QStringLiteral("OFF"), QStringLiteral("LAST")};
    return words.contains(v, Qt::CaseInsensitive);
}

bool allowedName(const QString& n)
{
    if (n.isEmpty() || n.size() > 64)
        return false;
    // isLetterOrNumber() also accepts letters of other alphabets, so the limit of 128 narrows it
    // to ASCII.
    for (QChar c : n)
        if (!((c.isLetterOrNumber() && c.unicode() < 128) || c == u':' || c == u'_' || c == u'-' || c == u' '))
            return false;
    return true;
}

ProgramFile::Pairs parseLine(const QString& line, int number, const ValueCheck& check)
{
    const QStringList items = line.split(QLatin1Char(','));
    // "A,1,B" splits into three items and is refused. "A,1,B," has four and gives B an empty
    // value.
    if (items.size() % 2 != 0)
        throw bad(QStringLiteral("Line %1 of the program file does not hold name,value pairs.").arg(number));
    ProgramFile::Pairs pairs;
    for (int i = 0; i < items.size(); i += 2) {
        const QString name = items[i].trimmed();
        const QString value = items[i + 1].trimmed();
        if (!allowedName(name))
            throw bad(QStringLiteral("Line %1 of the program file holds an invalid name (\"%2\").")
                          .arg(number)
                          .arg(name.left(40)));
        if (!allowedValue(value))
            throw bad(QStringLiteral("Line %1 of the program file holds an invalid value for %2 (\"%3\").")
                          .arg(number)
                          .arg(name, value.left(40)));
        // Numbers, and the coupling word, within what the controller takes.
        const bool numeric = KivText::parseInvariant(value).has_value();
        // ON, OFF and the other words skip the range check unless the name is COUPL, and empty
        // values skip it too.
        if (!value.isEmpty() && (numeric || name.compare(QLatin1String("COUPL"), Qt::CaseInsensitive) == 0))
            if (const auto problem = check.problem(name, name, value))
                throw bad(QStringLiteral("Line %1 of the program file: %2").arg(number).arg(*problem));
        pairs.append({name, value});
    }
    return pairs;
}

// Names match in either case, and of duplicates the first one wins. The pointer leads into the
// list, so it is valid only while that list lives unchanged.
const QString* find(const ProgramFile::Pairs& pairs, const QString& name)
{
    for (const auto& p : pairs)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return &p.second;
    return nullptr;
}
} // namespace

namespace ProgramFile {

QByteArray exportText(Database& db, int program)
{
    Recordset prog = db.openRecordset(Query(ProgramTables::Program).where(QStringLiteral("Program"), program));
    if (prog.isEmpty())
        throw KivError(KivErr::BadData, QStringLiteral("Export Program"),
                       QStringLiteral("The cache holds no program %1.").arg(program));
    // The program row must come first, because parse() takes the first line that is not blank for
    // it. Segments follow in SEG order, since store() numbers them by position alone.
    QString text = rowLine(prog);
    if (db.tableExists(ProgramTables::Segment)) {
        Recordset segs = db.openRecordset(Query(ProgramTables::Segment)
                                              .where(QStringLiteral("Program"), program)
                                              .orderBy(QStringLiteral("SEG")));
        for (; !segs.eof(); segs.moveNext())
            text += rowLine(segs);
    }
    return text.toLocal8Bit();
}

void exportFile(Database& db, int program, const QString& path)
{
    // The text is complete before the file is touched, so an unknown program throws without
    // writing anything.
    const QByteArray bytes = exportText(db, program);
    AtomicFile::write(path, bytes);
}

Parsed parse(const QByteArray& text, int maxSegments, const ValueCheck& check)
{
    Parsed out;
    const QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'));
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Lines may end in "\r\n" or "\n". Only one "\r" is removed here; another one in the line
        // counts as a control character below.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        for (QChar c : line)
            if (c.unicode() < 32 && c != u'\t')
                throw bad(QStringLiteral("Line %1 of the program file holds a control character.").arg(i + 1));
        if (line.contains(QLatin1Char(';')))
            throw bad(QStringLiteral("Line %1 of the program file holds a \";\".").arg(i + 1));
        Pairs pairs = parseLine(line, i + 1, check);
        if (first) {
            out.program = std::move(pairs);
            first = false;
        } else if (out.segments.size() < maxSegments) {
            out.segments.append(std::move(pairs));
        } else {
            // Surplus segments were still parsed, so an error in one of them refuses the file.
            // With maxSegments at 100, a file with 102 segment lines keeps 100 and reports 2
            // dropped.
            ++out.droppedSegments;
        }
    }
    // Still true when the text held nothing but blank lines.
    if (first)
        throw bad(QStringLiteral("The program file is empty."));
    return out;
}

// The table's columns decide what is looked up, so names in the file without a column are ignored.
// A required field that is missing throws before the commit at the end is reached.
void store(Database& db, int program, const Parsed& parsed)
{
    if (!db.tableExists(ProgramTables::Program))
        throw bad(QStringLiteral("The settings hold no program table."));
    Transaction t(db);
    db.deleteRows(Query(ProgramTables::Segment).where(QStringLiteral("Program"), program));
    db.deleteRows(Query(ProgramTables::Program).where(QStringLiteral("Program"), program));

    Recordset prog = db.openAppendOnly(ProgramTables::Program);
    const FieldList columns = prog.fields();
    prog.addNew();
    for (int i = 0; i < columns.size(); ++i) {
        const QString& c = columns[i].name;
        if (c.compare(QStringLiteral("Program"), Qt::CaseInsensitive) == 0) {
            // The number comes from the caller and not from the file, so a program exported as 5
            // can be stored as 7.
            prog.setValue(i, program);
            continue;
        }
        const QString* v = find(parsed.program, c);
        // Of per-phase current limits, phase 1's is the program's limit.
        if (!v && c.compare(QStringLiteral("CURR:LIM"), Qt::CaseInsensitive) == 0)
            v = find(parsed.program, QStringLiteral("CURR:LIM1"));
        // Some fields may be absent from the file. PHAS1 then becomes 0, CURR:PROT:TOUT and
        // AUTORMS become 1, and CURR:PROT:LEV takes the program's current limit, or phase 1's if
        // there is no common one. Any other absent column is an error.
        QString value;
        if (v)
            value = *v;
        else if (c.compare(QStringLiteral("PHAS1"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("0");
        else if (c.compare(QStringLiteral("CURR:PROT:LEV"), Qt::CaseInsensitive) == 0) {
            const QString* lim = find(parsed.program, QStringLiteral("CURR:LIM"));
            if (!lim)
                lim = find(parsed.program, QStringLiteral("CURR:LIM1"));
            if (!lim)
                throw bad(QStringLiteral("Field \"%1\" missing from program file.").arg(c));
            value = *lim;
        } else if (c.compare(QStringLiteral("CURR:PROT:TOUT"), Qt::CaseInsensitive) == 0 ||
                   c.compare(QStringLiteral("AUTORMS"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("1");
        else
            throw bad(QStringLiteral("Field \"%1\" missing from program file.").arg(c));
        // A field that is present but empty is stored as null, which is different from an absent
        // field with its default.
        if (v && value.isEmpty())
            prog.setValue(i, QVariant());
        else
            prog.setValue(i, value);
    }
    prog.update();

    if (!parsed.segments.isEmpty()) {
        if (!db.tableExists(ProgramTables::Segment))
            db.createTable(ProgramTables::Segment, ProgramTables::segmentFields());
        Recordset segs = db.openAppendOnly(ProgramTables::Segment);
        const FieldList segColumns = segs.fields();
        int seg = 0;
        for (const Pairs& pairs : parsed.segments) {
            // Segments are numbered from 1 in file order, whatever SEG says in the file: lines
            // with SEG 3 and 7 are stored as 1 and 2.
            ++seg;
            segs.addNew();
            // Unlike in the program row, a missing or empty segment field is no error and simply
            // becomes null.
            for (int i = 0; i < segColumns.size(); ++i) {
                const QString& c = segColumns[i].name;
                if (c.compare(QStringLiteral("Program"), Qt::CaseInsensitive) == 0)
                    segs.setValue(i, program);
                else if (c.compare(QStringLiteral("SEG"), Qt::CaseInsensitive) == 0)
                    segs.setValue(i, seg);
                else if (const QString* v = find(pairs, c); v && !v->isEmpty())
                    segs.setValue(i, *v);
                else
                    segs.setValue(i, QVariant());
            }
            segs.update();
        }
    }
    t.commit();
}

} // namespace ProgramFile

/*
 * Moves calibration factors between the kFactors table, the controller and plain text.
 * UpdatekFactors ties the exchange together: ReadCalTable takes a copy of the table,
 * KFactorsSendList turns it into the command's value list, and StoreKFactorsReply writes the
 * controller's answer back. Sending and storing must use the same row order, which depends on
 * model family, MOD and output form. Text that is not a finite number is refused before it is sent
 * or saved from a cell.
 */
#include "CalTables.h"

#include "Database.h"
#include "ControllerCapabilities.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "PageLink.h"
#include "ReplyParsing.h"

#include <QLocale>
#include <cmath>
#include <optional>

namespace {
const QString kSource = QStringLiteral("kFactors");

// A factor's text as it goes to the controller, when it is a number.
std::optional<QString> numberText(const QString& text)
{
    const auto v = KivText::parseInvariant(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    // The trimmed original goes out, not the parsed value, so "1.0200" keeps its digits.
    return text.trimmed();
}

QString numberOrRaise(const QString& text, const QString& what)
{
    if (std::optional<QString> n = numberText(text))
        return *n;
    throw KivError(KivErr::BadData, kSource, QStringLiteral("%1 \"%2\" is not a number.").arg(what, text));
}

bool smallFamily(const KFactorsContext& c)
{
    return ControllerCapabilities::of(c.model, c.firmwareRev, {}).smallFamily;
}

bool m7160Form1(const KFactorsContext& c)
{
    return smallFamily(c) && c.mod == QLatin1String("M7160") && c.form == 1;
}

QString formColumn(int form)
{
    return QStringLiteral("Form %1").arg(form);
}
} // namespace

// Copies the whole table into memory with null fields as empty texts, so the result no longer
// depends on the record set.
CalTable ReadCalTable(Database& db, const QString& table)
{
    CalTable t;
    Recordset rs = db.openTable(table);
    for (int i = 0; i < rs.fieldCount(); ++i)
        t.fields << rs.fieldName(i);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList row;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.value(i);
            row << (v.isNull() ? QString() : v.toString());
        }
        t.rows << row;
    }
    return t;
}

QString KFactorsText(const CalTable& t)
{
    QString s = t.fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (const QStringList& r : t.rows)
        s += r.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    return s;
}

// Tells which cells play no part for the given form. Column 0 is always in use. In the small
// family column n belongs to form n, so with form 2 only column 2 counts. Otherwise rows 6 and 9
// are alternatives: form 1 uses row 9 and the other forms row 6, as in KFactorsSendList.
bool KFactorUnused(const QString& model, int form, int row, int col)
{
    if (col < 1)
        return false;
    if (ControllerCapabilities::ofModel(model).smallFamily)
        return col != form;
    return form == 1 ? row == 6 : row == 9;
}

// Builds the comma-separated values in the order the controller takes them: five for an M7160 in
// form 1, twelve for the rest of the small family, nine for other models. A missing row or column
// raises an error, so a shortened list, in which later values would shift to other factors, can't
// result.
QString KFactorsSendList(const CalTable& t, const KFactorsContext& c)
{
    QStringList values;
    auto text = [&](int row, const QString& field) {
        const int f = int(t.fields.indexOf(field));
        if (f < 0 || row >= t.rows.size())
            throw KivError(KivErr::BadData, kSource,
                           QStringLiteral("Row %1 of field \"%2\" is missing.").arg(row).arg(field));
        return t.rows[row].value(f);
    };
    auto cell = [&](int row, const QString& field) { return numberOrRaise(text(row, field), t.rows[row].value(0)); };
    if (m7160Form1(c)) {
        for (int r : {0, 3, 6, 7, 9})
            values << cell(r, formColumn(1));
    } else if (smallFamily(c)) {
        // With one or two phases the controller takes the first factor of
        // every three (phase A) and passes over the two after it, which it
        // holds as "NaN". Those places carry the file's number, or the
        // neutral factor 1 where the file holds none: no text that is not
        // a number goes out.
        for (int r = 0; r < 12; ++r) {
            // With form 1, rows 0, 3, 6 and 9 must hold numbers, while a "NaN" in row 1 goes out
            // as "1.0000". With form 3 all twelve rows must hold numbers.
            if (c.form < 3 && r % 3 != 0) {
                values << numberText(text(r, formColumn(c.form))).value_or(QStringLiteral("1.0000"));
            } else {
                values << cell(r, formColumn(c.form));
            }
        }
    } else {
        if (t.rows.size() > 10)
            throw KivError(9, kSource, QStringLiteral("Subscript out of range"));
        // Form 1 sends rows 0 to 5, then 9, 7 and 8; other forms send 0 to 8 straight through.
        for (int r = 0; r < 9; ++r)
            values << cell(r == 6 && c.form == 1 ? 9 : r, QStringLiteral("Value"));
    }
    return values.join(QLatin1Char(','));
}

// Writes a reply into the kFactors table. The target rows repeat the order of KFactorsSendList and
// have to be changed together with it.
void StoreKFactorsReply(Database& db, const QString& reply, const KFactorsContext& c)
{
    // Row and field of each reply value, in reply order.
    QList<QPair<int, QString>> targets;
    if (m7160Form1(c)) {
        for (int r : {0, 3, 6, 7, 9})
            targets.append({r, formColumn(1)});
    } else if (smallFamily(c)) {
        for (int r = 0; r < 12; ++r)
            targets.append({r, formColumn(c.form)});
    } else {
        for (int r = 0; r < 9; ++r)
            targets.append({r == 6 && c.form == 1 ? 9 : r, QStringLiteral("Value")});
    }
    QList<QPair<int, QString>> values;  // row, value
    int pos = 1;
    for (const auto& [row, field] : targets) {
        const QString v = NextCommaField(reply, pos);
        // The first empty field ends the reading, so a short reply updates the leading factors and
        // leaves the others alone.
        if (v.isEmpty())
            break;
        values.append({row, v});
    }
    if (values.isEmpty())
        return;
    // The targets of one reply all share a column, so the first one stands for all.
    const QString field = targets.first().second;
    // The commit comes only after the last row is written; an error on the way leaves the function
    // without it.
    Transaction tr(db);
    Recordset rs = db.openTable(QStringLiteral("kFactors"));
    for (const auto& [row, v] : values) {
        if (row >= rs.recordCount())
            throw KivError(3021, kSource, QStringLiteral("No current record."));
        rs.move(row);
        rs.edit();
        rs.setValue(field, v);
        rs.update();
    }
    tr.commit();
}

// Checks a typed number by the rules of the user's locale but returns the invariant form, which is
// what numberText later expects from the table.
std::optional<QString> CellNumberText(const QString& typed)
{
    const QString t = typed.trimmed();
    const auto v = KivText::parseLocale(ToLocaleDecimal(t), QLocale(), false);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return ToInvariantDecimal(t);
}

void SaveKFactor(Database& db, const QString& name, const QString& column, const QString& text)
{
    const auto number = CellNumberText(text);
    if (!number)
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("\"%1\" is not a number.").arg(text));
    const QString stored = *number;
    Recordset rs = db.openRecordset(Query(QStringLiteral("kFactors")).where(QStringLiteral("Name"), name));
    if (rs.eof())
        throw KivError(3021, QStringLiteral("SaveKFactor"), QStringLiteral("No factor named \"%1\".").arg(name));
    rs.edit();
    rs.setValue(column, stored);
    rs.update();
}

// Without send, the factors are only read: through readAll where the model can report all of them,
// otherwise by one query. With send, the list is written first and then read back, so the table
// ends up with the values the controller reports.
void UpdatekFactors(PageLink& link, Database& db, const KFactorsContext& c, bool send,
                    const std::function<int()>& queryForm, const std::function<void()>& readAll)
{
    if (ControllerCapabilities::of(c.model, c.firmwareRev, {}).kFactorsAll && !send) {
        if (readAll)
            readAll();
        return;
    }
    const QString list = KFactorsSendList(ReadCalTable(db, QStringLiteral("kFactors")), c);
    if (send) {
        int form = 0;
        try {
            // Without a queryForm callback the form is 0, which doesn't match form 1, 2 or 3, so
            // nothing is sent.
            form = queryForm ? queryForm() : 0;
        } catch (const KivError& e) {
            throw KivError(KivErr::BadData, QStringLiteral("UpdatekFactors"),
                           QStringLiteral("Unable to query Form. ") + e.description());
        }
        if (form != c.form)
            throw KivError(KivErr::BadData, QStringLiteral("UpdatekFactors"),
                           QStringLiteral("The controller runs output form %1, the factors shown are for form %2: "
                                          "nothing was sent.")
                               .arg(form)
                               .arg(c.form));
        link.Wr(QStringLiteral(":CAL:KFACTORS ") + list);
    }
    link.Wr(QStringLiteral(":CAL:KFACTORS?"));
    StoreKFactorsReply(db, link.Rd(), c);
}

QString ProgZoDirectText(const QStringList& values)
{
    QString s = QStringLiteral("Form\tImpedance\r\n");
    for (int n = 1; n <= 3; ++n)
        s += QStringLiteral("%1\t%2\r\n").arg(n).arg(values.value(n - 1));
    return s;
}

QString ProgZoXfmrText(const QStringList& values)
{
    QString s = QStringLiteral("Xfmr Ratio\tImpedance\r\n");
    const int rows = ProgZoXfmrRows(int(values.size()));
    // Starts at the second pair: r = 1 takes values 3 and 4. The entries before them are left out,
    // and an index past the end gives an empty text.
    for (int r = 1; r < rows; ++r)
        s += values.value(2 * r + 1) + QLatin1Char('\t') + values.value(2 * r + 2) + QStringLiteral("\r\n");
    return s;
}

// Builds the command key for one phase cell; linked is indexed by row number, 1 to 3. Other linked
// rows get their key and value first, and the cell's own key ends the text without a value. For
// key "VOLT", row 2, value "120" and all three rows linked, the result is
// "VOLT1,120,VOLT3,120,VOLT2".
QString PhaseCellKey(const QString& key, int row, const QString& value, bool columnLinked, const bool linked[4],
                     int lastRow)
{
    // A linked column uses the key without a row number, for all rows at once; "PHAS" is excepted
    // and keeps its row numbers.
    if (columnLinked && key != QLatin1String("PHAS"))
        return key;
    if (!linked[row])
        return key + QString::number(row);
    QString list;
    for (int r = 1; r <= lastRow && r <= 3; ++r)
        if (r != row && linked[r])
            list += key + QString::number(r) + QLatin1Char(',') + value + QLatin1Char(',');
    return list + key + QString::number(row);
}

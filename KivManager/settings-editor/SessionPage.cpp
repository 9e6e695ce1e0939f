/*
 * Gives the session window's pages their common base and turns record sets into grid rows, text
 * lines or single field texts. The two page hooks do nothing by default, so a page overrides just
 * those it needs. The PageText functions that walk a record set move its current row and put it
 * back on the first one, which a following fieldText call then reads.
 */
#include "SessionPage.h"

#include "Database.h"
#include "KivError.h"

#include <QStringList>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

SessionPage::SessionPage(const QString& key, const QString& caption, QWidget* parent)
    : QFrame(parent), mKey(key), mCaption(caption)
{
}

void SessionPage::databaseLoaded(Database&) {}

void SessionPage::databaseClosed() {}

TextPage::TextPage(const QString& key, const QString& caption, const QString& boxName, QWidget* parent)
    : SessionPage(key, caption, parent)
{
    box = new QTextEdit(this);
    box->setObjectName(boxName);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setFocusPolicy(Qt::StrongFocus);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(box);
}

void TextPage::databaseClosed()
{
    box->clear();
}

namespace PageText {

void fillGrid(QTableWidget* grid, Recordset& rs)
{
    grid->clearContents();
    grid->setRowCount(0);
    // The old rows are already gone here, while columns and headings change only for an open
    // record set.
    if (!rs.isOpen())
        return;
    grid->setColumnCount(rs.fieldCount());
    QStringList headers;
    for (int i = 0; i < rs.fieldCount(); ++i)
        headers << rs.fieldName(i);
    grid->setHorizontalHeaderLabels(headers);
    if (rs.isEmpty())
        return;   // a deleted program shows its headers and no rows
    int row = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext(), ++row) {
        grid->insertRow(row);
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.value(i);
            grid->setItem(row, i, new QTableWidgetItem(v.isNull() ? QString() : v.toString()));
        }
    }
    // The loop leaves the record set past its last row, where fieldText would give an empty text.
    if (!rs.isEmpty())
        rs.moveFirst();
}

QString rowsText(Recordset& rs)
{
    QString out;
    if (!rs.isOpen() || rs.isEmpty())
        return out;   // an emptied record set has no first row to move to
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        QStringList parts;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.value(i);
            // A null value still gets its name, as "name = " with nothing after it.
            parts << rs.fieldName(i) + QStringLiteral(" = ") + (v.isNull() ? QString() : v.toString());
        }
        out += parts.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
    }
    if (!rs.isEmpty())
        rs.moveFirst();
    return out;
}

QString fieldText(const Recordset& rs, const QString& field)
{
    // Without a current row or the field there is nothing to read. A KivError raised by the read
    // itself also ends as an empty text; other exceptions reach the caller.
    if (!rs.isOpen() || rs.eof() || rs.bof() || !rs.hasField(field))
        return QString();
    try {
        return rs.textOr(field);
    } catch (const KivError&) {
        return QString();
    }
}

} // namespace PageText

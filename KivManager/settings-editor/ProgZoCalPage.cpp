#include "ProgZoCalPage.h"

#include "CalTables.h"
#include "ColumnFill.h"
#include "Database.h"
#include "DbTypes.h"
#include "KivError.h"
#include "QueryFlags.h"
#include "SettingsLoad.h"
#include "Twips.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
void setCell(QTableWidget* t, int row, int col, const QString& text)
{
    auto* item = t->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(row, col, item);
    }
    item->setText(text);
}
} // namespace

ProgZoCalPage::ProgZoCalPage(QWidget* parent)
    : SessionPage(QStringLiteral("ProgZo Cal"), QStringLiteral("ProgZo Cal"), parent)
{
    setObjectName(QStringLiteral("fra5"));
    direct = new QTableWidget(3, 2, this);
    direct->setObjectName(QStringLiteral("table1"));
    xfmr = new QTableWidget(0, 2, this);
    xfmr->setObjectName(QStringLiteral("table2"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("Direct Coupling:"), this));
    l->addWidget(direct);
    l->addWidget(new QLabel(QStringLiteral("Xfmr Coupling:"), this));
    l->addWidget(xfmr, 1);
    for (QTableWidget* t : {direct, xfmr}) {
        t->verticalHeader()->setVisible(false);
        t->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (int c = 0; c < 2; ++c)
            t->setColumnWidth(c, Twips::toPixels(1200));
        ColumnFill::install(t);
    }
    direct->setMinimumHeight(direct->horizontalHeader()->sizeHint().height() + 3 * direct->verticalHeader()->defaultSectionSize() + 4);
}

void ProgZoCalPage::readProgZoCal(Database& db, Recordset& rs, int queryFlags, QString& directText, QString& xfmrText)
{
    directText.clear();
    xfmrText.clear();
    rs.close();
    try {
        if (!db.isOpen())
            throw KivError(DbErr::ObjectClosed, QStringLiteral("ReadProgZoCal"), QString());
        rs = db.openTable(QStringLiteral("ProgZo"));
    } catch (const KivError&) {
        rs.close();
        databaseClosed();
        return;
    }
    QStringList values;
    if (!rs.eof())
        for (int i = 0; i < rs.fieldCount(); ++i)
            values << (rs.value(i).isNull() ? QString() : rs.value(i).toString());
    else
        for (int i = 0; i < rs.fieldCount(); ++i)
            values << QString();
    direct->setHorizontalHeaderLabels({QStringLiteral("Form"), QStringLiteral("Impedance")});
    direct->setRowCount(3);
    for (int n = 1; n <= 3; ++n) {
        setCell(direct, n - 1, 0, QString::number(n));
        setCell(direct, n - 1, 1, values.value(n - 1));
    }
    directText = ProgZoDirectText(values);
    xfmrText = ProgZoXfmrText(values);
    xfmr->setHorizontalHeaderLabels({QStringLiteral("Xfmr Ratio"), QStringLiteral("Impedance")});
    const int rows = ProgZoXfmrRows(int(values.size()));
    xfmr->setRowCount(std::max(0, rows - 1));
    for (int r = 1; r < rows; ++r) {
        setCell(xfmr, r - 1, 0, values.value(2 * r + 1));
        setCell(xfmr, r - 1, 1, values.value(2 * r + 2));
    }
    // Ratios that could not be queried are defaults: gray under a red heading.
    const bool defaults = (queryFlags & QueryFlag::XfmrRatios) != 0;
    xfmr->horizontalHeaderItem(0)->setForeground(defaults ? kRedText : QColor(0, 0, 0));
    // Read ratios take the grid's own text colour, as every other cell does
    // (gray in a window opened for viewing).
    for (int r = 0; r < 3 && r < xfmr->rowCount(); ++r) {
        if (defaults)
            xfmr->item(r, 0)->setForeground(kGrayText);
        else
            xfmr->item(r, 0)->setData(Qt::ForegroundRole, QVariant());
    }
}

void ProgZoCalPage::databaseClosed()
{
    // Emptying the grids is no edit: nothing listening may take it for one.
    const QSignalBlocker quietDirect(direct);
    const QSignalBlocker quietXfmr(xfmr);
    for (QTableWidget* t : {direct, xfmr})
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c))
                    t->item(r, c)->setText(QString());
    xfmr->setRowCount(0);
    if (auto* h = xfmr->horizontalHeaderItem(0))
        h->setText(QString());
}

/*
 * Shows calibration factors in a single table that is rebuilt on each showFactors call. Text, gray
 * colour and editability come from the cells passed in; the page itself decides nothing about
 * them.
 */
#include "KFactorsPage.h"

#include "ColumnFill.h"
#include "SettingsLoad.h"
#include "Twips.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

KFactorsPage::KFactorsPage(QWidget* parent)
    : SessionPage(QStringLiteral("kFactors"), QStringLiteral("kFactors"), parent)
{
    setObjectName(QStringLiteral("pagekFactors"));
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("table0"));
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid);
}

void KFactorsPage::showFactors(const CalibrationRows::Grid& factors)
{
    grid->setUpdatesEnabled(false);
    // The columns must exist before the labels are set, since labels beyond the column count are
    // dropped.
    grid->setColumnCount(int(factors.headings.size()));
    grid->setHorizontalHeaderLabels(factors.headings);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, Twips::toPixels(1000));
    // A wider page (a maximised window) widens the columns.
    ColumnFill::restart(grid);
    grid->setRowCount(int(factors.rows.size()));
    for (int k = 0; k < factors.rows.size(); ++k)
        for (int i = 0; i < factors.rows[k].size(); ++i) {
            const CalibrationRows::Cell& cell = factors.rows[k][i];
            auto* item = new QTableWidgetItem(cell.text);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (cell.gray)
                item->setForeground(kGrayText);
            item->setFlags(cell.editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the item and deletes the one it replaces, so a second
            // showing starts from fresh colours and flags.
            grid->setItem(k, i, item);
        }
    grid->setUpdatesEnabled(true);
    grid->show();
}

void KFactorsPage::databaseClosed()
{
    // The columns and their headings stay; only the records go.
    grid->clearContents();
    grid->setRowCount(0);
}

/*
 * Shows two calibration tables, one above the other, for direct and transformer coupling.
 * showCalibration fills both from the rows it is given, then colours the first transformer heading
 * and the first ratios. Cell items are reused from one showing to the next, so each state that can
 * change has to be set both ways. databaseClosed empties the texts without letting the tables
 * signal a change.
 */
#include "ProgZoCalPage.h"

#include "ColumnFill.h"
#include "SettingsLoad.h"
#include "Twips.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Creates the item on first use and afterwards changes only its text, so flags and colours from an
// earlier showing survive until the caller resets them.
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
    // Room for the heading and three rows of default height, so the stretching table below cannot
    // squeeze them out of sight.
    direct->setMinimumHeight(direct->horizontalHeader()->sizeHint().height() + 3 * direct->verticalHeader()->defaultSectionSize() + 4);
}

void ProgZoCalPage::showCalibration(const CalibrationRows::Grid& directRows, const CalibrationRows::Grid& xfmrRows)
{
    auto fill = [](QTableWidget* t, const CalibrationRows::Grid& g) {
        t->setHorizontalHeaderLabels(g.headings);
        t->setRowCount(int(g.rows.size()));
        for (int r = 0; r < g.rows.size(); ++r)
            for (int c = 0; c < g.rows[r].size(); ++c) {
                const CalibrationRows::Cell& cell = g.rows[r][c];
                setCell(t, r, c, cell.text);
                QTableWidgetItem* item = t->item(r, c);
                item->setFlags(cell.editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
            }
    };
    fill(direct, directRows);
    fill(xfmr, xfmrRows);
    // The heading item exists only once a label has been set, so xfmrRows needs at least one
    // heading.
    xfmr->horizontalHeaderItem(0)->setForeground(xfmrRows.redHeading ? kRedText : QColor(0, 0, 0));
    // Read ratios take the grid's own text colour, as every other cell does
    // (gray in a window opened for viewing).
    for (int r = 0; r < 3 && r < xfmr->rowCount(); ++r) {
        // Clearing the role, rather than setting black, removes a gray left by an earlier showing
        // and lets the palette decide. With two rows, only rows 0 and 1 are visited.
        if (xfmrRows.rows[r][0].gray)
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
    // The transformer rows go entirely, while the direct table keeps its rows with empty texts.
    xfmr->setRowCount(0);
    // There is no heading item if nothing was ever shown.
    if (auto* h = xfmr->horizontalHeaderItem(0))
        h->setText(QString());
}

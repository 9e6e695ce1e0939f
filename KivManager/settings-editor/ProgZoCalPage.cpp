#include "ProgZoCalPage.h"

#include "Database.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

ProgZoCalPage::ProgZoCalPage(QWidget* parent)
    : SessionPage(QStringLiteral("ProgZo Cal"), QStringLiteral("ProgZo Cal"), parent)
{
    setObjectName(QStringLiteral("fra5"));
    direct = new QTableWidget(this);
    direct->setObjectName(QStringLiteral("table3"));
    xfmr = new QTableWidget(this);
    xfmr->setObjectName(QStringLiteral("table4"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    for (QTableWidget* t : {direct, xfmr}) {
        t->verticalHeader()->setVisible(false);
        l->addWidget(t);
    }
    direct->setColumnCount(4);
    xfmr->setColumnCount(3);
}

QString ProgZoCalPage::readProgZoCal(Database& db, Recordset& rs)
{
    rs.close();
    if (!db.isOpen() || !db.tableExists(QStringLiteral("ProgZo"))) {
        databaseClosed();
        return QString();
    }
    rs = db.openTable(QStringLiteral("ProgZo"));
    PageText::fillGrid(direct, rs);
    return PageText::rowsText(rs);
}

void ProgZoCalPage::databaseClosed()
{
    Recordset none;
    PageText::fillGrid(direct, none);
    PageText::fillGrid(xfmr, none);
}

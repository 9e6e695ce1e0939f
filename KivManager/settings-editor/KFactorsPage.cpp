#include "KFactorsPage.h"

#include "Database.h"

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
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid);
}

QString KFactorsPage::readKFactors(Database& db)
{
    if (!db.isOpen() || !db.tableExists(QStringLiteral("kFactors"))) {
        databaseClosed();
        return QString();
    }
    Recordset rs = db.openTable(QStringLiteral("kFactors"));
    PageText::fillGrid(grid, rs);
    return PageText::rowsText(rs);
}

void KFactorsPage::databaseClosed()
{
    Recordset none;
    PageText::fillGrid(grid, none);
}

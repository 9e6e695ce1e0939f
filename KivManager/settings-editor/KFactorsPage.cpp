#include "KFactorsPage.h"

#include "CalTables.h"
#include "ColumnFill.h"
#include "Database.h"
#include "KivError.h"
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

QString KFactorsPage::readKFactors(Database& db, const QString& model, int form, bool live)
{
    CalTable t;
    try {
        if (!db.isOpen())
            throw KivError(0, QString(), QString());
        t = ReadCalTable(db, QStringLiteral("kFactors"));
    } catch (const KivError&) {
        grid->hide();
        return QString();
    }
    grid->setUpdatesEnabled(false);
    grid->setColumnCount(int(t.fields.size()));
    grid->setHorizontalHeaderLabels(t.fields);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, Twips::toPixels(1000));
    // A wider page (a maximised window) widens the columns.
    ColumnFill::restart(grid);
    grid->setRowCount(int(t.rows.size()));
    for (int k = 0; k < t.rows.size(); ++k)
        for (int i = 0; i < t.fields.size(); ++i) {
            auto* item = new QTableWidgetItem(t.rows[k].value(i));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (live && KFactorUnused(model, form, k, i))
                item->setForeground(kGrayText);
            grid->setItem(k, i, item);
        }
    grid->setUpdatesEnabled(true);
    grid->show();
    return KFactorsText(t);
}

void KFactorsPage::databaseClosed()
{
    grid->clearContents();
    grid->setRowCount(0);
}

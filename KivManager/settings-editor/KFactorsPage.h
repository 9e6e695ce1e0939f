#pragma once

#include "SessionPage.h"

class QTableWidget;

// The kFactors page: the calibration factors of table kFactors in one grid.
class KFactorsPage : public SessionPage {
    Q_OBJECT
public:
    explicit KFactorsPage(QWidget* parent = nullptr);

    // Shows table kFactors of the database (nothing when it has none) and
    // returns its rows as text.
    QString readKFactors(Database& db);
    void databaseClosed() override;

    QTableWidget* grid = nullptr;  // the window's table(0)
};

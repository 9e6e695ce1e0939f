#pragma once

#include "SessionPage.h"

class QTableWidget;

// The ProgZo Cal page: the output impedance calibration of table ProgZo
// (the window's frame fra(5) with the grids table(3) and table(4)).
class ProgZoCalPage : public SessionPage {
    Q_OBJECT
public:
    explicit ProgZoCalPage(QWidget* parent = nullptr);

    // Shows table ProgZo of the database in the first grid and keeps it open
    // in rs (closed when the database has no such table); returns its rows
    // as text.
    QString readProgZoCal(Database& db, Recordset& rs);
    void databaseClosed() override;

    QTableWidget* direct = nullptr;  // table(3)
    QTableWidget* xfmr = nullptr;    // table(4)
};

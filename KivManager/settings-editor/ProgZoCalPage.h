#pragma once

#include "SessionPage.h"

class QTableWidget;

// The ProgZo Cal page: the output impedance calibration of table ProgZo
// (the window's frame fra(5)): the direct impedance of each form in table(1)
// and the transformer ratios with their impedances in table(2). Grid row r
// of the calibration is table row r - 1; the heading row is the header.
class ProgZoCalPage : public SessionPage {
    Q_OBJECT
public:
    explicit ProgZoCalPage(QWidget* parent = nullptr);

    // Shows table ProgZo of the database and keeps it open in rs (closed
    // when the database has no such table, the page then hidden); fills the
    // two texts. With flag 32 (ratios not queried) the ratio heading is red
    // and the first three ratios gray.
    void readProgZoCal(Database& db, Recordset& rs, int queryFlags, QString& directText, QString& xfmrText);
    void databaseClosed() override;

    QTableWidget* direct = nullptr;  // table(1)
    QTableWidget* xfmr = nullptr;    // table(2)
};

#pragma once

#include "CalibrationRows.h"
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

    // Shows the rows of the two grids (a red first heading and gray ratios
    // where the ratios are defaults), editable where the rows say so.
    void showCalibration(const CalibrationRows::Grid& directRows, const CalibrationRows::Grid& xfmrRows);
    void databaseClosed() override;

    QTableWidget* direct = nullptr;  // table(1)
    QTableWidget* xfmr = nullptr;    // table(2)
};

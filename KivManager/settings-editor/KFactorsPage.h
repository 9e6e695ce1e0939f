#pragma once

#include "CalibrationRows.h"
#include "SessionPage.h"

class QTableWidget;

// The kFactors page: the calibration factors of table kFactors in one grid
// (the window's table(0)); the heading row is the grid's header, record k is
// grid row k.
class KFactorsPage : public SessionPage {
    Q_OBJECT
public:
    explicit KFactorsPage(QWidget* parent = nullptr);

    // Shows the factors' rows: gray where the shown form does not use them,
    // editable where the rows say so.
    void showFactors(const CalibrationRows::Grid& factors);
    void databaseClosed() override;

    QTableWidget* grid = nullptr;  // the window's table(0)
};

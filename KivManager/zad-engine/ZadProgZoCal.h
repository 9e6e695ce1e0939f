#pragma once

// The output impedance calibration of the unit under test as its controller
// engine holds it (the cache table ProgZo): the two grids the session
// shows on its "ProgZo Cal" page, table(1) the direct calibration of forms
// 1 to 3 and table(2) the transformer rows, the re-read from the
// controller, the edits that send the whole calibration back, and the
// range of impedance a form and coupling can be programmed to.

#include "ZadInterfaces.h"

#include <QList>
#include <QStringList>

class ControllerEngine;

// One of the two grids as the session shows it: row 0 the headings, rows 1
// to 3 the calibration (column 0 the form or the ratio, column 1 the
// impedance), the cache's texts as stored.
class ZadProgZoGrid : public ZadTable {
public:
    ZadProgZoGrid(ControllerEngine& kiv, int table);
    int rowCount() const override { return int(mCells.size()); }
    int columnCount() const override { return 2; }
    bool rowHidden(int) const override { return false; }
    QString cellText(int row, int column) const override { return mCells.value(row).value(column); }

private:
    QList<QStringList> mCells;
};

namespace ZadProgZoCal {

// cmdRefresh on "ProgZo Cal": the controller's calibration read into the
// cache. A failure is raised as -123 "KIV" with its text.
void Refresh(ControllerEngine& kiv);

// UpdateTableField on table(1) (row = form) or table(2) (row 1 to 3):
// the cell's text ("." or the locale's decimal sign) stored in the cache,
// then the whole calibration sent with ":SOUR:IMPED:CAL" and read back.
// A text that is no number, or a send the controller refused, is raised as
// -123 "KIV": a step never goes on as if the calibration had been written.
void UpdateDirect(ControllerEngine& kiv, int form, const QString& impedance);
void UpdateTransformer(ControllerEngine& kiv, int row, const QString& ratio, const QString& impedance);

// The least and greatest impedance in ohms that form and coupling
// ("DIRECT" or "XFMR") can be programmed to, from the cache's setup and
// calibration.
void CalcProgZoLimits(ControllerEngine& kiv, int form, const QString& coupling, float& min, float& max);

} // namespace ZadProgZoCal

#pragma once

// What the ProgZo and factory reset steps share: the numbers of the unit's
// setup entries as they go to the controller, and the impedance
// calibration tables they copy into the result documents.

#include "ZadEngine.h"

#include <QString>

namespace ZadCalibrationTables {

// The setup entry num(index) of the unit under test as a number: the text
// the controller reported ("."), or one typed in the user's locale. A text
// that is no finite number (a blank, a second command after ";") raises
// -123 with the field's name as source, before anything is sent; *wire
// receives the number as the controller is sent it.
float SetupNumber(ZadEngine& engine, int index, const QString& field, QString* wire = nullptr);

// "ProgZo Direct Cal:" with table(1), then "ProgZo Xfmr Cal:" with
// table(2), into target, with an empty line between them; lineBefore adds
// one before the first heading too.
void WriteProgZoTables(ZadEngine& engine, DocumentTarget target, bool lineBefore);

} // namespace ZadCalibrationTables

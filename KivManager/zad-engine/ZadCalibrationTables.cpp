/*
 * Reads setup entries of the unit under test as checked numbers, and writes its two impedance
 * calibration tables to a result document. Both functions work through the engine passed in and
 * keep no state of their own.
 */
#include "ZadCalibrationTables.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "ZadProgZoCal.h"
#include "ZadReadings.h"

namespace ZadCalibrationTables {

float SetupNumber(ZadEngine& engine, int index, const QString& field, QString* wire)
{
    // As the session shows it: the controller's text ("."), or one typed in
    // the user's locale (no group signs).
    const float value = ZadReadings::screenSingle(engine.Kiv().setup().text(index), field, QStringLiteral("The ") + field, false);
    // Built from the checked number rather than the entry's text, so nothing else typed there can
    // reach the controller.
    if (wire)
        *wire = KivText::singleText(value);
    return value;
}

void WriteProgZoTables(ZadEngine& engine, DocumentTarget target, bool lineBefore)
{
    const QString crLf = QStringLiteral("\r\n");
    ControllerEngine& kiv = engine.Kiv();
    engine.SetTabStops(400, 800, target);
    if (lineBefore)
        engine.WriteText(crLf, target);
    engine.WriteBold(QStringLiteral("ProgZo Direct Cal:") + crLf, target);
    // The tables need wider tab stops than the headings, so the stops are switched before each of
    // them.
    engine.SetTabStops(800, 800, target);
    engine.WriteTable(ZadProgZoGrid(kiv, 1), target);
    engine.WriteText(crLf, target);
    engine.SetTabStops(400, 800, target);
    engine.WriteBold(QStringLiteral("ProgZo Xfmr Cal:") + crLf, target);
    engine.SetTabStops(800, 800, target);
    engine.WriteTable(ZadProgZoGrid(kiv, 2), target);
}

} // namespace ZadCalibrationTables

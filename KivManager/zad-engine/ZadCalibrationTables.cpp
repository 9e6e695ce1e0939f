#include "ZadCalibrationTables.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "ZadProgZoCal.h"

#include <cmath>

namespace ZadCalibrationTables {

float SetupNumber(ZadEngine& engine, int index, const QString& field, QString* wire)
{
    const QString text = engine.Kiv().setup().text(index).trimmed();
    std::optional<double> value = KivText::parseInvariant(text);
    if (!value)
        value = KivText::parseLocale(text, QLocale(), false);
    if (!value || !std::isfinite(*value) || !std::isfinite(float(*value)))
        throw KivError(KivErr::BadData, field,
                       QStringLiteral("The %1 \"%2\" is not a number, so nothing was sent.").arg(field, text.left(40)));
    if (wire)
        *wire = KivText::singleText(float(*value));
    return float(*value);
}

void WriteProgZoTables(ZadEngine& engine, DocumentTarget target, bool lineBefore)
{
    const QString crLf = QStringLiteral("\r\n");
    ControllerEngine& kiv = engine.Kiv();
    engine.SetTabStops(400, 800, target);
    if (lineBefore)
        engine.WriteText(crLf, target);
    engine.WriteBold(QStringLiteral("ProgZo Direct Cal:") + crLf, target);
    engine.SetTabStops(800, 800, target);
    engine.WriteTable(ZadProgZoGrid(kiv, 1), target);
    engine.WriteText(crLf, target);
    engine.SetTabStops(400, 800, target);
    engine.WriteBold(QStringLiteral("ProgZo Xfmr Cal:") + crLf, target);
    engine.SetTabStops(800, 800, target);
    engine.WriteTable(ZadProgZoGrid(kiv, 2), target);
}

} // namespace ZadCalibrationTables

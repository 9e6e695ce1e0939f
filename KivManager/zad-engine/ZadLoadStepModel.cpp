/*
 * Reads a field of the console's model as a finite float, independent of the locale; otherwise
 * throws KivError naming the field and quoting at most 64 characters.
 */
#include "ZadEngine.h"

#include "KivError.h"
#include "NumberText.h"

#include <cmath>

float ZadEngine::modelNumber(const QString& field) const
{
    const QString text = mConsole.modelText(field);
    const std::optional<float> value = KivText::parseInvariantSingle(text);
    if (!value || !std::isfinite(*value))
        throw KivError(KivErr::BadData, field,
                       QStringLiteral("The model's field \"%1\" holds \"%2\", which is not a number.")
                           .arg(field, text.left(64)));
    return *value;
}

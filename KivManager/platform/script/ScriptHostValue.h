#pragma once

#include "ScriptValue.h"

#include <QVariant>

namespace KivScript {

// Script values and Qt values: numbers, texts, dates (QDateTime), arrays
// (QVariantList, a two-dimensional array as a list of rows), objects
// (QObject*), Empty (an invalid QVariant).
Value fromVariant(const QVariant& v);
QVariant toVariant(const Value& v);
// A script value as a Qt value of the given type, for a property or a
// parameter; error 13 when it cannot be one.
QVariant toVariantOf(const Value& v, QMetaType type);

} // namespace KivScript

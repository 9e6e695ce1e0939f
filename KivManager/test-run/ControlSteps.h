#pragma once

// The control set a Control step sends: its "Name,value,..." text turned
// into the controller's commands, item by item, through the window's item
// table. Plain logic, no window.

#include "ControlItems.h"

#include <QString>

namespace ControlSteps {

// The most pairs a Control step's text is read for (one per item).
constexpr int kMaxPairs = ControlItemTable::kCount;
// The most beeps one "Beep" item gives.
constexpr int kMaxBeeps = 100;

// The control set of `items` ("" for an empty text): the first kMaxPairs
// pairs, in their order; a name the table lacks, or an item the source does
// not have, is left out. A choice item sends its choice's value; "Beep"
// repeats its header for its count (1 to kMaxBeeps); "ProgZo Ohms" must lie
// within progZoMin..progZoMax; every other typed value must be a number.
// A value that breaks these rules throws KivError (BadData, "UpdateControl")
// naming the item: nothing is to be sent then.
QString BuildControlSet(const QString& items, const QList<ControlItem>& table, float progZoMin, float progZoMax);

} // namespace ControlSteps

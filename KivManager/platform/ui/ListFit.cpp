#include "ListFit.h"

#include <QComboBox>

void fitListToItems(QComboBox* list)
{
    // Its size hint follows its items from now on; its least size hint,
    // which its layout gives it at the least size, stays as first measured.
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list->setMinimumWidth(list->sizeHint().width());
}

/*
 * Looks the colour up in a table built on the first call; -1 or 6 gives black.
 */
#include "TraceColors.h"

QColor TraceColor(int index)
{
    static const QColor colours[] = {QColor(0, 192, 0),   QColor(204, 153, 0), QColor(0, 128, 255),
                                     QColor(255, 0, 255), QColor(0, 170, 170), QColor(255, 0, 0)};
    return index >= 0 && index < 6 ? colours[index] : QColor(0, 0, 0);
}

#include "ListFit.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtMath>

#include <algorithm>

namespace {

// The list's own way of describing itself to its style, which it keeps for
// itself and the lists made from it.
struct OptionOf : QComboBox {
    static auto fill() { return &OptionOf::initStyleOption; }
};

// The width a list of these items asks for when its size follows its
// items, measured as the list measures itself for its size hint. Asking
// the list itself (its size adjust policy set to follow its items) would
// build its popup list at once, though the user may never open it.
int itemsWidth(const QComboBox* list)
{
    const QFontMetrics& fm = list->fontMetrics();
    const QSize icon = list->iconSize();
    QSize need(list->count() == 0 ? 7 * fm.horizontalAdvance(u'x') : 0, 0);
    bool pictures = false;
    for (int i = 0; i < list->count(); ++i) {
        int w = fm.boundingRect(list->itemText(i)).width();
        if (!list->itemIcon(i).isNull()) {
            pictures = true;
            w += icon.width() + 4;
        }
        need.setWidth(std::max(need.width(), w));
    }
    if (list->minimumContentsLength() > 0) {
        const qint64 least = qint64{list->minimumContentsLength()} * fm.horizontalAdvance(u'X')
                             + (pictures ? icon.width() + 4 : 0);
        need.setWidth(std::max(need.width(), int(std::min<qint64>(least, QWIDGETSIZE_MAX))));
    }
    if (!list->placeholderText().isEmpty())
        need.setWidth(std::max(need.width(), fm.boundingRect(list->placeholderText()).width()));
    need.setHeight(std::max(qCeil(QFontMetricsF(fm).height()), 14) + 2);
    if (pictures)
        need.setHeight(std::max(need.height(), icon.height() + 2));
    QStyleOptionComboBox option;
    (list->*OptionOf::fill())(&option);
    return list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, need, list).width();
}

} // namespace

void fitListToItems(QComboBox* list)
{
    list->setMinimumWidth(itemsWidth(list));
}

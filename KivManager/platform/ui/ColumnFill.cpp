/*
 * Widens a table's columns in proportion to their least widths until they fill the viewport. A
 * child object of the view does the work: viewport resizes and changes in the column count both
 * lead to one pass that works out the widths. Each pass starts from the stored least widths, not
 * the current ones, so repeated passes do not add up.
 */
#include "ColumnFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace ColumnFill {

namespace {

class Filler : public QObject {
public:
    explicit Filler(QTableView* view) : QObject(view), mView(view)
    {
        setObjectName(QStringLiteral("ColumnFill"));
        takeLeastWidths();
        view->viewport()->installEventFilter(this);
        // Columns come and go with the grid's contents.
        connect(view->horizontalHeader(), &QHeaderView::sectionCountChanged, this, [this] { later(); });
        later();
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            fill();
        return false;
    }

    void takeLeastWidths()
    {
        QHeaderView* header = mView->horizontalHeader();
        mLeast.clear();
        for (int c = 0; c < header->count(); ++c)
            mLeast << header->sectionSize(c);
    }
    void fill()
    {
        // Resizing a section can resize the viewport, which would come back here through
        // eventFilter; the flag stops that.
        if (!mView || mFilling)
            return;
        mFilling = true;
        QHeaderView* header = mView->horizontalHeader();
        QList<int> shown;
        int total = 0;
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c)) {
                shown << c;
                total += least(c);
            }
        const int room = mView->viewport()->width();
        const int spare = total > 0 ? std::max(0, room - total) : 0;
        int given = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const int c = shown[i];
            // Shares round down and the last shown column takes the remainder: least widths 100,
            // 50, 50 in a room of 301 leave 101 spare, shared as 50, 25, 26. The product is 64-bit
            // so that it cannot overflow an int.
            int extra = int(qint64(spare) * least(c) / total);
            if (i + 1 == shown.size())
                extra = spare - given;
            given += extra;
            if (header->sectionSize(c) != least(c) + extra)
                header->resizeSection(c, least(c) + extra);
        }
        mFilling = false;
    }

private:
    int least(int column) const
    {
        return column < mLeast.size() ? mLeast[column] : mView->horizontalHeader()->defaultSectionSize();
    }
    void later()
    {
        // Runs once control is back in the event loop, and not at all if this object is gone by
        // then.
        QTimer::singleShot(0, this, [this] { fill(); });
    }
    QPointer<QTableView> mView;
    QList<int> mLeast;
    bool mFilling = false;
};

} // namespace

void install(QTableView* view)
{
    if (view)
        new Filler(view);
}

void restart(QTableView* view)
{
    if (!view)
        return;
    // Least widths are taken before filling, since fill() overwrites the header's sizes.
    if (auto* filler = view->findChild<Filler*>(QStringLiteral("ColumnFill"), Qt::FindDirectChildrenOnly)) {
        filler->takeLeastWidths();
        filler->fill();
    } else {
        install(view);
    }
}

} // namespace ColumnFill

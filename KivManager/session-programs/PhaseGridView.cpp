/*
 * Shows a PhaseGrid in a table view that is always exactly as large as its content. Model and view
 * read the same grid by reference and keep no copy of its cells, so the grid must outlive them,
 * and whoever changes it has to call refresh() to make the change visible. That call repaints the
 * cells, applies the hidden rows and then fits the size. Presses go the other way, out through a
 * signal carrying cell and position.
 */
#include "PhaseGridView.h"

#include "PhaseGrid.h"
#include "Twips.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

PhaseGridModel::PhaseGridModel(PhaseGrid& grid, QObject* parent) : QAbstractTableModel(parent), mGrid(grid) {}

int PhaseGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : PhaseGrid::kRows;
}

int PhaseGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mGrid.columns();
}

// Draws the picture in code, on a transparent ground. Every key beginning with "BOX" gives a check
// box, ticked only for "BOX_ON"; every other key gives the chain.
QPixmap PhaseGridModel::linkPicture(const QString& key)
{
    QPixmap pm(18, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 0, 128);
    if (key.startsWith(QLatin1String("BOX"))) {
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 2.5, 11, 11));
        if (key == QLatin1String("BOX_ON")) {
            p.setPen(QPen(ink, 2));
            p.drawLine(QPointF(5.5, 8), QPointF(8, 11));
            p.drawLine(QPointF(8, 11), QPointF(13, 4.5));
        }
    } else {
        // Two chain links, joined for "LINK", apart for "UNLINK".
        const bool joined = key == QLatin1String("LINK");
        p.setPen(QPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        const double gap = joined ? 0 : 2.5;
        p.drawRoundedRect(QRectF(1.5 - gap / 2, 5, 9, 6), 3, 3);
        p.drawRoundedRect(QRectF(7.5 + gap / 2, 5, 9, 6), 3, 3);
    }
    return pm;
}

QVariant PhaseGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row(), c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return mGrid.text(r, c);
    case Qt::ForegroundRole:
        if (mAllGray || mGrid.gray(r, c))
            return QColor(128, 128, 128);
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::DecorationRole: {
        // The four pictures are drawn once, at the first request, and shared by all models. The
        // numbers used below are positions in this list, so its order must stay as it is. Column
        // link states show only in row 0 and box states only in the rows under it.
        static const QPixmap pics[] = {linkPicture(QStringLiteral("BOX_OFF")), linkPicture(QStringLiteral("BOX_ON")),
                                       linkPicture(QStringLiteral("LINK")), linkPicture(QStringLiteral("UNLINK"))};
        const int s = mGrid.checkBoxState(r, c);
        if (r == 0 && (s == PhaseGrid::ColumnLinked || s == PhaseGrid::ColumnUnlinked))
            return pics[s == PhaseGrid::ColumnLinked ? 2 : 3];
        if (r > 0 && (s == PhaseGrid::BoxOff || s == PhaseGrid::BoxOn))
            return pics[s == PhaseGrid::BoxOn ? 1 : 0];
        return {};
    }
    case Qt::FontRole:
        if (r == 0) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::BackgroundRole:
        // Row 0 and column 0 are shaded like headers because the view hides its real ones.
        if (r == 0 || c == 0)
            return QColor(0xE8, 0xE8, 0xE8);
        return {};
    default:
        return {};
    }
}

void PhaseGridModel::setAllGray(bool gray)
{
    mAllGray = gray;
    refresh();
}

void PhaseGridModel::refresh()
{
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

PhaseGridView::PhaseGridView(PhaseGrid& grid, QWidget* parent) : QTableView(parent)
{
    mModel = new PhaseGridModel(grid, this);
    setModel(mModel);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(18, 16));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

PhaseGrid& PhaseGridView::grid() const
{
    return mModel->grid();
}

void PhaseGridView::refresh()
{
    // Rows are hidden before the sizing, since autoSize() adds up only the heights of visible
    // rows.
    mModel->refresh();
    for (int r = 0; r < PhaseGrid::kRows; ++r)
        setRowHidden(r, grid().rowHidden(r));
    autoSize();
}

int PhaseGridView::textWidth(const QString& text, bool bold)
{
    // Normal and bold widths are kept apart, as the same text measures differently in each. At
    // 4096 entries a table is emptied and starts again, which bounds its memory while values keep
    // changing.
    QHash<QString, int>& widths = mWidths[bold ? 1 : 0];
    if (const auto it = widths.constFind(text); it != widths.constEnd())
        return *it;
    if (widths.size() >= 4096)
        widths.clear();
    QFont f = font();
    f.setBold(bold);
    const int w = QFontMetrics(f).horizontalAdvance(text);
    widths.insert(text, w);
    return w;
}

void PhaseGridView::changeEvent(QEvent* e)
{
    // The stored widths were measured in the old font and would give wrong columns after the
    // change.
    if (e->type() == QEvent::FontChange) {
        mWidths[0].clear();
        mWidths[1].clear();
    }
    QTableView::changeEvent(e);
}

void PhaseGridView::autoSize()
{
    // Each column as wide as its widest text beside its link picture.
    const QFontMetrics fm(font());
    // No column gets narrower than this sample number needs, so short or empty texts do not make
    // it collapse.
    const int least = textWidth(QStringLiteral("00000.0"), false);
    for (int c = 0; c < grid().columns(); ++c) {
        int w = least;
        for (int r = 0; r < PhaseGrid::kRows; ++r)
            w = std::max(w, textWidth(grid().text(r, c), r == 0));
        // Column 0 has no picture and gets 12 pixels of padding. The others get 18 for the picture
        // and 14 of padding: a text 50 pixels wide gives 62 in column 0 and 82 elsewhere.
        setColumnWidth(c, w + (c == 0 ? 12 : 18 + 14));
    }
    for (int r = 0; r < PhaseGrid::kRows; ++r)
        setRowHeight(r, std::max(fm.height() + 6, 20));
    int h = 0, w = 0;
    for (int r = 0; r < PhaseGrid::kRows; ++r)
        if (!isRowHidden(r))
            h += rowHeight(r);
    for (int c = 0; c < grid().columns(); ++c)
        if (!isColumnHidden(c))
            w += columnWidth(c);
    const int frame = 2 * frameWidth();
    // At 96 dpi the margins of 75 and 60 twips come to 5 and 4 pixels.
    setFixedSize(w + frame + Twips::toPixels(75), h + frame + Twips::toPixels(60));
}

double PhaseGridView::columnLeftTwips(int col) const
{
    int px = 0;
    for (int c = 0; c < col; ++c)
        px += columnWidth(c);
    // An inch has 1440 twips, so at 96 dpi a pixel is 15 twips. With columns 0 and 1 at 62 and 82
    // pixels, column 2 starts at 144 * 15 = 2160 twips.
    return px * 1440.0 / Twips::dpi();
}

void PhaseGridView::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const QModelIndex at = indexAt(pos);
    // Below the last row there is no valid index, but the column can still be found from x alone.
    const int col = at.isValid() ? at.column() : columnAt(pos.x());
    const double x = (pos.x() + horizontalOffset()) * 1440.0 / Twips::dpi();
    // The position is worked out before the base class handles the press, so scrolling done there
    // cannot shift it. The signal follows afterwards, when the view has already updated its
    // current cell.
    QTableView::mousePressEvent(e);
    emit mouseDown(at.isValid() ? at.row() : -1, col, x);
}

/*
 * Adapts the rows of a TransientModel to a Qt table view and draws their small pictures. Calls
 * pass through to the model with the row shifted by one; the state kept here is the column count
 * and the segment named in the first heading. After the model is updated, refresh() must run
 * before the view reads again, then setTopRow() to name the segment, because refresh() clears it.
 */
#include "TransientGridModel.h"

#include "TransientModel.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

TransientGridModel::TransientGridModel(const TransientModel& model, QObject* parent)
    : QAbstractTableModel(parent), mModel(model)
{
    mColumns = mModel.columnCount();
}

void TransientGridModel::refresh()
{
    beginResetModel();
    // The column count is taken inside the reset, so the view sees the new rows and columns
    // together.
    mColumns = mModel.columnCount();
    mHeaderSegment = 0;
    endResetModel();
}

void TransientGridModel::setTopRow(int row)
{
    // The model answers 0 when the top row is not a step, which empties the first heading. Table
    // row 5, for example, is looked up as model row 6.
    const int segment = mModel.headerSegment(modelRow(row));
    // Scrolling within one segment ends here, so the heading is not repainted for each row that
    // passes.
    if (segment == mHeaderSegment)
        return;
    mHeaderSegment = segment;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int TransientGridModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gives 0. The model's heading row is left out of
    // the count.
    return parent.isValid() ? 0 : std::max(0, mModel.rowCount() - 1);
}

int TransientGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mColumns;
}

QVariant TransientGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = modelRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return mModel.cellText(row, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
            return icon(mModel.pictureKey(row));
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // The row's kind is offered under the user role, so that a view can tell rows apart without
    // reading their texts.
    case Qt::UserRole:
        return mModel.rowKind(row);
    default:
        return {};
    }
}

QVariant TransientGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        if (section == 0)
            return mHeaderSegment ? QStringLiteral("Segment %1").arg(mHeaderSegment) : QString();
        return mModel.headerText(section);
    }
    // The picture beside the segment name matches the one pictureKey() gives the segment's own
    // row, so it depends on the transient type.
    if (role == Qt::DecorationRole && section == 0 && mHeaderSegment)
        return icon(mModel.mTransientType == Transient::Cycle ? QStringLiteral("SEG") : QStringLiteral("SEG_STEPS"));
    return {};
}

// Draws a picture the first time its key is asked for and hands out the cached icon afterwards. An
// empty key gives a null icon; an unknown key gives a blank transparent one, which is cached too.
// The cache has no lock and pixmaps belong to the GUI thread, so call it from there.
QIcon TransientGridModel::icon(const QString& key)
{
    static QHash<QString, QIcon> cache;
    if (key.isEmpty())
        return {};
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    if (key == QLatin1String("STEADY_STATE")) {
        QPainterPath wave;
        wave.moveTo(1, 8);
        wave.cubicTo(4, 1, 6, 1, 8, 8);
        wave.cubicTo(10, 15, 12, 15, 15, 8);
        p.setPen(QPen(QColor(0, 140, 0), 1.5));
        p.drawPath(wave);
    } else if (key == QLatin1String("EVENT")) {
        p.setBrush(QColor(230, 160, 0));
        p.drawPolygon(QPolygonF({QPointF(9, 1), QPointF(3, 9), QPointF(8, 9), QPointF(6, 15), QPointF(13, 6),
                                 QPointF(8, 6)}));
    } else if (key == QLatin1String("SEG") || key == QLatin1String("SEG_STEPS")) {
        p.setBrush(QColor(0, 110, 200));
        p.drawRect(QRectF(2, 4, 12, 8));
        if (key == QLatin1String("SEG_STEPS")) {
            p.setPen(QPen(Qt::white, 1.2));
            p.drawPolyline(QPolygonF({QPointF(4, 10), QPointF(7, 10), QPointF(7, 8), QPointF(10, 8), QPointF(10, 6),
                                      QPointF(13, 6)}));
        }
    } else if (key == QLatin1String("CYC_RST")) {
        // Qt counts arc angles in sixteenths of a degree: the arc starts at 60 degrees and turns
        // 300 counter-clockwise, leaving a gap at the upper right.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 300 * 16);
        p.drawLine(QPointF(12, 2), QPointF(12, 6));
    } else if (key == QLatin1String("BOTH")) {
        p.drawLine(QPointF(5, 0), QPointF(5, 16));
        p.drawLine(QPointF(5, 8), QPointF(13, 8));
    } else if (key == QLatin1String("RIGHT")) {
        p.drawLine(QPointF(5, 0), QPointF(5, 8));
        p.drawLine(QPointF(5, 8), QPointF(13, 8));
    } else if (key == QLatin1String("DELTA")) {
        p.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(2, 14), QPointF(14, 14)}));
    }
    // The painter must let go of the pixmap before the icon takes it over.
    p.end();
    QIcon icon(pm);
    cache.insert(key, icon);
    return icon;
}

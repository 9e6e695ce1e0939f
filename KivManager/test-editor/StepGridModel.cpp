/*
 * Presents prepared step rows as a flat, five-column table for a Qt view. setRows replaces
 * everything with a model reset, while the other setters change cells in place and emit
 * dataChanged only when something differs. Pictures come through a pixmap cache shared by all
 * instances.
 */
#include "StepGridModel.h"

#include "StepPictures.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>

StepGridModel::StepGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Qt may ask for the children of a cell; a valid parent gets 0 so that the table stays flat.
int StepGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int StepGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant StepGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= mRows.size())
        return {};
    const StepRow& r = mRows[index.row()];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case 0: return r.number;
        case 1: return r.desc;
        case 2: return r.value;
        case 3: return r.comment;
        case 4: return r.resultTitle;
        default: return {};
        }
    // Empty icon keys are sorted out before the lookup, so no picture is requested for them.
    case Qt::DecorationRole:
        if (c == 0)
            return picture(r.enable ? QStringLiteral("CHECK_ON") : QStringLiteral("CHECK_OFF"));
        if (c == 1 && !r.iconKey.isEmpty())
            return picture(r.iconKey);
        if (c == 4 && !r.resultIcon.isEmpty())
            return picture(r.resultIcon);
        return {};
    case Qt::ForegroundRole:
        if (c == 2)
            return QBrush(r.invalid ? QColor(255, 0, 0) : QColor(0, 0, 0));
        return {};
    case Qt::ToolTipRole:
        if (c == 2)
            return r.value;
        if (c == 3)
            return r.comment;
        return QString();
    case Qt::TextAlignmentRole:
        return c == 0 ? QVariant() : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::UserRole:
        return c == 1 ? QVariant(r.typeKey) : QVariant();
    // Enable is shown as a picture in column 0; returning nothing here keeps views from drawing a
    // check box of their own.
    case Qt::CheckStateRole:
    default:
        return {};
    }
}

QVariant StepGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 4)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Answered before boldHeader, which knows only the display and font roles.
    if (role == Qt::TextAlignmentRole)
        return int((section <= 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    return boldHeader({"Step", "Description", "Value", "Comment", "Result"}, section, role);
}

QVariant StepGridModel::boldHeader(std::initializer_list<const char*> captions, int section, int role)
{
    if (section < 0 || section >= int(captions.size()))
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(captions.begin()[section]);
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

void StepGridModel::setRows(QList<StepRow> rows)
{
    // The reset makes views drop their indexes, which may not fit the new rows.
    beginResetModel();
    mRows = std::move(rows);
    endResetModel();
}

void StepGridModel::setEnable(int row, bool enable)
{
    if (row < 0 || row >= mRows.size() || mRows[row].enable == enable)
        return;
    mRows[row].enable = enable;
    // Enable feeds only the picture of column 0, so no other role has changed.
    emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}

// The invalid flag is left as it is, so the value's red or black does not follow the new text
// until setRows brings new rows.
void StepGridModel::setText(int row, int column, const QString& text)
{
    if (row < 0 || row >= mRows.size() || (column != 2 && column != 3))
        return;
    QString& cell = column == 2 ? mRows[row].value : mRows[row].comment;
    if (cell == text)
        return;
    cell = text;
    // No role list is given, because the text feeds the tool tip as well.
    emit dataChanged(index(row, column), index(row, column));
}

void StepGridModel::setResult(int row, const QString& iconKey, const QString& title)
{
    if (row < 0 || row >= mRows.size() || (mRows[row].resultIcon == iconKey && mRows[row].resultTitle == title))
        return;
    mRows[row].resultIcon = iconKey;
    mRows[row].resultTitle = title;
    emit dataChanged(index(row, 4), index(row, 4));
}

// Each key's picture is converted once and kept for the life of the process. The cache has no
// lock, and pixmaps belong on the GUI thread.
QPixmap StepGridModel::picture(const QString& key)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QPixmap::fromImage(StepPictures::picture(key)));
    return *it;
}

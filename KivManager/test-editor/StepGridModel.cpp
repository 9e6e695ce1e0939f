#include "StepGridModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPolygon>

StepGridModel::StepGridModel(QObject* parent) : QAbstractTableModel(parent) {}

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
    case Qt::CheckStateRole:
    default:
        return {};
    }
}

QVariant StepGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 4)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* texts[] = {"Step", "Description", "Value", "Comment", "Result"};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(texts[section]);
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    case Qt::TextAlignmentRole:
        return int((section <= 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

void StepGridModel::setRows(QList<StepRow> rows)
{
    beginResetModel();
    mRows = std::move(rows);
    endResetModel();
}

void StepGridModel::setEnable(int row, bool enable)
{
    if (row < 0 || row >= mRows.size() || mRows[row].enable == enable)
        return;
    mRows[row].enable = enable;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}

void StepGridModel::setText(int row, int column, const QString& text)
{
    if (row < 0 || row >= mRows.size() || (column != 2 && column != 3))
        return;
    QString& cell = column == 2 ? mRows[row].value : mRows[row].comment;
    if (cell == text)
        return;
    cell = text;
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

namespace {

QPixmap drawPicture(const QString& key)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("CHECK_ON") || key == QLatin1String("CHECK_OFF")) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 11, 11);
        if (key == QLatin1String("CHECK_ON")) {
            p.setPen(QPen(QColor(0, 128, 0), 2));
            p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
        }
        return pm;
    }
    // Results: a round sign.
    static const QHash<QString, QPair<QColor, QChar>> results = {
        {"PASS", {QColor(0, 150, 0), u'\u2713'}}, {"STOP", {QColor(200, 0, 0), u'\u25A0'}},
        {"WARN", {QColor(220, 160, 0), u'!'}},    {"ERROR", {QColor(200, 0, 0), u'\u2717'}},
        {"INFO", {QColor(0, 90, 200), u'i'}},     {"SHOW", {QColor(0, 90, 200), u'\u25B6'}},
        {"NO_EXEC", {QColor(128, 128, 128), u'-'}}, {"INVALID", {QColor(220, 0, 0), u'!'}},
        {"PROTECT", {QColor(230, 150, 0), u'!'}},
    };
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    if (results.contains(key)) {
        const auto r = results.value(key);
        p.setPen(Qt::NoPen);
        p.setBrush(r.first);
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(Qt::white);
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(r.second));
        return pm;
    }
    // Step types: a coloured tile with the type's letter; a linked step
    // carries a chain mark in its lower right corner.
    QString type = key;
    const bool link = type.endsWith(QLatin1String("_LINK"));
    if (link)
        type.chop(5);
    static const QHash<QString, QPair<QColor, QChar>> tiles = {
        {"SS", {QColor(0, 128, 0), u'S'}},        {"SS_T", {QColor(0, 128, 0), u'T'}},
        {"TRANS", {QColor(192, 96, 0), u'~'}},    {"TIMER", {QColor(96, 96, 96), u'W'}},
        {"PROMPT", {QColor(128, 0, 128), u'?'}},  {"METER", {QColor(0, 128, 128), u'M'}},
        {"CONTROL", {QColor(160, 0, 0), u'C'}},   {"VISA", {QColor(64, 64, 0), u'V'}},
        {"INPUT", {QColor(0, 96, 192), u'I'}},    {"SCRIPT", {QColor(64, 0, 96), u'#'}},
        {"TEXTBOX", {QColor(0, 96, 192), u'a'}},  {"CHECKBOX", {QColor(0, 96, 192), u'\u2713'}},
        {"LISTBOX", {QColor(0, 96, 192), u'\u2261'}}, {"REPORT", {QColor(96, 96, 96), u'R'}},
    };
    if (!tiles.contains(type))
        return QPixmap();
    const auto t = tiles.value(type);
    p.setPen(Qt::NoPen);
    p.setBrush(t.first);
    p.drawRoundedRect(1, 1, 14, 14, 3, 3);
    p.setPen(Qt::white);
    p.drawText(QRect(1, 0, 12, 14), Qt::AlignCenter, QString(t.second));
    if (link) {
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(9.5, 10.5, 4, 3));
        p.drawEllipse(QRectF(11.5, 10.5, 4, 3));
    }
    return pm;
}

} // namespace

QPixmap StepGridModel::picture(const QString& key)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, drawPicture(key));
    return *it;
}

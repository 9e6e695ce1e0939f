#pragma once

// The step list's model: one row per step as StepRows builds it. Column 0
// shows the enable box and the number, column 1 the type picture and the
// description (its user data is the type key), column 2 the value (red
// while the step is invalid), column 3 the comment, column 4 the result's
// title and picture. The value and comment cells carry their whole text as tool tip.

#include "StepRows.h"

#include <initializer_list>

#include <QAbstractTableModel>
#include <QPixmap>

class StepGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StepGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Every row anew.
    void setRows(QList<StepRow> rows);
    const QList<StepRow>& rows() const { return mRows; }
    // The enable box of one row.
    void setEnable(int row, bool enable);
    // The text of a row's value (column 2) or comment (column 3).
    void setText(int row, int column, const QString& text);
    // The result of a row's step: its title and picture (column 4).
    void setResult(int row, const QString& iconKey, const QString& title);

    // The pictures of the list by key ("CHECK_ON", "SS_T_LINK", "PASS", ...);
    // a null picture for a key that has none.
    static QPixmap picture(const QString& key);
    // A step grid's column header: the caption of `section` among `captions`,
    // in bold; nothing for other roles.
    static QVariant boldHeader(std::initializer_list<const char*> captions, int section, int role);

private:
    QList<StepRow> mRows;
};

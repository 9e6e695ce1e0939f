#pragma once

// The table of the transient view: one row per expanded row and per step,
// texts straight from the TransientModel. The texts of step rows are made
// when the view asks for them, so only the rows on screen cost anything.
// The first heading cell names the segment whose steps are at the top of
// the visible area.

#include <QAbstractTableModel>
#include <QIcon>

class TransientModel;

class TransientGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TransientGridModel(const TransientModel& model, QObject* parent = nullptr);

    // Call after the model was updated.
    void refresh();
    // The first row on screen: the first heading cell follows it.
    void setTopRow(int row);
    // The segment the first heading cell names (0: none).
    int headerSegment() const { return mHeaderSegment; }

    // Table rows map to model rows + 1 (the model's row 0 is the heading).
    static int modelRow(int tableRow) { return tableRow + 1; }
    static int tableRow(int modelRow) { return modelRow - 1; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row pictures by key.
    static QIcon icon(const QString& key);

private:
    const TransientModel& mModel;
    int mHeaderSegment = 0;
    int mColumns = 5;
};

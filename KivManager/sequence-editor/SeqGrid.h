#pragma once

#include <QAbstractTableModel>
#include <optional>
#include <QString>
#include <QVariant>
#include <vector>

// One table of the sequence editor as the editor code sees it: every cell
// has a shown text, a kept value that is not shown, a picture drawn at its
// right edge (a key of the editor's image list) and a text colour. Rows have
// heights (twips) and can be hidden, columns have widths and can be hidden.
// Drawing can be switched off while many cells change; a view sees one reset
// when it is switched on again.
//
// The window binds a QTableView to it: DisplayRole is the text, UserRole the
// kept value, DecorationRole the picture key, ForegroundRole the colour.
class SeqGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    // Colours as the editor stores them (0x00BBGGRR).
    static constexpr int Black = 0;
    static constexpr int Red = 255;
    static constexpr int Grey = 0x808080;

    SeqGrid(int rows, int cols, QObject* parent = nullptr);

    int rows() const { return static_cast<int>(mRows.size()); }
    int cols() const { return mCols; }
    // Grows or shrinks the grid; new rows are empty and of the default height.
    void setRows(int rows);

    QString text(int row, int col) const;
    void setText(int row, int col, const QString& text);
    QVariant value(int row, int col) const;
    void setValue(int row, int col, const QVariant& value);
    // The cell's text and value read as numbers (SeqNum::parse), read once
    // and kept until the cell changes.
    std::optional<double> textNumber(int row, int col) const
    {
        const Cell& c = cell(row, col);
        if (!(c.parsed & Cell::TextParsed))
            parseText(c);
        return c.textNumber;
    }
    std::optional<double> valueNumber(int row, int col) const
    {
        const Cell& c = cell(row, col);
        if (!(c.parsed & Cell::ValueParsed))
            parseValue(c);
        return c.valueNumber;
    }
    QString picture(int row, int col) const;
    void setPicture(int row, int col, const QString& key);
    int foreColor(int row, int col) const;
    void setForeColor(int row, int col, int color);

    int rowHeight(int row) const;
    void setRowHeight(int row, int twips);
    bool rowHidden(int row) const;
    void setRowHidden(int row, bool hidden);
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    bool colHidden(int col) const;
    void setColHidden(int col, bool hidden);

    bool redraw() const { return mRedraw; }
    void setRedraw(bool on);

    // Empties every cell of a row (text, value, picture, colour).
    void clearRow(int row);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // A row height, a column width or whether a row or column is hidden changed.
    void geometryChanged();

private:
    struct Cell {
        QString text;
        QVariant value;
        QString picture;
        int color = Black;
        // What textNumber() and valueNumber() read, while `parsed` says so.
        enum : quint8 { TextParsed = 1, ValueParsed = 2 };
        mutable quint8 parsed = 0;
        mutable std::optional<double> textNumber, valueNumber;
    };
    struct Row {
        std::vector<Cell> cells;
        int height = 285;
        bool hidden = false;
    };
    // The previews and limit checks read cells many times per redraw: the
    // bounds check stays inline, the throw out of line.
    const Cell& cell(int row, int col) const
    {
        if (row < 0 || row >= rows() || col < 0 || col >= mCols) [[unlikely]]
            outOfRange();
        return mRows[size_t(row)].cells[size_t(col)];
    }
    Cell& cellRef(int row, int col) { return const_cast<Cell&>(cell(row, col)); }
    [[noreturn]] static void outOfRange();
    static void parseText(const Cell& c);
    static void parseValue(const Cell& c);
    void changed(int row, int col);

    std::vector<Row> mRows;
    int mCols;
    std::vector<int> mColWidths;
    std::vector<bool> mColHidden;
    bool mRedraw = true;
    bool mPendingReset = false;
};

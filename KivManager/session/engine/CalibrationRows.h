#pragma once

#include "CalibrationExchanges.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ControllerEngine;
class SessionLink;

// The calibration of a session as rows: grid 0 the factors of table
// kFactors, grid 1 the direct impedance of each output form and grid 2 the
// transformer ratios with their impedances (both from table ProgZo). Rows
// are numbered as the grids number them: row 0 is the heading row, the
// first factor, form or ratio is row 1. The rows hold what the settings
// file held when they were last read; an edit is checked here, goes through
// to the file and, in a live session, to the controller, and the rows are
// read afresh after it.
class CalibrationRows {
public:
    explicit CalibrationRows(ControllerEngine& engine) : mEngine(engine) {}

    struct Cell {
        QString text;
        bool gray = false;      // a factor the shown form does not use, a ratio not queried
        bool editable = false;  // the user may change it
    };
    struct Grid {
        QStringList headings;
        QList<QList<Cell>> rows;  // rows[r - 1] is row r
        bool redHeading = false;  // the first heading says its column holds defaults
    };

    // Reads table kFactors. A live session shows gray the factors that
    // output form `form` does not use. False (the rows as they were) when
    // the file has no such table.
    bool ReadKFactors(int form);
    // Reads the row of table ProgZo (empty texts for a table without a
    // row). False (no rows) when the file has no such table.
    bool ReadProgZoCal();

    const Grid& grid(int index) const;
    // The text of a cell, row 0 its heading; empty for a cell the grid
    // does not have.
    QString text(int index, int row, int col) const;
    // Whether the grid has the cell and its column takes values (the names
    // of the factors and the form numbers do not).
    bool hasValueCell(int index, int row, int col) const;
    bool progZoPresent() const { return mProgZoPresent; }
    bool progZoHasRow() const { return mProgZoHasRow; }

    // The grids as text, one line per row with the cells joined by Tab and
    // every line ending with CR LF (as the settings dump shows them).
    QString kFactorsText() const { return mKFactorsText; }
    QString progZoDirectText() const { return mDirectText; }
    QString progZoXfmrText() const { return mXfmrText; }

    // What is wrong with `value` (typed in the user's locale) for that cell,
    // as its message; nothing when the controller may take it.
    std::optional<QString> problem(int index, int row, int col, const QString& value) const;
    // The refusal UpdateTableField raises for that cell and value (KivError
    // -123); nothing when the value is taken.
    std::optional<QString> refusal(int index, int row, int col, const QString& value) const;

    // Stores factor (row, col) of grid 0 as the rows hold it.
    void SaveKFactor(int row, int col);
    // A value for a cell of grid 0 to 2: refused (KivError -123, nothing
    // stored or sent) for a cell the grid does not have or a value the
    // controller cannot take; else stored and, live over `link`, sent and
    // read back (CalibrationExchanges; `form` is the output form the factors
    // are shown for). A failed exchange is thrown. The rows are read afresh
    // after every change, failed or not.
    void UpdateTableField(int index, int row, int col, const QString& value, int form, SessionLink* link,
                          const CalibrationExchanges::Reads& reads);

private:
    Cell* cell(int index, int row, int col);
    ControllerEngine& mEngine;
    Grid mGrids[3];
    bool mProgZoPresent = false;
    bool mProgZoHasRow = false;
    QString mKFactorsText, mDirectText, mXfmrText;
};

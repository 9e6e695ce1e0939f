#pragma once

#include "CalibrationExchanges.h"
#include "CalibrationRows.h"

#include <QObject>
#include <QString>
#include <functional>

class ControllerEngine;
class KFactorsPage;
class KivError;
class ProgZoCalPage;
class QTableWidget;
class QWidget;
class SessionLink;

// The calibration pages of a session window: kFactors (grid 0) and ProgZo
// Cal (grids 1 and 2), built here and bound to the session's calibration
// rows. The grids show the rows; a value typed into a cell goes through
// the rows to the settings file and, live, the controller, and the grids
// then show what the file holds.
class CalibrationPageView : public QObject {
    Q_OBJECT
public:
    // What the window adds: where failures are reported, the output form
    // the factors are shown for, the session's calibration reads, the
    // controller link (null while there is none), and the window's own
    // showing of a grid's page afresh after an edit (written: after a
    // write, not a refusal).
    struct Hooks {
        std::function<void(const KivError&)> report;
        std::function<int()> form;
        std::function<CalibrationExchanges::Reads()> reads;
        std::function<SessionLink*()> link;
        std::function<void(int grid, bool written)> shownAfresh;
    };
    CalibrationPageView(ControllerEngine& engine, QWidget* pageArea, Hooks hooks);

    KFactorsPage* kFactorsPage() const { return mKFactors; }
    ProgZoCalPage* progZoPage() const { return mProgZo; }
    // Grid 0, 1 or 2; nullptr for any other.
    QTableWidget* grid(int index) const;
    CalibrationRows& rows() { return mRows; }
    const CalibrationRows& rows() const { return mRows; }

    // Reads table kFactors and shows it for output form `form` (the grid
    // hidden when the file has none); returns its text.
    QString ShowKFactors(int form);
    // Reads table ProgZo and shows it (the page's controls hidden when the
    // file has none); fills the two texts.
    void ShowProgZoCal(QString& directText, QString& xfmrText);
    // Writes a value into cell (row, col) of grid 0 to 2 (see
    // CalibrationRows::UpdateTableField); refusals and failures are
    // reported, and the grid shows what the file holds afterwards.
    void UpdateTableField(int index, int row, int col, const QString& value);

private:
    void report(const KivError& e) const;
    Hooks mHooks;
    CalibrationRows mRows;
    KFactorsPage* mKFactors = nullptr;
    ProgZoCalPage* mProgZo = nullptr;
};

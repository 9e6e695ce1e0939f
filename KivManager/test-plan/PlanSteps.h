#pragma once

// The steps of a test plan as the plan window shows and edits them: the
// texts of a step's row and of its Step Info, the step commands on the
// list (copy, insert, remove, all clamped to the steps that exist), the
// figures of the time table for a selection, and the model the step grid
// views. Rows are counted from 1 as the grid numbers them; row r shows
// step r - 1.

#include "TestPlanDocument.h"

#include <QAbstractTableModel>
#include <optional>
#include <utility>

namespace PlanSteps {

// "12 total steps, 1 disabled step"; the disabled part only above 0.
QString countsText(int steps, int disabled);
// The name the grid shows: the file name of the path (after its last
// separator), with "*" while the test sequence window holds unsaved changes.
QString stepName(const TestPlanStepRecord& step);
// The Step Info text of a step, as RTF.
QString stepInfoRtf(const TestPlanStepRecord& step);
// The text of the Step Result tab's header: "No Results" for no result,
// the title alone while the step runs, else the title, the time and the
// elapsed time.
QString resultText(const StepResult& result);
// A duration as the plan shows it; "Infinite" when negative.
QString duration(double seconds);

// The rows first..last (from 1) that are steps of a plan of `count` steps;
// none when no step row is in the range.
std::optional<std::pair<int, int>> stepRows(int first, int last, int count);
// Copies of the steps in rows first..last, their results cleared (code,
// picture and title).
QList<TestPlanStepRecord> copySteps(const QList<TestPlanStepRecord>& steps, int first, int last);
// Removes the steps in rows first..last; false when no step row is in the range.
bool removeSteps(QList<TestPlanStepRecord>& steps, int first, int last);
// Inserts `buffer` before index `at` (clamped to 0..size), each copy not
// open in the test sequence window. The index of the first inserted step.
int insertSteps(QList<TestPlanStepRecord>& steps, int at, const QList<TestPlanStepRecord>& buffer);

// The time of the enabled steps of indexes first..last; -1 when one of
// them runs without end.
double sumTimes(const QList<TestPlanStepRecord>& steps, int first, int last);

// The figures of the time table.
struct SelectionTimes {
    QString position;      // "3 of 12:", or "All 12:" without a selection
    QString planTotal;     // the plan's total time
    QString before;        // the plan's time before the selection
    QString remaining;     // the plan's time from the selection on
    QString range;         // "3 - 5:"; empty without a selection
    QString stepTotal;     // time of the selected steps
    QString stepElapsed;
    QString stepRemaining;
    double progress = 0;   // percent of the plan's time before the selection
    double selectionTime = 0;
};
// For rows first..last (from 1) of the plan; first < 1 for no selection.
SelectionTimes selectionTimes(const QList<TestPlanStepRecord>& steps, int first, int last);

} // namespace PlanSteps

// The step grid's model: one row per step of the plan it views, six
// columns (number and enable box, sequence, description (hidden), step
// count, time, result). Pictures, the red of an invalid sequence, the
// italic count of a sequence with disabled steps and the tool tips are
// roles of its cells.
class PlanStepModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PlanStepModel(const QList<TestPlanStepRecord>* steps, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The steps changed as a whole.
    void reload();
    // One row's cells changed.
    void rowChanged(int row);

private:
    const QList<TestPlanStepRecord>* mSteps;
    int mRows = 0;
};

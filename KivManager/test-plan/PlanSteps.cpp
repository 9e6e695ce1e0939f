/*
 * Holds the work on a test plan's list of steps: the texts shown for a step, copying, removing and
 * inserting ranges, and the sums of times, followed by the table model that shows the list in a
 * grid. The model keeps a pointer to the caller's list, which must outlive it, and learns of
 * changes only through reload() or rowChanged(). Mind the numbering: copySteps(), removeSteps()
 * and selectionTimes() take rows counted from 1, while sumTimes() and insertSteps() take indexes
 * from 0.
 */
#include "PlanSteps.h"

#include "Durations.h"
#include "PathHelpers.h"
#include "StepGridModel.h"
#include "SummaryForm.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace PlanSteps {

// Only a count of exactly 1 drops the plural: 1 and 0 give "1 total step", 5 and 2 give "5 total
// steps, 2 disabled steps".
QString countsText(int steps, int disabled)
{
    QString t = QString::number(steps) + QStringLiteral(" total step") + (steps == 1 ? QString() : QStringLiteral("s"));
    if (disabled > 0)
        t += QStringLiteral(", ") + QString::number(disabled) + QStringLiteral(" disabled step")
             + (disabled == 1 ? QString() : QStringLiteral("s"));
    return t;
}

QString stepName(const TestPlanStepRecord& step)
{
    QString folder, name;
    SplitPath(step.FilePath, folder, name);
    if (step.Dirty)
        name += u'*';
    return name;
}

QString duration(double seconds)
{
    return FormatDuration(seconds, false);
}

QString stepInfoRtf(const TestPlanStepRecord& step)
{
    SummaryForm form;
    form.tabStops({2100, 4200});
    form.colour(SummaryForm::Black);
    form.append(u"File Path: ");
    form.colour(step.Missing ? SummaryForm::Red : SummaryForm::Black);
    form.append(step.FilePath);
    form.colour(SummaryForm::Black);
    form.append(u"\r\n");
    // For a missing file the text ends after the path, shown in red; the details below are left
    // out.
    if (step.Missing)
        return form.result();
    form.append(QStringLiteral("Last Updated: ") + FormatTimeStamp(step.LastUpdated) + QStringLiteral("\r\n"));
    auto orNone = [](const QString& s) { return s.isEmpty() ? QStringLiteral("None") : s; };
    form.append(QStringLiteral("Part Number: ") + orNone(step.PartNumber) + QStringLiteral("\tVersion: ")
                + orNone(step.Version) + QStringLiteral("\r\n"));
    form.append(QStringLiteral("Total Steps: %1\tDisabled Steps: %2\tTotal Time: %3")
                    .arg(step.Steps)
                    .arg(step.DisabledSteps)
                    .arg(duration(step.Time)));
    if (step.Invalid) {
        form.append(u"\r\n");
        form.colour(SummaryForm::Red);
        form.append(u"Test Sequence contains invalid values.");
    }
    return form.result();
}

// Code 0 ignores the other fields and code 2 shows the bare title; any other code adds the date
// and the elapsed time.
QString resultText(const StepResult& result)
{
    if (result.Code == 0)
        return QStringLiteral("No Results");
    if (result.Code == 2)
        return result.Title;
    return result.Title + QStringLiteral(" - ") + FormatTimeStamp(result.Date)
           + QStringLiteral(" [Elapsed Time HH:MM:SS = ") + duration(result.Elapsed) + u']';
}

// Cuts a range of rows counted from 1 down to the list. With 5 steps, 0 to 9 becomes 1 to 5, while
// 6 to 9 leaves 6 above 5 and gives nothing, as does any range on an empty list.
std::optional<std::pair<int, int>> stepRows(int first, int last, int count)
{
    first = std::max(first, 1);
    last = std::min(last, count);
    if (first > last)
        return std::nullopt;
    return std::make_pair(first, last);
}

QList<TestPlanStepRecord> copySteps(const QList<TestPlanStepRecord>& steps, int first, int last)
{
    QList<TestPlanStepRecord> out;
    const auto rows = stepRows(first, last, int(steps.size()));
    if (!rows)
        return out;
    for (int r = rows->first; r <= rows->second; ++r) {
        TestPlanStepRecord s = steps[r - 1];
        // A copy starts without a result. Date and Elapsed keep their old values, which
        // resultText() does not read while the code is 0.
        s.Result.Code = 0;
        s.Result.IconKey.clear();
        s.Result.Title.clear();
        out.append(s);
    }
    return out;
}

bool removeSteps(QList<TestPlanStepRecord>& steps, int first, int last)
{
    const auto rows = stepRows(first, last, int(steps.size()));
    if (!rows)
        return false;
    steps.remove(rows->first - 1, rows->second - rows->first + 1);
    return true;
}

// Returns the index really used, which differs from the one asked for when that lies outside the
// list. The buffer keeps its order: three steps inserted at 2 land at 2, 3 and 4. It must be a
// different list from steps, since the loop runs to its size.
int insertSteps(QList<TestPlanStepRecord>& steps, int at, const QList<TestPlanStepRecord>& buffer)
{
    at = std::clamp(at, 0, int(steps.size()));
    for (int k = 0; k < buffer.size(); ++k) {
        TestPlanStepRecord s = buffer[k];
        s.Opened = false;
        steps.insert(at + k, s);
    }
    return at;
}

// Sums the enabled steps from first to last, both inclusive and counted from 0. One enabled step
// with a negative time makes the whole sum -1, meaning unknown; a disabled one does not count.
// Times 10, -1 and 5 give 15 with the middle step disabled and -1 with it enabled. An empty range
// gives 0.
double sumTimes(const QList<TestPlanStepRecord>& steps, int first, int last)
{
    double total = 0;
    for (int i = std::max(first, 0); i <= last && i < steps.size(); ++i) {
        if (!steps[i].Enable)
            continue;
        if (steps[i].Time < 0)
            return -1;
        total += steps[i].Time;
    }
    return total;
}

SelectionTimes selectionTimes(const QList<TestPlanStepRecord>& steps, int first, int last)
{
    SelectionTimes t;
    const int count = int(steps.size());
    const double total = sumTimes(steps, 0, count - 1);
    t.planTotal = duration(total);
    // A first row outside the list stands for the whole plan: the label is "All 5:" for five steps
    // and "All:" for one or none, and the fields for a selection keep their defaults.
    if (first < 1 || first > count) {
        t.position = (QStringLiteral("All ") + (count >= 2 ? QString::number(count) : QString())).trimmed() + u':';
        t.before = duration(0);
        t.remaining = t.planTotal;
        return t;
    }
    // The check above ensures that first is not above count, which std::clamp requires of its
    // bounds.
    last = std::clamp(last, first, count);
    t.position = QStringLiteral("%1 of %2:").arg(first).arg(count);
    t.range = first == last ? QStringLiteral("%1:").arg(first) : QStringLiteral("%1 - %2:").arg(first).arg(last);
    t.selectionTime = sumTimes(steps, first - 1, last - 1);
    t.stepTotal = duration(t.selectionTime);
    t.stepElapsed = duration(0);
    t.stepRemaining = t.stepTotal;
    // The steps ahead of row first have the indexes 0 to first - 2; for row 1 that range is empty
    // and the sum 0.
    const double before = sumTimes(steps, 0, first - 2);
    t.before = duration(before);
    // One unknown time anywhere in the plan makes what remains unknown too. With a known total,
    // the part before the selection is known as well.
    if (total < 0) {
        t.remaining = duration(-1);
        t.progress = 0;
    } else {
        t.remaining = duration(total - before);
        // With times 10, 20 and 30 and row 2 selected, 10 of 60 lie before it: 50 remain, the
        // selected step included, and progress is about 16.7. The test for 0 also avoids dividing
        // by a total of 0.
        t.progress = before != 0 ? std::min(before * 100 / total, 100.0) : 0;
    }
    return t;
}

} // namespace PlanSteps

// ---------------------------------------------------------------- the grid's model

PlanStepModel::PlanStepModel(const QList<TestPlanStepRecord>* steps, QObject* parent)
    : QAbstractTableModel(parent), mSteps(steps), mRows(int(steps->size()))
{
}

// Reports the count taken at the last reload, not the list's present size, so the view never sees
// rows come or go outside a model reset.
int PlanStepModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mRows;
}

int PlanStepModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant PlanStepModel::data(const QModelIndex& index, int role) const
{
    // The list may have changed ahead of its reload: rows past its end show nothing.
    if (!index.isValid() || index.row() >= mSteps->size())
        return {};
    const TestPlanStepRecord& s = (*mSteps)[index.row()];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case 0: return QString::number(index.row() + 1);
        case 1: return PlanSteps::stepName(s);
        case 3: return s.Missing ? QString() : QString::number(s.Steps);
        case 4: return s.Missing ? QString() : PlanSteps::duration(s.Time);
        case 5: return s.Result.Title;
        default: return QString();
        }
    case Qt::DecorationRole:
        if (c == 0)
            return StepGridModel::picture(s.Enable ? QStringLiteral("CHECK_ON") : QStringLiteral("CHECK_OFF"));
        // A missing file takes precedence over an opened sequence.
        if (c == 1)
            return StepGridModel::picture(s.Missing  ? QStringLiteral("MISSING")
                                          : s.Opened ? QStringLiteral("TEST_SEQ")
                                                     : QStringLiteral("BLANK"));
        if (c == 5 && !s.Result.IconKey.isEmpty())
            return StepGridModel::picture(s.Result.IconKey);
        return {};
    case Qt::ForegroundRole:
        // Red marks a sequence with invalid values only while its file is there; a missing one
        // stays black and has its picture instead.
        if (c == 1)
            return QBrush(s.Invalid && !s.Missing ? QColor(255, 0, 0) : QColor(0, 0, 0));
        return {};
    case Qt::FontRole:
        // Italics hint that some of the counted steps are disabled; the tooltip gives the number.
        if (c == 3 && s.DisabledSteps != 0) {
            QFont f;
            f.setItalic(true);
            return f;
        }
        return {};
    case Qt::ToolTipRole:
        if (c == 1)
            return s.FilePath;
        if (c == 3 && !s.Missing)
            return PlanSteps::countsText(s.Steps, s.DisabledSteps);
        return QString();
    case Qt::TextAlignmentRole:
        if (c == 1 || c == 2)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (c == 3 || c == 4)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant PlanStepModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 5)
        return QAbstractTableModel::headerData(section, orientation, role);
    return StepGridModel::boldHeader({"Step", "Test Sequence", "Description", "Steps", "Time", "Results"}, section, role);
}

// Must follow each change in the number of steps; until then added rows stay unseen and removed
// ones show empty.
void PlanStepModel::reload()
{
    beginResetModel();
    mRows = int(mSteps->size());
    endResetModel();
}

// Redraws all columns of one row; a row the view does not know yet is ignored and appears with the
// next reload.
void PlanStepModel::rowChanged(int row)
{
    if (row >= 0 && row < mRows)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

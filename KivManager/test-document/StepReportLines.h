#pragma once

// The result codes of a step's run, and the lines a report gives a step of
// a test plan: the plan step's heading and a result's line. A sequence that
// runs as a plan step and a plan step that does not run write the same
// lines, so a report reads alike for both.

#include <QImage>
#include <QString>
#include <functional>

class RichAppender;
struct StepResult;

// The result of a step's run.
namespace ResultCode {
enum : int { None = 0, Run = 2, Stop = 3, Done = 4, Failed = 5, Skipped = 6 };
// "Running...", "Stopped", "Passed", "Failed", "Skipped"; "" for any other code.
QString title(int code);
// The key of the result picture ("SHOW", "STOP", "PASS", "ERROR", "WARN"); "" for none.
QString iconKey(int code);
} // namespace ResultCode

namespace StepReportLines {

// The picture of a key, as the writer's window shows it (a null picture: none).
using Pictures = std::function<QImage(const QString& key)>;
// The test sequence's own pictures.
QImage stepPicture(const QString& key);

// The heading of plan step `planStep` (its number as text): the ticked or
// empty box, " Step <n>.0 - ", the sequence picture and
// " Test Sequence [<plan>] [<sequence>]" with CR LF, bold in 10 points.
void appendPlanStep(RichAppender& report, bool ticked, const QString& planStep, const QString& planName,
                    const QString& sequenceName, const Pictures& picture = stepPicture);

// A heading such as "Objective:" as rich text: bold, 10 points.
QString headingRtf(const QString& text);

// A result's line, 300 twips right of the present indent: its picture,
// "<title> - <time stamp>" and " [Elapsed Time HH:MM:SS = <duration>]"
// with CR LF, bold in 10 points. The indent is the same afterwards.
void appendResult(RichAppender& report, const StepResult& result, const Pictures& picture = stepPicture);

} // namespace StepReportLines

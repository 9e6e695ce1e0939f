/*
 * Gives run codes their titles and picture keys, and writes a test plan's report lines into a
 * RichAppender. Text and pictures are appended piece by piece, so the order of the calls is the
 * order in the report. Pictures come from a function the caller passes in, with the test
 * sequence's own set as the default. headingRtf() works apart from this: it builds a document of
 * its own and returns it as rich text.
 */
#include "StepReportLines.h"

#include "Durations.h"
#include "RichAppender.h"
#include "RichText.h"
#include "StepPictures.h"
#include "TestDocument.h"

#include <QTextCursor>
#include <QTextDocument>

namespace ResultCode {

QString title(int code)
{
    switch (code) {
    case Run: return QStringLiteral("Running...");
    case Stop: return QStringLiteral("Stopped");
    case Done: return QStringLiteral("Passed");
    case Failed: return QStringLiteral("Failed");
    case Skipped: return QStringLiteral("Skipped");
    default: return QString();
    }
}

// Covers the same codes as title(); a new code needs a case in both. None and unknown codes give
// an empty key.
QString iconKey(int code)
{
    switch (code) {
    case Run: return QStringLiteral("SHOW");
    case Stop: return QStringLiteral("STOP");
    case Done: return QStringLiteral("PASS");
    case Failed: return QStringLiteral("ERROR");
    case Skipped: return QStringLiteral("WARN");
    default: return QString();
    }
}

} // namespace ResultCode

namespace StepReportLines {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void icon(RichAppender& report, const Pictures& picture, const QString& key)
{
    // Calling an empty std::function would throw, so it is tested first. Without a function or a
    // picture the icon is left out and the line's text still follows.
    const QImage shown = picture ? picture(key) : QImage();
    if (!shown.isNull())
        report.AppendIcon(shown);
}

} // namespace

QImage stepPicture(const QString& key)
{
    return StepPictures::picture(key);
}

void appendPlanStep(RichAppender& report, bool ticked, const QString& planStep, const QString& planName,
                    const QString& sequenceName, const Pictures& picture)
{
    icon(report, picture, ticked ? QStringLiteral("CHECKED") : QStringLiteral("UNCHECKED"));
    // Plan step "3" reads " Step 3.0 - ".
    report.AppendText(QStringLiteral(" Step ") + planStep + QStringLiteral(".0 - "), 10, true);
    icon(report, picture, QStringLiteral("TEST_SEQ"));
    report.AppendText(QStringLiteral(" Test Sequence [") + planName + QStringLiteral("] [") + sequenceName
                          + QStringLiteral("]") + kCrLf,
                      10, true);
}

QString headingRtf(const QString& text)
{
    QTextDocument heading;
    SetDocumentRtf(&heading, BlankRtf());
    QTextCursor c(&heading);
    // A new cursor stands at the start of the document, so it is moved behind whatever the blank
    // text holds.
    c.movePosition(QTextCursor::End);
    QTextCharFormat bold;
    bold.setFontPointSize(10);
    bold.setFontWeight(QFont::Bold);
    c.insertText(text, bold);
    return DocumentRtf(heading);
}

void appendResult(RichAppender& report, const StepResult& result, const Pictures& picture)
{
    const int indent = report.LeftIndent();
    // The sum is formed in 64 bits so that adding 300 cannot overflow an int. An indent of 600
    // becomes 900 for this line and is set back to 600 at the end.
    report.setLeftIndent(qint64(indent) + 300);
    icon(report, picture, result.IconKey);
    report.AppendText(result.Title + QStringLiteral(" - ") + FormatTimeStamp(result.Date), 10, true);
    report.AppendText(QStringLiteral(" [Elapsed Time HH:MM:SS = ") + FormatDuration(result.Elapsed, false)
                          + QStringLiteral("]") + kCrLf,
                      10, true);
    report.setLeftIndent(indent);
}

} // namespace StepReportLines

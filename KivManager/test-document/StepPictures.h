#pragma once

// The small pictures of a test sequence, by key, as the step list, the step
// panels and the sequence's rich-text export show them:
// - the enable box: "CHECK_ON" (also "CHECKED") and "CHECK_OFF" (also
//   "UNCHECKED");
// - the sequence itself: "TEST_SEQ", and a plan: "TEST_PLAN";
// - a sequence file that cannot be read: "MISSING"; an empty gap: "BLANK";
// - results: "PASS", "STOP", "WARN", "ERROR", "INFO", "SHOW", "NO_EXEC",
//   "INVALID", "PROTECT";
// - step types as typeKey() names them ("SS", "SS_T", "TRANS", "TIMER", ...),
//   each also with "_LINK" for a step linked to the transient after it;
// - user input items: "TEXTBOX", "CHECKBOX", "LISTBOX", and "REPORT".
// A key outside these has a null picture.

#include <QImage>
#include <QString>

namespace StepPictures {

// 16 x 16 pixels; null for an unknown key.
QImage picture(const QString& key);

// The type picture's key of a step type (1 to 9), without the link mark;
// empty for any other type.
QString typeKey(int type);

} // namespace StepPictures

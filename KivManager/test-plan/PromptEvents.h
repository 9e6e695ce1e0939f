#pragma once

// What the operator did to the controls a script added to the prompt: each
// event is queued as a text record on the control that raised it, in its
// tag, one record a line ("Button(3).Click", "List(2).KeyPress,65"); the
// script reads and empties every queue at once through Events.

#include <QList>
#include <QString>

namespace PromptEvents {

// The record of an event: the handler text ("Button_Click") with its "_"
// becoming "(" + index + ").", then "," and the argument when there is one.
QString record(const QString& handler, int index, const QString& argument = QString());

// Appends a record to a control's queue (its tag), CR LF between records.
void queue(QString& tag, const QString& record);

// One element of a control array as Events sees it.
struct Element {
    bool enabled = false;
    bool visible = false;
    QString* tag = nullptr;
};

// The pending records of the arrays in order, then the window's own record;
// every queue is emptied, and the records of disabled or hidden elements
// are dropped.
QString collect(const QList<QList<Element>>& arrays, QString& formTag);

} // namespace PromptEvents

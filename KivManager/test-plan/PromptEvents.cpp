/*
 * Turns control events into text lines that wait in each control's own tag string. Collecting
 * joins the waiting lines in array order, adds the form's last and empties the tags, so a record
 * is handed over once.
 */
#include "PromptEvents.h"

namespace PromptEvents {

namespace {
const QString kLineEnd = QStringLiteral("\r\n");

void appendLine(QString& out, const QString& text)
{
    if (!out.isEmpty())
        out += kLineEnd;
    out += text;
}
} // namespace

QString record(const QString& handler, int index, const QString& argument)
{
    QString name = handler;
    // Only the first underscore is replaced; a handler without one stays as it is and the index
    // goes unused.
    const qsizetype bar = name.indexOf(u'_');
    if (bar >= 0)
        name.replace(bar, 1, QStringLiteral("(%1).").arg(index));
    if (!argument.isEmpty())
        name += u',' + argument;
    return name;
}

void queue(QString& tag, const QString& record)
{
    appendLine(tag, record);
}

QString collect(const QList<QList<Element>>& arrays, QString& formTag)
{
    QString out;
    for (const QList<Element>& array : arrays) {
        for (const Element& e : array) {
            if (!e.tag)
                continue;
            if (e.enabled && e.visible && !e.tag->isEmpty())
                appendLine(out, *e.tag);
            // Cleared even when the records were dropped, so they cannot turn up in a later call.
            e.tag->clear();
        }
    }
    if (!formTag.isEmpty()) {
        appendLine(out, formTag);
        formTag.clear();
    }
    return out;
}

} // namespace PromptEvents

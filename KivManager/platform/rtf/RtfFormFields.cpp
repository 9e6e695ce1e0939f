/*
 * Finds form fields by the character properties they carry, and reads or replaces their text
 * through cursors. A FormField holds plain positions that do not follow edits, so the setters
 * check the properties at that position again before they change anything. A new text of another
 * length moves everything behind it: fill fields from last to first, or call formFields again
 * after each change.
 */
#include "RtfFormFields.h"

#include "RtfFormat.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace Rtf {

QList<FormField> formFields(const QTextDocument& doc)
{
    QList<FormField> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            // A format change inside a text field splits it into fragments. A piece at 10 with
            // length 3 joins one at 13; after a paragraph break the next piece would start at 14
            // and becomes a separate entry.
            QTextFragment frag = it.fragment();
            QTextCharFormat f = frag.charFormat();
            if (!f.hasProperty(FormFieldType))
                continue;
            int type = f.intProperty(FormFieldType);
            QString name = f.stringProperty(FormFieldName);
            if (type == FormFieldCheckBox) {
                QString text = frag.text();
                // Neighbouring check boxes with equal formats share one fragment, so each glyph is
                // listed by itself: two glyphs in a fragment at 20 give fields at 20 and 21.
                for (int i = 0; i < text.size(); ++i)
                    if (text[i].unicode() == CheckBoxOn || text[i].unicode() == CheckBoxOff)
                        out.append(FormField{name, type, frag.position() + i, 1});
            } else if (type == FormFieldText) {
                // adjacent fragments of the same field are one field
                if (!out.isEmpty() && out.last().type == type && out.last().name == name
                    && out.last().start + out.last().length == frag.position())
                    out.last().length += frag.length();
                else
                    out.append(FormField{name, type, frag.position(), frag.length()});
            }
        }
    }
    return out;
}

static QTextCursor select(const QTextDocument& doc, const FormField& field)
{
    // QTextCursor takes only a non-const document; selecting alone changes nothing in it.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(field.start);
    c.setPosition(field.start + field.length, QTextCursor::KeepAnchor);
    return c;
}

static bool holds(const QTextDocument& doc, const FormField& field, int type)
{
    // characterCount includes the final paragraph separator, so the last valid cursor position is
    // one less than the count.
    if (field.type != type || field.length <= 0 || field.start < 0
        || field.start + field.length >= doc.characterCount())
        return false;
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // charFormat describes the character before the cursor, so the cursor stands one past the
    // field's start to read its first character.
    c.setPosition(field.start + 1);
    QTextCharFormat f = c.charFormat();
    return f.intProperty(FormFieldType) == type && f.stringProperty(FormFieldName) == field.name;
}

QString formFieldValue(const QTextDocument& doc, const FormField& field)
{
    QString text = select(doc, field).selectedText();
    if (field.type == FormFieldCheckBox)
        return text == QString(QChar(CheckBoxOn)) ? QStringLiteral("On") : QStringLiteral("Off");
    return text;
}

bool setFormFieldText(QTextDocument& doc, FormField& field, const QString& text)
{
    if (!holds(doc, field, FormFieldText))
        return false;
    QTextCursor c = select(doc, field);
    QTextCursor first(&doc);
    first.setPosition(field.start + 1);
    QTextCharFormat fmt = first.charFormat();
    QString value = text;
    value.remove(QChar('\r'));
    // A line separator keeps a text of several lines within one paragraph; a real paragraph break
    // would split the field in two for formFields.
    value.replace(QChar('\n'), QChar(QChar::LineSeparator));
    if (value.isEmpty())
        value = QString(5, QChar(0x2002));
    c.insertText(value, fmt);
    field.length = int(value.size());
    return true;
}

bool setFormFieldChecked(QTextDocument& doc, const FormField& field, bool checked)
{
    if (!holds(doc, field, FormFieldCheckBox))
        return false;
    QTextCursor c = select(doc, field);
    QTextCursor at(&doc);
    at.setPosition(field.start + 1);
    QTextCharFormat fmt = at.charFormat();
    // The property and the glyph change together. One glyph replaces one glyph, so the positions
    // of other fields stay valid.
    fmt.setProperty(FormFieldChecked, checked);
    c.insertText(QString(QChar(checked ? CheckBoxOn : CheckBoxOff)), fmt);
    return true;
}

} // namespace Rtf

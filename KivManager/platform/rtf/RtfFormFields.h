#pragma once

#include <QList>
#include <QString>

class QTextDocument;

// Form fields (text fields and check boxes) of a document read from a
// template: found in document order, read and filled in. A text field is a
// run of characters that carry the field's properties (see RtfFormat.h); a
// check box is one check box glyph.
namespace Rtf {

struct FormField {
    QString name;
    int type = 0;   // FormFieldText or FormFieldCheckBox
    int start = 0;  // document position of the first character
    int length = 0; // characters
};

QList<FormField> formFields(const QTextDocument& doc);

// The text of a text field; "On" or "Off" for a check box.
QString formFieldValue(const QTextDocument& doc, const FormField& field);

// Replaces a text field's text, keeping its format; an empty text leaves
// the field's place holder (five en spaces) so the field stays findable.
// Updates field.length. False when field is not a text field there.
bool setFormFieldText(QTextDocument& doc, FormField& field, const QString& text);

// Checks or clears a check box. False when field is not a check box there.
bool setFormFieldChecked(QTextDocument& doc, const FormField& field, bool checked);

} // namespace Rtf

#pragma once

#include <QTextFormat>
#include <cmath>

class QTextDocument;

// Units and document properties shared by the RTF reader and writer.
//
// RTF measures lengths in twips (1/1440 inch). A QTextDocument measures
// indents, tab stops, table widths and picture sizes in pixels; the RTF
// layer takes one pixel as 15 twips (96 dots per inch) whatever the screen,
// so a file reads and writes the same on every machine. Code that sets tab
// stops or indents in twips converts with these helpers.
namespace Rtf {

constexpr double TwipsPerPixel = 15.0;

inline double twipsToPixels(double twips) { return twips / TwipsPerPixel; }
inline int pixelsToTwips(double pixels) { return int(std::lround(pixels * TwipsPerPixel)); }

// Character format properties of a form field (an input field of a report
// template). Every character of the field carries them.
enum FormFieldProperty {
    FormFieldName = QTextFormat::UserProperty + 0x4B00, // QString
    FormFieldType,                                      // int: FormFieldText or FormFieldCheckBox
    FormFieldChecked,                                   // bool, check boxes
    FormFieldDefault,                                   // QString default text / bool default state
    FormFieldMaxLength,                                 // int, text fields; 0 = no limit
};
// Block format property: keep the paragraph on the page of the next one
// (RTF \keepn). bool.
constexpr int KeepWithNext = QTextFormat::UserProperty + 0x4B10;

constexpr int FormFieldText = 2;
constexpr int FormFieldCheckBox = 3;

// The glyphs that stand for a check box field in the document.
constexpr char16_t CheckBoxOff = 0x2610;
constexpr char16_t CheckBoxOn = 0x2612;

// Paper size and margins of a document, in twips. The reader stores what
// a file says; the writer writes what the document holds (the defaults
// below when nothing was set).
struct PageSetup {
    int paperWidth = 12240;  // 8.5 in
    int paperHeight = 15840; // 11 in
    int marginLeft = 1800;
    int marginRight = 1800;
    int marginTop = 1440;
    int marginBottom = 1440;

    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

PageSetup pageSetup(const QTextDocument& doc);
void setPageSetup(QTextDocument& doc, const PageSetup& setup);

} // namespace Rtf

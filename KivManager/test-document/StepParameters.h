#pragma once

// The `Parameter` texts of four step types, read and written: the items of
// a User Input step, the attribute pairs of a VISA step, the time limit of a
// Transient step and the script of a Script step. Lines end with CR LF,
// fields are separated by ",", list entries by TAB; there is no quoting.
// Every reader takes any text (a file is outside input) and ends with a
// value: what cannot be read is left empty or at its default.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>

namespace StepParameters {

// ---- User Input ------------------------------------------------------------

enum UserInputItemType { TextBox = 0, CheckBox = 1, ListBox = 2 };

struct UserInputItem {
    QString prompt;
    // The type as written (a number 0 to 2 in a well-formed text); the
    // number itself is readType(type).
    QString type;
    // TEXTBOX: the initial text; CHECKBOX: "On" or "Off"; LISTBOX: the
    // chosen value, then the choices, joined by TAB.
    QString initial;
    QString reportField;
    bool operator==(const UserInputItem&) const = default;
};

struct UserInputText {
    QString preamble;
    QList<UserInputItem> items;
    bool operator==(const UserInputText&) const = default;
};

// The most items a step holds.
constexpr int kMaxUserInputItems = 9999;

// Line 1 the preamble, then one item line each up to the first empty line
// (at most kMaxUserInputItems). Fields are trimmed, control characters
// other than TAB become blanks.
UserInputText readUserInput(const QString& parameter);
// The preamble, then "prompt,type,initial,reportField" per item, lines
// joined by CR LF with none after the last.
QString writeUserInput(const UserInputText& text);
// One item line (the format of an item file of one line).
UserInputItem readUserInputItem(const QString& line);
QString userInputItemLine(const UserInputItem& item);
// The type number of an item: 0, 1 or 2; -1 when the text is none of them.
int readType(const QString& type);
// The item the Add command makes.
UserInputItem newUserInputItem();

// ---- VISA ------------------------------------------------------------------

// The 34 attribute names in the order they are written.
extern const std::array<const char*, 34> kVisaAttributeNames;

// "name,value" pairs joined by ","; every "," of a value becomes a TAB.
QString writeVisaPairs(const QList<std::pair<QString, QString>>& pairs);
// The value of an attribute: found by the first place its name occurs in
// the text (exact case), read as the field after the next ",", with its TABs
// turned back into ","; nullopt-like empty `found` when the name is absent.
struct VisaValue {
    bool found = false;
    QString value;
};
VisaValue readVisaValue(const QString& parameter, const QString& name);

// ---- Transient -------------------------------------------------------------

// A time limit "max" or "min-max" (split at the first "-"), each part a
// duration: (min, max) in seconds; a missing minimum is -1, an empty part
// -1, a part that is no duration -2.
std::pair<double, double> readTimeLimit(const QString& parameter);

// ---- Script ----------------------------------------------------------------

// The script of a Script step (and the text of a prompt): the plain text
// of its rich text with CR LF line ends (a text that is no rich text is the
// script itself).
QString scriptText(const QString& parameter);
// The value assigned to `name`: the text after the first "=" that follows
// the first place the name occurs (case-sensitive, also inside a comment or
// a longer word), trimmed, up to the first blank or control character.
QString assignedValue(const QString& script, const QString& name);
// The planned seconds of a script: its kScriptTime value, 0 when that is no
// number.
double scriptSeconds(const QString& script);

} // namespace StepParameters

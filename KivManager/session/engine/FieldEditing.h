#pragma once

#include "KivError.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class PageLink;
struct SetupControl;

// Editing the settings controls: the entry rules of a numeric field, the
// value rules, and the write-through of a setup value to the controller
// with its read-back.

// The entry rules of one numeric field. The field keeps its accepted text
// (the last text its handler took); typing does not write, Enter writes the
// shown value (even an unchanged one), Escape puts the accepted text back,
// and a change no key caused (the window setting the text, a paste) or
// leaving the field runs the handler at once.
class NumEntry {
public:
    enum class Key { Enter, Escape, Character };
    enum class Action { None, RunHandler, Revert };

    // A key pressed in the field.
    Action keyPress(Key key);
    // The field's text changed: true when the handler runs now.
    bool textChanged();
    // The handler runs; true when the (normalised) text differs from the
    // accepted one, which it then becomes.
    bool take(const QString& normalised);

    // Takes a text the window put into the field.
    void shown(const QString& text);

    QString accepted;
    // The last text taken; Enter does not forget it, so a write that
    // brings nothing back can show it again.
    QString committed;
    bool keyTyped = false;
};

// The text a numeric field shows for typed input: the number read with the
// locale's decimal sign ("." is taken as that sign too) as a Single, in the
// field's display format (empty: the general form) with "." as decimal
// sign. Empty for a text that is no number.
std::optional<QString> NormaliseNumText(const QString& typed, const char* format);

// The name a message gives a settings control: its label on the page
// (without its colon), else its field.
QString SetupFieldCaption(const SetupControl& control);

// The value rules of "Volt Ramp" (num 6) and "TSEG" (num 16): below 0.0002 s
// a ramp is "0", a first segment "0", a later segment "0.0002"; any other
// time becomes one the controller can realise, written "0.000000". Other
// fields keep their value.
QString ApplyTimeRule(int numIndex, const QString& value, int segment);

// The outcome of a write-through: the value to show, store and announce
// (none when nothing was read back), and one failure per failed exchange.
struct ExchangeFailure {
    KivError error;
    QString lastCommand;  // the last command written when it failed
};
struct WriteThrough {
    std::optional<QString> value;
    QList<ExchangeFailure> failures;
};

// Writes "header value" and reads the controller's value back with
// "header?" (`prefix` goes before both, as ":PROG:NAME 3;"). A refused write
// is still read back, so the controller's own value is what shows. A failed
// read-back gives no value. `statusCheck` set: the write is joined with the
// status queries and its reply handed to it. An empty value writes the
// header alone and keeps the value.
WriteThrough WriteSetupValue(PageLink& link, const QString& header, const QString& value,
                             const QString& prefix = QString(),
                             const std::function<void(const QString&)>& statusCheck = {});

// The frequency span change: the new span written (on firmware that
// reports the end, with the status queries handed to `statusCheck`; on
// older firmware raw, then `wait(4.0)` seconds and a status read), then
// ":FREQ:SPAN?" read back.
WriteThrough WriteFrequencySpan(PageLink& link, const QString& value, bool reportsEnd,
                                const std::function<void(const QString&)>& statusCheck,
                                const std::function<void(double)>& wait);

// The impedance change on older firmware: impedance on, the value, the
// state the page shows back, then ":IMPED?".
WriteThrough WriteOldImpedance(PageLink& link, const QString& value, bool stateOn);

// A failure report: the title ("Command Failed."), "Last command = " with
// the last command written in double quotes, and the description.
QString FailureText(const QString& title, const QString& description, const QString& lastCommand);
QString FailureText(const QString& title, const QString& description);

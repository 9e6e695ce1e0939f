#pragma once

#include "FieldEditing.h"

#include <QString>
#include <functional>
#include <optional>

class ControllerEngine;
class Recordset;
class SessionLink;
struct AppliedReply;

// The setup values' write-through of an engine: a value given to a field,
// switch or list of the setup (or of the shown program and segment) is
// written to the controller of a live session and read back; the value the
// controller then holds is what is kept in the settings file and announced.
// A session over a file keeps the value without sending anything. The
// controls are numbered as SetupMap numbers them. Failures are reported
// through the hooks, one per failed exchange; nothing is thrown.
class SetupEditing {
public:
    // What a window over the engine adds.
    struct Hooks {
        // The row of table "Setup", "Program" or "Segment" the session
        // shows; null when it shows none.
        std::function<Recordset*(const QString& table)> record;
        // A failure, as its message ("Command Failed." ...) and number;
        // without one the engine logs it.
        std::function<void(const QString& text, long number)> report;
        // The read-back of a manual-mode program change, once shown.
        std::function<void(const AppliedReply&)> shown;
        // The status and ramp check of a reply's tail; without one the
        // engine's status exchange checks it.
        std::function<void(const QString&)> rampCheck;
        // A program change stopped the executing program.
        std::function<void()> executingStopped;
        // Waits that many seconds with the window messages running (an
        // old controller's span change).
        std::function<void(double)> wait;
    };

    // Over the given link (a window's reader, which may be closed: null).
    SetupEditing(ControllerEngine& engine, SessionLink* link, Hooks hooks);

    // The program the session works on: the shown program row's, else the
    // selection, else the one the controller runs as the settings file
    // holds it (manual mode, 0, when it holds none).
    int CurrentProgram() const;
    // The shown segment; 0 when none is shown.
    int CurrentSegment() const;

    // Keeps a value in the shown row of its table; false when the session
    // changes no file, shows no such row or the row has no such field, or
    // the file refused the change (reported).
    bool StoreField(const QString& table, const QString& field, const QString& value);
    // StoreField; a setup value kept is then announced (SetupChanged).
    bool StoreAndAnnounce(const QString& table, const QString& field, const QString& value);

    // One field of program prog changed on the controller (see
    // ProgramExchanges); failures are thrown.
    void ProgDefField(int prog, const QString& field, const QString& value, const QString& extra);
    // A field of the current program (a key, or "SEG, n, key") written and
    // read back with its key; the reply of the read-back goes to `reply`.
    std::optional<QString> WriteProgramField(const QString& field, const QString& key, const QString& value,
                                             QString* reply = nullptr);
    // A value of table "Setup" ("header value", then "header?"), "Program"
    // or "Segment" (of the shown segment, never segment 0) written and read
    // back. Returns the value read back; none when nothing came back.
    std::optional<QString> WriteThrough(const QString& table, const QString& field, const QString& header,
                                        const QString& value, const QString& prefix = QString(),
                                        const std::function<void(const QString&)>& statusCheck = {});

    // Text field `index` takes the number `shown` (in its display format):
    // the time rules apply; a live session writes it and reads it back.
    // Returns the value to show, keep and announce; none when nothing came
    // back.
    std::optional<QString> WriteNumber(int index, const QString& shown);
    // Switch `index` is set on or off. Returns the value to keep (none:
    // nothing) and in `shownOn` the state the switch shows afterwards: a
    // setup switch shows what the controller holds, or its state before
    // when nothing came back.
    std::optional<QString> WriteSwitch(int index, bool on, bool& shownOn);

    // List `index` takes `value` (its text for the form, coupling, span
    // and bank lists, else its item number). A live session writes it
    // (the span as the span change does) and reads it back.
    struct ListWrite {
        std::optional<QString> value;  // none: nothing came back
        QString reply;                 // the program read-back's reply
        bool written = false;          // the value went to the controller
    };
    ListWrite WriteList(int index, const QString& value);
    // Keeps what a list took. A program list of a live session also keeps
    // the current limit its reply brings (the controller may change it with
    // the form or the coupling), which it returns to show.
    struct ListKept {
        bool stored = false;
        QString limit;  // empty: unchanged
    };
    ListKept KeepList(int index, const QString& value, const QString& reply);

private:
    SessionLink& link() const;
    void report(const QList<ExchangeFailure>& failures) const;
    bool live() const;
    Recordset* record(const QString& table) const;
    ControllerEngine& mEngine;
    SessionLink* mLink;
    Hooks mHooks;
};

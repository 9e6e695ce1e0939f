#pragma once

#include <QString>

// What a control set is weighed against: the settings the session window
// shows at the time (the output and lock keys, the frequency span, the
// output impedance and its switch) and the kind of controller.
struct ControlSettings {
    bool outputOn = false;
    bool locked = false;
    QString frequencySpan;
    bool impedanceOn = false;
    QString impedance;
    // KIV-54 and KIV-74 switch the output off for an impedance change.
    bool largeFamily = false;
};

// The exchange that applies a control set ("header,value;header,value...")
// in one write and reads the changed settings back:
// - a setting that already has the wanted value is not written;
// - a change of span (and, on the large family, of impedance) is made with
//   the output off: ":OUTP,0" goes first and the output comes back on last;
// - ":OUTP,1" is written last, only when the output ends up off;
// - "*GTL" and "*LLO" set the lock the keys show afterwards;
// - every written header is queried back once, with ":OUTP?" after a write.
struct ControlPlan {
    QString writeList;   // empty: nothing to write
    QString queryList;   // empty: nothing to read back
    bool locked = false; // the lock key's state once the set is applied

    bool switchesOutput() const { return writeList.contains(QLatin1String(":OUTP,")); }
};

ControlPlan PlanControlSet(const QString& controlSet, const ControlSettings& now);

// A whole-number field of a controller reply. Anything else (a stale or
// garbled reply) raises a bad-data error naming the reply, never reads as 0.
int ReplyInt(const QString& field);

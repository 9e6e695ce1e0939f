#pragma once

#include <QString>
#include <functional>

class ControllerEngine;
class KivError;
class SessionLink;

// The calibration of an engine's session: one kFactor or one row of the
// output impedance calibration changed in the settings file and, in a live
// session, on the controller, which is then read back into the file.
// Failures are thrown as KivError; the file then holds what it held before
// (a kFactor) or what was stored (an impedance row the controller refused
// is read back from the controller).
class CalibrationExchanges {
public:
    // Over a link of the engine's session (a window's reader, which may be
    // closed: null).
    CalibrationExchanges(ControllerEngine& engine, SessionLink* link) : mEngine(engine), mLink(link) {}

    // The session's reads of the controller's calibration into the settings
    // file, and where a failure that does not end the change is reported.
    struct Reads {
        std::function<int()> form;              // the output form of program 0
        std::function<void()> kFactors;         // every form's factors
        std::function<void()> progZo;           // table ProgZo
        std::function<void(const KivError&)> reported;
    };

    // Stores factor `name` of form column `column` (the text in the user's
    // locale) and, live, sends the factors of the shown form `form` and reads
    // them back. The controller's output form must be `form`; otherwise
    // nothing is sent. A refused or failed send puts the factor the file held
    // back (a factor it did not hold reads "NaN").
    void SetKFactor(const QString& name, const QString& column, const QString& text, int form, const Reads& reads);
    // Sends the factors of the shown form `form` (send; the controller must
    // run that form) and reads them back into the file; without send, on
    // firmware that answers for every form, every form's are read.
    void UpdatekFactors(bool send, int form, const Reads& reads);

    // Stores the direct impedance of form `form` (1..3), or the ratio and
    // impedance of transformer row `row` (1..3), typed in the user's locale;
    // live, the whole row goes out in ":SOUR:IMPED:CAL" and is read back.
    // A send the controller refuses is reported and the read-back follows.
    void SetProgZoDirect(int form, const QString& impedance, const Reads& reads);
    void SetProgZoXfmr(int row, const QString& ratio, const QString& impedance, const Reads& reads);

private:
    void storeProgZo(const std::function<void(class Recordset&)>& set, const Reads& reads);
    bool live() const;
    SessionLink& link() const;
    ControllerEngine& mEngine;
    SessionLink* mLink;
};

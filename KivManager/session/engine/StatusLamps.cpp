/*
 * Keeps the state of each event lamp by key and turns a click on one into commands to the
 * controller. Reports come in through ShowProtectTrip and ShowRemoteStatus, or straight through
 * Light, and end in LampChanged. Click goes the other way: it sends what the lamp calls for,
 * brings the engine's error state and output key up to date, then puts the lamp out and emits
 * Cleared. Two remembered values, which protection tripped and the last remote status, link the
 * two directions.
 */
#include "StatusLamps.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "ProgramValues.h"
#include "SessionLink.h"

StatusLamps::StatusLamps(ControllerEngine& engine) : mEngine(engine) {}

void StatusLamps::Light(const QString& key, const QString& picture, const QString& tag, const QString& toolTip)
{
    Lamp& l = mLamps[key];
    l.lit = true;
    l.picture = picture;
    l.tag = tag;
    l.toolTip = toolTip;
    // Emitted after the fields are set, so a directly connected slot that reads lamp(key) gets the
    // new state.
    emit LampChanged(key);
}

void StatusLamps::LightShutdown()
{
    const QString key = QStringLiteral("SHUTDOWN");
    Light(key, key, key);
}

void StatusLamps::PutOut(const QString& key)
{
    // A key never lit gets an entry here, and the signal follows even when the lamp was already
    // out.
    Lamp& l = mLamps[key];
    l.lit = false;
    l.picture.clear();
    l.toolTip = key == QLatin1String("PROT")  ? QStringLiteral("Current/Voltage Protect")
                : key == QLatin1String("REM") ? QStringLiteral("Remote Interface Status")
                                              : QString();
    emit LampChanged(key);
}

void StatusLamps::ProtectTripped(bool current) { mCurrentProtect = current; }

void StatusLamps::ShowProtectTrip(bool current)
{
    // Recorded before the lamp lights, since Click picks its clear command by this flag and a slot
    // of LampChanged could already call it. A later trip overwrites it: current, then voltage,
    // leaves ":SOUR:VPROT:CLE" to be sent.
    ProtectTripped(current);
    Light(QStringLiteral("PROT"), QStringLiteral("PROTECT"), current ? QStringLiteral("IPROT") : QStringLiteral("VPROT"),
          current ? QStringLiteral("Current Protect") : QStringLiteral("Voltage Protect"));
}

void StatusLamps::ShowRemoteStatus(int status)
{
    if (!RemoteStatus(status))
        return;
    const QString key = QStringLiteral("REM");
    if (status == 2)
        Light(key, QStringLiteral("REM_ERR"), QStringLiteral("NR"), QStringLiteral("Remote Interface Not Responding"));
    else if (status == 3)
        Light(key, QStringLiteral("KIV"), QStringLiteral("BSY"),
              QStringLiteral("Remote Interface Unavilable - KIV not in V/I mode"));
    else
        Light(key, QStringLiteral("ERR"), QStringLiteral("REM"), QStringLiteral("Remote Interface Unknown - %1").arg(status));
}

bool StatusLamps::RemoteStatus(int status)
{
    // The remembered status starts at 0, so the reports 0, 2, 2, 3 give false, true, false, true.
    if (status == mRemoteStatus)
        return false;
    mRemoteStatus = status;
    return true;
}

bool StatusLamps::Exchanges(const QString& key)
{
    // Must name the same keys as the branches of Click that call send.
    return key == QLatin1String("SHUTDOWN") || key == QLatin1String("PROT");
}

QString StatusLamps::ClearFailedText(const QString& description)
{
    return QStringLiteral("Clear event failed\r\nLast command = \"") + LastWrittenCommand() +
           QStringLiteral("\"\r\n") + description;
}

void StatusLamps::fail(const QString& description, long number, std::optional<KivError>* failure) const
{
    const QString text = ClearFailedText(description);
    if (failure) {
        // Keeps the first failure: when the output query of a SHUTDOWN click fails too, its error
        // is dropped here, while the hook or the log gets both.
        if (!*failure)
            failure->emplace(number, QStringLiteral("staStatus_PanelClick"), text);
    } else if (report)
        report(text, number);
    else
        mEngine.LogError(text, number);
}

void StatusLamps::send(const QString& command) const
{
    SessionLink* kiv = mEngine.link();
    // A missing link throws as a KivError, so Click handles it in the same catch as a failed
    // write.
    if (!kiv)
        throw KivError(KivErr::BadData, QStringLiteral("staStatus_PanelClick"),
                       QStringLiteral("No controller session is open."));
    kiv->Wr(command);
}

bool StatusLamps::Click(const QString& key, std::optional<KivError>* failure)
{
    if (key == QLatin1String("ERR")) {
        const QString text = mEngine.errors().text;
        if (showError)
            showError(text);
        mEngine.errors().text.clear();
    } else if (key == QLatin1String("SHUTDOWN")) {
        try {
            send(QStringLiteral(":OUTP 0"));
        } catch (const KivError& e) {
            // Reported before ":OUTP?" goes out, because the message takes LastWrittenCommand() at
            // the moment it is built.
            fail(e.description(), e.number(), failure);
            // The output may still be on: it shows what the controller
            // reports, and on when it cannot say.
            bool on = true;
            try {
                if (SessionLink* kiv = mEngine.link()) {
                    kiv->Wr(QStringLiteral(":OUTP?"));
                    bool ok = false;
                    const int state = kiv->Rd().trimmed().toInt(&ok);
                    // A reply of "0" shows off and "1" shows on; text that is no whole number
                    // leaves the default.
                    if (ok)
                        on = state != 0;
                }
            } catch (const KivError& e2) {
                fail(e2.description(), e2.number(), failure);
            }
            mEngine.frontPanel().setValue(FrontPanelState::Output, on);
            return false;
        }
        mEngine.frontPanel().setValue(FrontPanelState::Output, false);
        // Emptied before ErrorCleared, so its slots find no pending error.
        mEngine.errors().text.clear();
        PutOut(QStringLiteral("ERR"));
        emit ErrorCleared();
    } else if (key == QLatin1String("PROT")) {
        try {
            send(mCurrentProtect ? QStringLiteral(":SOUR:IPROT:CLE") : QStringLiteral(":SOUR:VPROT:CLE"));
        } catch (const KivError& e) {
            // The protection was not cleared: the lamp stays lit.
            fail(e.description(), e.number(), failure);
            return false;
        }
        mEngine.errors().text.clear();
        PutOut(QStringLiteral("ERR"));
        emit ErrorCleared();
    } else if (key == QLatin1String("REM")) {
        // Makes the next report count as new: after a click, another status 2 lights REM again.
        mRemoteStatus = 0;
    } else if (key != QLatin1String("PON") && key != QLatin1String("URQ")) {
        // Leaves before PutOut, so an unknown key adds no lamp and emits nothing.
        return false;
    }
    PutOut(key);
    emit Cleared(key);
    return true;
}

#pragma once

#include <QObject>
#include <array>

// The front-panel keys of a session as the controller last reported them:
// OUTPUT, EXECUTE, TRANS (with its soft-start look), LOCK and BEEP, and
// whether an exchange that may switch the output is under way (its state
// then is not known). Windows over the session read these, never a key.
class FrontPanelState : public QObject {
    Q_OBJECT
public:
    enum Key { Output, Execute, Transient, Lock, Beep };
    static constexpr int KeyCount = 5;

    using QObject::QObject;

    bool value(Key key) const { return mValues[size_t(key)]; }
    bool output() const { return value(Output); }
    bool executing() const { return value(Execute); }
    bool transient() const { return value(Transient); }
    bool locked() const { return value(Lock); }
    bool beep() const { return value(Beep); }
    bool outputPending() const { return mOutputPending; }
    // The TRANS key's soft-start look while a transient runs.
    bool softStart() const { return mSoftStart; }

    void setValue(Key key, bool on);
    void setOutputPending(bool pending);
    void setSoftStart(bool soft);

signals:
    void changed(FrontPanelState::Key key, bool on);
    void outputPendingChanged(bool pending);

private:
    std::array<bool, KeyCount> mValues{};
    bool mOutputPending = false;
    bool mSoftStart = false;
};

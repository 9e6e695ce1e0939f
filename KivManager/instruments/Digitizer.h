#pragma once

// The digitizer board behind the digitizer window: six channels (the volts
// and amps of phases A, B and C) and the sync input, sampled together.
// A board connects (and says what it is), and takes one capture at a time
// with the set-up it is given. Every failure is a KivError.
//
// The program has no board driver: its default is the absent board, whose
// connect fails. The simulated bench (DigitizerBench.h) stands in for tests
// and demonstrations.

#include <QDate>
#include <QString>
#include <QVector>
#include <array>

// The channels of a capture, in the board's order.
namespace DaqChannel {
constexpr int VoltsA = 0, AmpsA = 1, VoltsB = 2, AmpsB = 3, VoltsC = 4, AmpsC = 5;
constexpr int Count = 6;
inline int volts(int phase) { return 2 * phase; }
inline int amps(int phase) { return 2 * phase + 1; }
} // namespace DaqChannel

// What a board reports when it connects.
struct DigitizerIdentity {
    QString idn;
    QString interfaceName;
    QString serial;
    QDate calibrationDue;
    QString memory;
    QString temperature;
    double kFactor = 1;
    // The most a capture may ask for.
    double maxSampleRate = 2.5e6;  // samples per second and channel
    int maxSamples = 16777216;      // per channel
};

// One capture's set-up.
struct DigitizerSetup {
    double sampleRate = 0;    // samples per second and channel
    int samples = 0;          // per channel
    double voltsRange = 800;  // peak volts the volts channels take
    double ampsRange = 200;   // peak amperes the amps channels take
    double voltScale = 1;     // probe factors, volts (or amperes) per board volt
    double ampScale = 1;
    // Trigger: 0 Va, 1 Ia, 2 Vb, 3 Ib, 4 Vc, 5 Ic (a channel rising through
    // the threshold, in its own unit), 6 the controller's reference on the
    // sync input (rising through the threshold in volts).
    int syncSource = 6;
    double threshold = 2;
    bool acCoupled = false;   // each channel without its mean
};

// One capture: the channels in volts and amperes (limited to their
// ranges), and the sync input in volts; sample 0 is the trigger.
struct DigitizerCapture {
    double sampleRate = 0;
    std::array<QVector<float>, DaqChannel::Count> channels;
    QVector<float> sync;
    int samples() const { return int(channels[0].size()); }
};

class Digitizer {
public:
    virtual ~Digitizer() = default;
    virtual DigitizerIdentity connect() = 0;
    virtual void disconnect() = 0;
    virtual DigitizerCapture capture(const DigitizerSetup& setup) = 0;
};

// No board: connecting fails, and so does a capture.
class AbsentDigitizer : public Digitizer {
public:
    static QString reason();
    DigitizerIdentity connect() override;
    void disconnect() override {}
    DigitizerCapture capture(const DigitizerSetup& setup) override;
};

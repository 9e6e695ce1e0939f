#pragma once

// The simulator behind a controller session: clsKiv talks to it through
// SimulatorLink when its resource name is a simulation file.

#include "SimController.h"
#include "SimulatorLink.h"

#include <functional>
#include <memory>

class SimLink : public SimulatorLink {
public:
    explicit SimLink(clsKiv& owner);
    ~SimLink() override;

    void open(const QString& databasePath) override;
    void close() override;
    void reset() override;
    void write(const QString& text, bool sendEnd) override;
    QString readReply() override;
    QString readChunk(int count) override;
    bool replyPending() const override;

    SimController& controller() { return mSim; }

    // The simulator of a session, or nullptr when it has none.
    static SimController* of(const clsKiv& session);

    // Makes the simulators of the sessions opened from now on in place of
    // the built-in one (benchmarks time the exchanges of a whole window with
    // a SimLink of their own); an empty function goes back to the built-in.
    using Maker = std::function<std::unique_ptr<SimLink>(clsKiv& owner)>;
    static void setMaker(Maker make);

private:
    SimController mSim;
};

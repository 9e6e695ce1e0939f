#pragma once

// Which transport a VISA resource name reaches. The program leaves every
// name to its own transport (GPIB through linux-gpib, which this system may
// lack); a test or a demo binds a name such as "GPIB0::3" to a scripted
// instrument, to a controller on a loopback socket, or to the built-in
// simulator, so that a window that insists on its GPIB address still finds
// a controller.

#include "VisaResource.h"
#include "VisaTransport.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class SimController;
class SimStore;

class VisaSessionFactory {
public:
    using Maker = std::function<std::shared_ptr<VisaTransport>()>;

    // The program's factory: no name bound.
    static VisaSessionFactory& global();

    // Every later open of `name` gets what `make` returns (the same
    // transport or a new one each time). Names compare without letter case
    // and without a trailing "::INSTR".
    void bind(const QString& name, Maker make);
    // The same transport for every open.
    void bind(const QString& name, std::shared_ptr<VisaTransport> transport);
    // A line-based controller on the loopback address.
    void bindSocket(const QString& name, int port);
    void unbind(const QString& name);
    void clear() { mBindings.clear(); }

    // The transport bound to `name`, or nullptr: the name's own transport.
    std::shared_ptr<VisaTransport> transportFor(const QString& name) const;

private:
    static QString keyOf(const QString& name);
    QHash<QString, Maker> mBindings;
};

// A transport that opens another resource in place of the one it is asked
// to open (a GPIB name served by a socket).
class RedirectTransport : public VisaTransport {
public:
    explicit RedirectTransport(const QString& target);

    int interfaceType() const override { return mInner->interfaceType(); }
    bool isStream() const override { return mInner->isStream(); }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override { mInner->close(); }
    bool isOpen() const override { return mInner->isOpen(); }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override
    {
        mInner->write(data, end, deadline);
    }
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override { return mInner->read(maxBytes, deadline); }
    qsizetype bytesAvailable() override { return mInner->bytesAvailable(); }
    void discardInput() override { mInner->discardInput(); }
    bool waitsInSlices() const override { return mInner->waitsInSlices(); }
    bool deviceClear(const Deadline& deadline) override { return mInner->deviceClear(deadline); }
    std::optional<int> serialPoll(const Deadline& deadline) override { return mInner->serialPoll(deadline); }
    void applySettings(const VisaIoSettings& settings) override { mInner->applySettings(settings); }

private:
    VisaResource mTarget;
    std::shared_ptr<VisaTransport> mInner;
};

// The next chunk of the reply bytes waiting in `pending` for a read of at
// most maxBytes (0: all of them), taken out of it: END comes with the last
// byte; a timeout when nothing waits (an instrument that answers at once
// or never).
VisaChunk takePendingChunk(QByteArray& pending, qsizetype maxBytes);

// The built-in simulator behind a GPIB address: every message goes to the
// simulator whole, its replies come back with END, and a read with no reply
// waiting times out at once (the simulator answers at once or never).
// Device clear drops a reply still queued. The simulator outlives closes, so
// what a session wrote is still there when it opens again.
class SimulatorTransport : public VisaTransport {
public:
    explicit SimulatorTransport(std::unique_ptr<SimStore> store);
    ~SimulatorTransport() override;

    SimController& simulator() { return *mSim; }
    // Sends one message and returns the simulator's reply (empty when it
    // gave none), past any session: for looking at what the controller holds.
    QString ask(const QString& message);

    int interfaceType() const override { return 1; }
    bool isStream() const override { return false; }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override { mOpen = false; }
    bool isOpen() const override { return mOpen; }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override { return mOutput.size(); }
    void discardInput() override { mOutput.clear(); }
    bool deviceClear(const Deadline& deadline) override;
    std::optional<int> serialPoll(const Deadline& deadline) override;

private:
    void collect();
    std::unique_ptr<SimController> mSim;
    QByteArray mOutput;   // reply bytes not yet read
    bool mOpen = false;
};

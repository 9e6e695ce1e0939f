#pragma once

#include "BlockingCalls.h"
#include "VisaTransport.h"

#include <QString>

// GPIB<b>::<a>::INSTR through linux-gpib's libgpib.so.0, loaded when the
// session opens. Without it, opening fails with "GPIB is not available on
// this system". The library's calls block: while the session's wait hook
// runs, they run on a worker (BlockingCalls).
class GpibTransport : public VisaTransport {
public:
    ~GpibTransport() override;

    int interfaceType() const override;
    bool isStream() const override { return false; }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override;
    bool isOpen() const override { return mUd >= 0; }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override { return 0; }
    void discardInput() override {}
    std::optional<int> serialPoll(const Deadline& deadline) override;
    bool deviceClear(const Deadline& deadline) override;
    void applySettings(const VisaIoSettings& settings) override;

    // The library looked for (tests point it elsewhere).
    static QString libraryName();
    static void setLibraryName(const QString& name);

private:
    // What a library call left in ibsta and iberr (read on its own thread).
    struct Status {
        int sta = 0;
        int err = 0;
    };
    void prepare(const Deadline& deadline);
    void setTimeout(int ms);
    [[noreturn]] void fail(const QString& what, const Status& status);

    int mUd = -1;
    int mTimeoutMs = -1;
    VisaIoSettings mSettings;   // as the session wants them
    VisaIoSettings mApplied;    // as the library has them
    QString mName;
    BlockingCalls mCalls;
};

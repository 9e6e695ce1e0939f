/*
 * Drives a GPIB instrument through linux-gpib, which is loaded at run time. open gets a descriptor
 * from ibdev; after that each transfer, poll or clear first goes through prepare, which waits for
 * a call left running and then brings the driver's terminator and timeout up to date. The driver
 * call itself runs through mCalls with the descriptor and library pointer captured by value, and
 * brings back its status words, from which errors and timeouts are told apart.
 */
#include "GpibTransport.h"

#include "VisaErrors.h"

#include <dlfcn.h>
#include <mutex>

namespace {

// The entry points of linux-gpib that the session uses.
struct GpibLib {
    void* handle = nullptr;
    int (*ibdev)(int, int, int, int, int, int) = nullptr;
    int (*ibonl)(int, int) = nullptr;
    int (*ibwrt)(int, const void*, long) = nullptr;
    int (*ibrd)(int, void*, long) = nullptr;
    int (*ibrsp)(int, char*) = nullptr;
    int (*ibclr)(int) = nullptr;   // optional
    int (*ibtmo)(int, int) = nullptr;
    int (*ibeos)(int, int) = nullptr;
    int (*ibeot)(int, int) = nullptr;
    int (*ThreadIbsta)() = nullptr;
    int (*ThreadIberr)() = nullptr;
    long (*ThreadIbcntl)() = nullptr;
};

constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int EABO = 6;        // iberr: I/O aborted (timeout)
constexpr int REOS = 0x400;    // ibeos: end reads at the EOS byte

QString gLibName = QStringLiteral("libgpib.so.0");
std::mutex gLibMutex;

// Loads the library on first use and again when gLibName has changed; otherwise the cached table
// is returned. On failure it returns null with the reason in why, and a table loaded earlier stays
// in place.
const GpibLib* loadLib(QString& why)
{
    static GpibLib lib;
    static QString loadedName;
    std::lock_guard lock(gLibMutex);
    if (lib.handle && loadedName == gLibName)
        return &lib;
    void* h = dlopen(gLibName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        why = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    // Filled in a local first, so a library lacking a function never replaces a working table.
    GpibLib l;
    l.handle = h;
    auto sym = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
        return fn != nullptr;
    };
    if (!(sym(l.ibdev, "ibdev") && sym(l.ibonl, "ibonl") && sym(l.ibwrt, "ibwrt") && sym(l.ibrd, "ibrd") &&
          sym(l.ibrsp, "ibrsp") && sym(l.ibtmo, "ibtmo") && sym(l.ibeos, "ibeos") && sym(l.ibeot, "ibeot") &&
          sym(l.ThreadIbsta, "ThreadIbsta") && sym(l.ThreadIberr, "ThreadIberr") &&
          sym(l.ThreadIbcntl, "ThreadIbcntl"))) {
        why = QStringLiteral("%1 lacks the expected functions").arg(gLibName);
        dlclose(h);
        return nullptr;
    }
    // Its absence is no failure: the pointer stays null and deviceClear then returns false.
    sym(l.ibclr, "ibclr");
    if (lib.handle)
        dlclose(lib.handle);
    lib = l;
    loadedName = gLibName;
    return &lib;
}

const GpibLib* lib()
{
    QString why;
    return loadLib(why);
}

// linux-gpib's timeout codes (T1ms = 5 ... T1000s = 17): the smallest that
// is at least ms.
int timeoutCode(int ms)
{
    // Entry i belongs to code 5 + i: 50 ms skips 1, 3, 10 and 30, stops at 100 (i = 4) and gives
    // 9. Zero or less gives 5, and more than 1000000 gives 17.
    static const int limitMs[] = {1, 3, 10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
    for (int i = 0; i < 13; ++i)
        if (limitMs[i] >= ms)
            return 5 + i;
    return 17;
}

} // namespace

QString GpibTransport::libraryName()
{
    std::lock_guard lock(gLibMutex);
    return gLibName;
}

void GpibTransport::setLibraryName(const QString& name)
{
    std::lock_guard lock(gLibMutex);
    gLibName = name;
}

GpibTransport::~GpibTransport()
{
    close();
}

int GpibTransport::interfaceType() const
{
    return VisaInterface::Gpib;
}

void GpibTransport::fail(const QString& what, const Status& st)
{
    // Either sign counts as a timeout, so callers get the same error as for a passed deadline;
    // anything else is reported as an I/O error with both status values.
    if ((st.sta & TIMO) || st.err == EABO)
        VisaErr::raiseTimeout();
    VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": GPIB %2 failed (ibsta 0x%3, iberr %4).")
                                    .arg(mName, what)
                                    .arg(st.sta, 4, 16, QLatin1Char('0'))
                                    .arg(st.err));
}

void GpibTransport::open(const VisaResource& r, const VisaIoSettings& s, const Deadline& deadline)
{
    close();
    mName = r.text;
    QString why;
    const GpibLib* l = loadLib(why);
    if (!l)
        VisaErr::raise(VisaErr::LibraryNotFound,
                       QStringLiteral("\"%1\": GPIB is not available on this system (linux-gpib's %2 could not be "
                                      "loaded: %3).")
                           .arg(r.text, libraryName(), why));
    mSettings = s;
    // ibdev below receives these settings directly, so prepare has no terminator to send until
    // applySettings changes it.
    mApplied = s;
    // The driver expects secondary addresses offset by 0x60, with 0 for none: address 5 becomes
    // 0x65, a negative one 0.
    const int sad = r.secondaryAddress >= 0 ? 0x60 + r.secondaryAddress : 0;
    // With a line feed (10) as terminator this gives 0x40A; 0 turns end-of-string detection off.
    const int eos = s.termCharEnabled ? (REOS | (s.termChar & 0xFF)) : 0;
    const int ud = l->ibdev(r.board, r.primaryAddress, sad, timeoutCode(s.timeoutMs), 1, eos);
    if (ud < 0)
        VisaErr::raise(VisaErr::ResourceNotFound,
                       QStringLiteral("\"%1\": the GPIB instrument could not be opened (iberr %2). Is board %3 "
                                      "configured in gpib.conf?")
                           .arg(r.text)
                           .arg(l->ThreadIberr())
                           .arg(r.board));
    mUd = ud;
    mTimeoutMs = s.timeoutMs;
}

void GpibTransport::close()
{
    if (mUd >= 0) {
        // A call left running (Cancel) finishes first; the board is taken
        // offline after it.
        if (const GpibLib* l = lib()) {
            // Copied because the closer may run on the worker after this object is gone.
            const int ud = mUd;
            mCalls.closeWhenIdle([l, ud] { l->ibonl(ud, 0); });
        }
    }
    // The descriptor is forgotten at once, even if ibonl is still to come, so a second close does
    // nothing.
    mUd = -1;
}

void GpibTransport::setTimeout(int ms)
{
    if (ms != mTimeoutMs && mUd >= 0) {
        lib()->ibtmo(mUd, timeoutCode(ms));
        mTimeoutMs = ms;
    }
}

void GpibTransport::applySettings(const VisaIoSettings& s)
{
    // Taken up by the next call, once a call left running has ended.
    mSettings = s;
}

void GpibTransport::prepare(const Deadline& deadline)
{
    // One call at a time on the handle: a call left running ends first.
    mCalls.settle(deadline);
    // Must follow settle, since ibeos acts on the same descriptor. Comparing with mApplied spares
    // a driver call when the terminator is unchanged.
    if (mApplied.termCharEnabled != mSettings.termCharEnabled || mApplied.termChar != mSettings.termChar) {
        lib()->ibeos(mUd, mSettings.termCharEnabled ? (REOS | (mSettings.termChar & 0xFF)) : 0);
        mApplied = mSettings;
    }
    // The driver's limit follows the time left, at least 1 ms. timeoutCode rounds up, so 250 ms
    // left sets the 300 ms code and the driver may wait a little past the deadline.
    setTimeout(qMax(1, deadline.remainingMsCeil()));
}

void GpibTransport::write(const QByteArray& data, bool end, const Deadline& deadline)
{
    prepare(deadline);
    const GpibLib* l = lib();
    const int ud = mUd;
    const Status st = mCalls.run<Status>(deadline, [l, ud, data, end] {
        // Set in the same job as ibwrt, so end applies to exactly this write.
        l->ibeot(ud, end ? 1 : 0);
        Status st;
        st.sta = l->ibwrt(ud, data.constData(), data.size());
        // The Thread functions report on the calling thread's last call, so they must be read here
        // on the worker, not after run returns.
        st.err = l->ThreadIberr();
        return st;
    });
    if (st.sta & ERR)
        fail(QStringLiteral("write"), st);
}

VisaChunk GpibTransport::read(qsizetype maxBytes, const Deadline& deadline)
{
    VisaChunk c;
    // Nothing is sent to the driver once the time is up; running out of time is a status here, not
    // an exception.
    if (deadline.expired()) {
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    const GpibLib* l = lib();
    const int ud = mUd;
    const qsizetype size = qMax<qsizetype>(maxBytes, 1);
    struct Read {
        Status st;
        QByteArray buf;
    };
    Read r;
    try {
        prepare(deadline);
        r = mCalls.run<Read>(deadline, [l, ud, size] {
            Read r;
            r.buf = QByteArray(size, Qt::Uninitialized);
            r.st.sta = l->ibrd(ud, r.buf.data(), r.buf.size());
            r.st.err = l->ThreadIberr();
            const long n = l->ThreadIbcntl();
            // The buffer starts uninitialized, so it is cut to the bytes received: 12 of 256
            // leaves 12, and a negative count leaves none.
            r.buf.truncate(n < 0 ? 0 : qMin<qsizetype>(n, r.buf.size()));
            return r;
        });
    } catch (const KivError& e) {
        // Timeouts raised by prepare or run become a status as well; other errors pass through.
        if (e.number() != VisaErr::Timeout)
            throw;
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    if (r.st.sta & ERR) {
        if ((r.st.sta & TIMO) || r.st.err == EABO) {
            c.status = VisaChunk::Status::Timeout;
            return c;
        }
        fail(QStringLiteral("read"), r.st);
    }
    c.data = r.buf;
    // A read that fills the buffer before the message ends leaves this false.
    c.end = (r.st.sta & END) != 0;
    return c;
}

std::optional<int> GpibTransport::serialPoll(const Deadline& deadline)
{
    prepare(deadline);
    const GpibLib* l = lib();
    const int ud = mUd;
    struct Poll {
        Status st;
        char stb = 0;
    };
    const Poll p = mCalls.run<Poll>(deadline, [l, ud] {
        Poll p;
        p.st.sta = l->ibrsp(ud, &p.stb);
        p.st.err = l->ThreadIberr();
        return p;
    });
    if (p.st.sta & ERR)
        fail(QStringLiteral("serial poll"), p.st);
    // Through unsigned char, as a plain char may be signed: status 0xC0 must come out as 192, not
    // -64.
    return static_cast<unsigned char>(p.stb);
}

bool GpibTransport::deviceClear(const Deadline& deadline)
{
    prepare(deadline);
    const GpibLib* l = lib();
    if (!l->ibclr)
        return false;
    const int ud = mUd;
    const Status st = mCalls.run<Status>(deadline, [l, ud] {
        Status st;
        st.sta = l->ibclr(ud);
        st.err = l->ThreadIberr();
        return st;
    });
    if (st.sta & ERR)
        fail(QStringLiteral("device clear"), st);
    return true;
}

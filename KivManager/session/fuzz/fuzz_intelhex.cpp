// libFuzzer target: any bytes through the Intel HEX reader, as a loader and
// as a firmware file. A file it accepts must give an image within its
// limit; the image written back as HEX must read as the same image; and
// the blocks the update sends of it must carry exactly its bytes, with sums
// that count 255 for every byte a block lacks.

#include "FlashUpdate.h"
#include "IntelHex.h"
#include "KivError.h"
#include "SessionParts.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Feeds each input to the HEX reader under three base and size limits and aborts on a broken rule,
// which libFuzzer records as a crash. check does the work: it reads the input, writes the accepted
// image back with writeHex and reads it again. For the firmware limits it also sends the image
// through Flash::Updater to Loader, which plays the controller and collects the written bytes for
// comparison. A refused input is a normal outcome as long as the error has the expected form.
[[noreturn]] void die(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

// n has to fit the one-byte length field, and just the low 16 bits of address are kept; the caller
// sends the upper half in a type 4 record.
QByteArray hexRecord(int type, unsigned address, const std::uint8_t* data, int n)
{
    std::vector<std::uint8_t> b{std::uint8_t(n), std::uint8_t(address >> 8), std::uint8_t(address), std::uint8_t(type)};
    b.insert(b.end(), data, data + n);
    unsigned sum = 0;
    for (auto x : b)
        sum += x;
    // The checksum makes all bytes of the record add up to 0 modulo 256. For the end record 00 00
    // 00 01 the sum is 1, so it is FF.
    b.push_back(std::uint8_t(-sum));
    QByteArray line = ":";
    for (auto x : b)
        line += QByteArray::number(x, 16).rightJustified(2, '0');
    return line + "\n";
}

QByteArray writeHex(std::uint32_t base, const std::vector<std::uint8_t>& image)
{
    QByteArray text;
    for (std::size_t i = 0; i < image.size(); i += 32) {
        const std::uint32_t a = base + std::uint32_t(i);
        const std::uint8_t upper[2] = {std::uint8_t(a >> 24), std::uint8_t(a >> 16)};
        // Each chunk states its upper address half anew, so no chunk depends on the one before it.
        text += hexRecord(4, 0, upper, 2);
        const int n = int(std::min<std::size_t>(32, image.size() - i));
        // Split a record at a 64 KiB boundary: the reader adds the base without wrapping.
        const int first = int(std::min<std::uint32_t>(std::uint32_t(n), 0x10000 - (a & 0xFFFF)));
        text += hexRecord(0, a & 0xFFFF, image.data() + i, first);
        if (first < n) {
            // With a at 0x1FFF0 and n at 32, first is 16: the remaining 16 bytes go to offset 0
            // under a new upper half of 0x0002.
            const std::uint32_t b = a + std::uint32_t(first);
            const std::uint8_t up2[2] = {std::uint8_t(b >> 24), std::uint8_t(b >> 16)};
            text += hexRecord(4, 0, up2, 2);
            text += hexRecord(0, b & 0xFFFF, image.data() + i + first, n - first);
        }
    }
    return text + ":00000001FF\n";
}

// The flash loader's side: keeps each block's data and checks its sum.
class Loader : public SessionLink {
public:
    // Gathers the data of the written blocks in the order of the writes, without filler for bytes
    // a block lacks.
    std::vector<std::uint8_t> flashed;
    std::vector<std::uint8_t> block;
    std::size_t blockSize = 0;
    QString reply;
    // Commands that are not queries leave reply as it was, so Rd returns the answer to the latest
    // query however often it is called.
    void Wr(const QString& c) override
    {
        if (c.startsWith(":SYST:FLASH:BLOCK ")) {
            block.clear();
            blockSize = 0;
            for (const auto& b : Flash::Blocks())
                if (b.label() == c.mid(18))
                    blockSize = b.size;
            // Size 0 doubles as the mark for a label that Flash::Blocks() does not list.
            if (!blockSize)
                die("unknown block");
        } else if (c.startsWith(":SYST:FLASH:DATA ")) {
            const QString args = c.mid(17);
            const int comma = args.indexOf(',');
            // The offset has to equal the bytes received so far, so data must come without gaps,
            // repeats or reordering.
            if (args.left(comma).toULongLong() != block.size())
                die("data offset out of order");
            const QString list = args.mid(comma + 1);
            const QStringList parts = list.split(',');
            // This limit counts the characters of the list, commas included, not its bytes.
            if (list.size() > Flash::kListChars + 4)
                die("data list too long");
            for (const QString& p : parts) {
                bool ok = false;
                const unsigned v = p.toUInt(&ok);
                if (!ok || v > 255)
                    die("bad byte in data list");
                block.push_back(std::uint8_t(v));
            }
            if (block.size() > blockSize)
                die("block overflows");
        } else if (c == ":SYST:FLASH:CHECKSUM?") {
            // A block of size 4 holding 1 and 2 gives 255 * 2 + 3 = 513. The unsigned subtraction
            // cannot wrap, since the data branch aborts once a block exceeds its size.
            std::uint64_t sum = 255 * (blockSize - block.size());
            for (auto b : block)
                sum += b;
            reply = QString::number(sum);
        } else if (c == ":SYST:FLASH:WRITE") {
            flashed.insert(flashed.end(), block.begin(), block.end());
        } else if (c.endsWith('?')) {
            reply = QStringLiteral("0");
        }
    }
    QString Rd() override { return reply; }
    void WrRaw(const QString&) override {}
    void InterpretSTB(int, long, const QString&) override {}
    void RemoteStatus(bool, bool) override {}
    bool answersTrigger() const override { return false; }
};

void check(const QByteArray& input, std::uint32_t base, std::size_t cap, bool send)
{
    std::vector<std::uint8_t> image;
    long n = 0;
    try {
        n = LoadIntelHexText(input, QStringLiteral("fuzz.hex"), base, image, cap);
    } catch (const KivError& e) {
        // Just a BadData error with this prefix counts as a refusal; other exception types are not
        // caught here and end the run.
        if (e.number() != KivErr::BadData || !e.description().startsWith(QLatin1String("Load HEX code failed\r\n")))
            die("unexpected error");
        if (!image.empty())
            die("an image after an error");
        return;
    }
    // An accepted file must yield at least one byte, so an empty image without an error also
    // aborts.
    if (n <= 0 || std::size_t(n) != image.size() || image.size() > cap)
        die("image size");
    std::vector<std::uint8_t> again;
    // Outside the try block on purpose of the check: a refusal of the rewritten text escapes and
    // ends the run too.
    LoadIntelHexText(writeHex(base, image), QStringLiteral("again.hex"), base, again, cap);
    if (again != image)
        die("the image written back reads differently");
    if (send) {
        Loader loader;
        Flash::Updater(loader).SendFirmware(image);
        if (loader.flashed != image)
            die("the blocks sent differ from the image");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // QCoreApplication keeps references to argc and argv, so these are static and live as long as
    // app.
    static int argc = 1;
    static char name[] = "fuzz_intelhex";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are wrapped without a copy and belong to libFuzzer, so input must not be used
    // after this call returns.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    check(input, Flash::kLoaderBase, Flash::kLoaderMaxBytes, false);
    check(input, Flash::kFirmwareBase, Flash::kImageMaxBytes, true);
    check(input, 0, 4096, false);
    return 0;
}

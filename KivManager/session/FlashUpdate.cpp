/*
 * Replaces a controller's firmware over the session link. Run reads and prepares both Intel HEX
 * images before it sends anything, then sends the loader, starts it, passes it the firmware block
 * by block and resets the controller. Bytes travel as decimal lists cut to size by NextChunk, and
 * a sum queried back confirms the loader and each block before the next step. Any failure leaves
 * as a KivError; status, progress, event handling and delay go through optional hooks of the
 * owner.
 */
#include "FlashUpdate.h"

#include "ExchangeWait.h"

#include <QCoreApplication>
#include <QEvent>

#include "AppInfo.h"
#include "AppSettings.h"
#include "IntelHex.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "SessionParts.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Flash {

namespace {

const QString kSource = QStringLiteral("mnuTextFlash");

[[noreturn]] void fail(const QString& text)
{
    throw KivError(KivErr::BadData, kSource, text);
}

// The reply as a whole number; nothing for any other text.
std::optional<double> replyNumber(const QString& reply)
{
    return KivText::parseInvariant(QStringView(reply).trimmed());
}

} // namespace

QString Block::label() const
{
    return QStringLiteral("B%1F%2").arg(bank).arg(sector);
}

const std::array<Block, 11>& Blocks()
{
    static const std::array<Block, 11> blocks = [] {
        std::array<Block, 11> b{};
        for (int i = 0; i < 11; ++i) {
            // The first eight blocks are bank 0, sectors 0 to 7; the last three are bank 1,
            // sectors 0 to 2. Position 9 gives sector 9 - 8 = 1, label "B1F1".
            b[i].bank = i > 7 ? 1 : 0;
            b[i].sector = i - 8 * b[i].bank;
            // Sizes follow the position over both banks: four of 8192, one of 32768, six of 65536,
            // 458752 bytes together. SendFirmware relies on this order, since it lays the blocks
            // end to end over the image.
            b[i].size = i < 4 ? 8192 : i == 4 ? 32768 : 65536;
        }
        return b;
    }();
    return blocks;
}

Chunk NextChunk(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    Chunk c;
    c.first = from;
    std::size_t i = from;
    while (i < to && i < bytes.size()) {
        if (i > from)
            c.list += QLatin1Char(',');
        c.list += QString::number(bytes[i]);
        ++i;
        // The length is tested after a number is added, so a list can pass kListChars by up to
        // four characters, a comma and three digits. In return a chunk holds at least one byte
        // whenever any is left, which keeps the callers' loops moving.
        if (c.list.size() > kListChars)
            break;
    }
    c.end = i;
    return c;
}

std::uint64_t BlockSum(const std::vector<std::uint8_t>& image, std::size_t start, std::size_t size)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t at = start + i;
        // Places past the end of the image count as 255, the value of erased flash, so the sum
        // covers the whole block although only the existing bytes are sent. Two missing bytes add
        // 510.
        sum += at < image.size() ? image[at] : 255u;
    }
    return sum;
}

void PatchIdentity(std::vector<std::uint8_t>& image, const QString& text)
{
    // The whole identity field must lie inside the image, because the loop below writes all its
    // bytes.
    if (image.size() < kIdentityIndex + kIdentityBytes)
        fail(QStringLiteral("The firmware image ends before its identity at &H1000"));
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() > qsizetype(kIdentityBytes))
        fail(QStringLiteral("The identity text is longer than 16 characters"));
    // A shorter text is filled up with zeros, so nothing of the old identity remains: "ABC123"
    // sets six bytes and clears the rest of the field.
    for (std::size_t i = 0; i < kIdentityBytes; ++i)
        image[kIdentityIndex + i] = i < std::size_t(bytes.size()) ? std::uint8_t(bytes[qsizetype(i)]) : 0;
}

Settings Settings::load()
{
    const QString section = SettingsSection();
    Settings s;
    s.loaderFile = GetSetting(section, QStringLiteral("Flash Loader File"),
                              QDir(AppInfo::programFolder()).filePath(QStringLiteral("Flash Loader/loader.hex")));
    s.firmwareFolder = GetSetting(section, QStringLiteral("Flash Firmware Path"),
                                  QDir(AppInfo::programFolder()).filePath(QStringLiteral("Firmware")));
    // Only "1", apart from blanks around it, turns the patch on; a missing key leaves it off.
    s.patchIdentity = GetSetting(section, QStringLiteral("Flash Identity Patch"), QStringLiteral("0")).trimmed()
                      == QLatin1String("1");
    s.identityText = GetSetting(section, QStringLiteral("Flash Identity Text"), QStringLiteral("ABC123"));
    return s;
}

Updater::Updater(SessionLink& link, Hooks hooks) : mLink(link), mHooks(std::move(hooks)) {}

void Updater::status(const QString& text)
{
    if (mHooks.status)
        mHooks.status(text);
}

void Updater::progress(int percent)
{
    if (mHooks.progress)
        mHooks.progress(percent);
}

void Updater::pump()
{
    if (mHooks.pump)
        mHooks.pump();
}

// The steps depend on their order: a file that is missing, too large or unreadable has to fail
// while the controller is still untouched, and the firmware commands need the running loader.
void Updater::Run(const QString& loaderFile, const QString& firmwareFile, const Settings& settings)
{
    status(QStringLiteral("Reading loader..."));
    std::vector<std::uint8_t> loader;
    LoadIntelHex(loaderFile, kLoaderBase, loader, kLoaderMaxBytes, QStringLiteral("Loader exceeds 16KB"));

    status(QStringLiteral("Reading %1...").arg(QFileInfo(firmwareFile).fileName()));
    progress(0);
    std::vector<std::uint8_t> image;
    LoadIntelHex(firmwareFile, kFirmwareBase, image, kImageMaxBytes,
                 QStringLiteral("Firmware exceeds the %1 bytes of the flash").arg(kImageMaxBytes));
    // The patch comes before sending, so the block sums are taken over the patched bytes.
    if (settings.patchIdentity)
        PatchIdentity(image, settings.identityText);

    SendLoader(loader);
    StartLoader();
    SendFirmware(image);
    Restart();
}

void Updater::SendLoader(const std::vector<std::uint8_t>& loader)
{
    if (loader.size() > kLoaderMaxBytes)
        fail(QStringLiteral("Loader exceeds 16KB"));
    status(QStringLiteral("Sending loader..."));
    const std::size_t size = loader.size();
    std::uint64_t sum = 0;
    std::size_t at = 0;
    while (at < size) {
        const Chunk c = NextChunk(loader, at, size);
        mLink.Wr(QStringLiteral(":SYST:FLASH:LOADER %1,%2").arg(c.first).arg(c.list));
        for (std::size_t i = c.first; i < c.end; ++i)
            sum += loader[i];
        // The last byte sent sets the percentage, which therefore stays below 100 until the loop
        // is done.
        progress(int((c.end - 1) * 100 / size));
        pump();
        at = c.end;
    }
    progress(100);
    expectSum(QStringLiteral(":SYST:FLASH:LOADER?"), sum, QStringLiteral("Loader"));
}

void Updater::expectSum(const QString& query, std::uint64_t sum, const QString& what)
{
    mLink.Wr(query);
    const QString reply = mLink.Rd();
    const std::optional<double> v = replyNumber(reply);
    // The reply is compared as a number, so blanks around it do not matter. The sum of a full
    // 65536 byte block is at most 16711680, which a double holds exactly.
    if (!v || *v != double(sum))
        fail(QStringLiteral("%1 checksum invalid (%2,%3)").arg(what, reply).arg(sum));
}

void Updater::StartLoader()
{
    status(QStringLiteral("Run and query loader..."));
    progress(0);
    mLink.WrRaw(QStringLiteral(":SYST:FLASH:RUN"));
    // The pause gives the loader time to start before the first query; without the hook the query
    // follows at once.
    if (mHooks.delay)
        mHooks.delay(1.0);
    mLink.Wr(QStringLiteral("*IDN?"));
    // Only this exact answer shows that the loader is running, and no block is sent without it.
    if (mLink.Rd() != QLatin1String("Flasher"))
        fail(QStringLiteral("Unable to run/query Loader"));
    mLink.Wr(QStringLiteral(":SYST:VERS?"));
    // The reply is not used, but it has to be read or the next Rd would take it for its own
    // answer.
    mLink.Rd();
    mLink.Wr(QStringLiteral(":SYST:FLASH:INFO?"));
    mLink.Rd();
}

// Sends, verifies, erases and writes one block at a time, while written and touched record how far
// the flash has changed. An image of 40000 bytes fills the first four blocks (32768), puts 7232
// bytes in the fifth and leaves the others alone.
void Updater::SendFirmware(const std::vector<std::uint8_t>& image)
{
    const std::size_t n = image.size();
    if (n > kImageMaxBytes)
        fail(QStringLiteral("Firmware exceeds the %1 bytes of the flash").arg(kImageMaxBytes));
    std::size_t start = 0;
    QStringList written;  // blocks the loader has written
    QString touched;      // the block being erased or written
    try {
        for (const Block& block : Blocks()) {
            if (start >= n)
                break;
            const QString label = block.label();
            const std::size_t end = std::min(start + block.size, n);
            status(QStringLiteral("Sending block %1...").arg(label));
            mLink.Wr(QStringLiteral(":SYST:FLASH:BLOCK ") + label);
            mLink.Wr(QStringLiteral(":SYST:FLASH:BLOCK?"));
            mLink.Rd();
            std::size_t at = start;
            while (at < end) {
                const Chunk c = NextChunk(image, at, end);
                // The offset sent counts from the start of the block, while the progress counts
                // over the whole image.
                mLink.Wr(QStringLiteral(":SYST:FLASH:DATA %1,%2").arg(c.first - start).arg(c.list));
                progress(int((c.end - 1) * 100 / n));
                pump();
                at = c.end;
            }
            // The sum is checked before the erase, so a faulty transfer ends here with this
            // block's old contents still in place.
            expectSum(QStringLiteral(":SYST:FLASH:CHECKSUM?"), BlockSum(image, start, block.size), label);
            // The block is noted before the erase command, because a failure during that command
            // can already have cost its contents.
            touched = label;
            status(QStringLiteral("Erasing block %1...").arg(label));
            mLink.Wr(QStringLiteral(":SYST:FLASH:ERASE"));
            status(QStringLiteral("Writing block %1...").arg(label));
            mLink.Wr(QStringLiteral(":SYST:FLASH:WRITE"));
            written << label;
            touched.clear();
            // For a full block this is the start of the next one; for the last, shorter one it
            // equals n and ends the loop.
            start = end;
        }
    } catch (const KivError& e) {
        if (written.isEmpty() && touched.isEmpty())
            throw;  // the flash is as it was
        // The flash holds part of the new image: the user must know that the
        // controller cannot go back to its old firmware.
        QStringList parts;
        if (!written.isEmpty())
            parts << QStringLiteral("written: ") + written.join(QStringLiteral(", "));
        if (!touched.isEmpty())
            parts << QStringLiteral("erased or incomplete: ") + touched;
        // Number and source of the first error are kept, so callers can still tell its kind; only
        // the description grows.
        throw KivError(e.number(), e.source(),
                       e.description() + QStringLiteral("\r\n\r\nThe controller's flash is only partly written (") +
                           parts.join(QStringLiteral("; ")) +
                           QStringLiteral("). It stays in its flash loader: run the update again before the "
                                          "controller is restarted."));
    }
}

void Updater::Restart()
{
    mLink.WrRaw(QStringLiteral("*RST"));
}

// A filter on the application object sees the events before their receivers do, so input is held
// back for as long as this object lives. The application must exist before it is created.
UserInputBlock::UserInputBlock() { QCoreApplication::instance()->installEventFilter(this); }

UserInputBlock::~UserInputBlock() { QCoreApplication::instance()->removeEventFilter(this); }

bool UserInputBlock::eventFilter(QObject*, QEvent* e)
{
    // Only a close request from the window system is swallowed; a close() called by the program
    // still goes through.
    if (e->type() == QEvent::Close)
        return e->spontaneous();  // the close box of any window
    return isUserInputEvent(e);
}

} // namespace Flash

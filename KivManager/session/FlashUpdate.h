#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class SessionLink;

// Firmware update of a controller's C167 microcontroller through its flash
// loader: a small program that is downloaded into the controller's RAM,
// started, and then takes the firmware image block by block. Each block is
// confirmed by its byte sum before the loader erases and writes it.

namespace Flash {

constexpr std::uint32_t kLoaderBase = 0x90000;
constexpr std::uint32_t kFirmwareBase = 0x10000;
constexpr std::size_t kLoaderMaxBytes = 16384;
// The eleven flash blocks together.
constexpr std::size_t kImageMaxBytes = 458752;
// The identity field of a firmware image.
constexpr std::size_t kIdentityIndex = 0x1000;
constexpr std::size_t kIdentityBytes = 16;
// A data list ends once it is longer than this.
constexpr int kListChars = 1000;

// One flash block: blocks 0 to 7 are sectors 0 to 7 of bank 0, blocks 8 to
// 10 sectors 0 to 2 of bank 1.
struct Block {
    int bank = 0;
    int sector = 0;
    std::size_t size = 0;
    // "B" bank "F" sector, e.g. "B0F0", "B1F2".
    QString label() const;
};
// The blocks in the order they are written; they cover the image from index 0 on.
const std::array<Block, 11>& Blocks();

// A run of bytes as decimal numbers joined by ",".
struct Chunk {
    std::size_t first = 0;  // index of the first byte
    std::size_t end = 0;    // one past the last byte
    QString list;
};
// The chunk that starts at `from`: bytes are added until the list is longer
// than kListChars characters or `to` is reached (from < to).
Chunk NextChunk(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to);

// The sum of image[start, start + size) where the image has bytes, plus 255 for
// each byte of the block beyond the image's end (erased flash reads 255).
std::uint64_t BlockSum(const std::vector<std::uint8_t>& image, std::size_t start, std::size_t size);

// Writes text (single-byte codes, then zeros) into the 16 identity bytes at
// index 0x1000. Fails with -123 when the image ends before that field or the
// text is longer than 16 characters.
void PatchIdentity(std::vector<std::uint8_t>& image, const QString& text);

// Where the files are and what is done to an image; stored in this copy's
// settings section.
struct Settings {
    // "Flash Loader File": default "Flash Loader/loader.hex" in the program folder.
    QString loaderFile;
    // "Flash Firmware Path": where the firmware file dialog starts; default
    // the program folder's "Firmware".
    QString firmwareFolder;
    // "Flash Identity Patch" ("1" on, default "0") and "Flash Identity Text"
    // (default "ABC123"): the text written into the identity field of every
    // image. Off unless someone turns it on, so an image is flashed as built.
    bool patchIdentity = false;
    QString identityText;

    static Settings load();
};

// The update over one controller session. Every exchange goes through the
// session (Wr with its status check, Rd, WrRaw); the hooks show progress.
// Failures are thrown as KivError (-123 for the update's own checks).
class Updater {
public:
    struct Hooks {
        std::function<void(const QString&)> status;
        std::function<void(int)> progress;
        // Lets the window system work between chunks.
        std::function<void()> pump;
        // Waits that many seconds (pumping); the loader needs one second to start.
        std::function<void(double)> delay;
    };

    explicit Updater(SessionLink& link, Hooks hooks = {});

    // Reads both files first, so a bad file stops the update before anything
    // reaches the controller; then sends the loader, starts it and sends the
    // image. firmwareTitle names the file in the status messages.
    void Run(const QString& loaderFile, const QString& firmwareFile, const Settings& settings);

    // The steps, for callers that have the images already.
    // Sends the loader to RAM and checks its sum.
    void SendLoader(const std::vector<std::uint8_t>& loader);
    // Starts the loader and checks that it answers as the flasher.
    void StartLoader();
    // Sends, checks, erases and writes the blocks that the image reaches. A
    // failure once the flash was touched names the blocks written and the
    // block left erased or incomplete.
    void SendFirmware(const std::vector<std::uint8_t>& image);
    // Restarts the controller on its new firmware.
    void Restart();

private:
    void status(const QString& text);
    void progress(int percent);
    void pump();
    void expectSum(const QString& query, std::uint64_t sum, const QString& what);

    SessionLink& mLink;
    Hooks mHooks;
};

// While a firmware update runs, the user's clicks and keys reach no window of
// the program: nothing may talk to the controller between the loader's
// commands (a front-panel key, a status panel, another window borrowing the
// session), and no control may change what it shows meanwhile. Paint, timer
// and other events go on.
class UserInputBlock : public QObject {
public:
    UserInputBlock();
    ~UserInputBlock() override;
    UserInputBlock(const UserInputBlock&) = delete;
    UserInputBlock& operator=(const UserInputBlock&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* e) override;
};

} // namespace Flash

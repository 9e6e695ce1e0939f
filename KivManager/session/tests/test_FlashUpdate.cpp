/*
 * Drives the flash updater against a fake loader that logs the commands and holds the bytes it
 * receives, so no controller is needed. The updater sends a loader program to RAM and checks its
 * sum, runs it, sends the image block by block and then restarts the controller. Some tests call
 * these steps singly in that order, others use Run, which first reads both HEX files. A failed
 * check ends the sequence with a KivError, and the tests compare its text with what had reached
 * flash by then.
 */
#include "FlashTestSupport.h"
#include "FlashUpdate.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ProgramValues.h"

#include <QDir>
#include <numeric>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The hooks capture this, so a Recorder has to stay in place and outlive the updater that holds
// them.
struct Recorder {
    QStringList status;
    std::vector<int> progress;
    int delays = 0;
    Flash::Updater::Hooks hooks()
    {
        Flash::Updater::Hooks h;
        h.status = [this](const QString& s) { status << s; };
        h.progress = [this](int p) { progress.push_back(p); };
        // The comparison adds 1 for a wait of exactly 1.0 second and 0 for a wait of another
        // length.
        h.delay = [this](double s) { delays += s == 1.0; };
        return h;
    }
};

// Adds the half-open range from..to. The std::int64_t start value sets the type of the running
// total. The caller keeps to within v.size(), as nothing is filled in here the way BlockSum does.
std::int64_t sumOf(const Bytes& v, std::size_t from, std::size_t to)
{
    return std::accumulate(v.begin() + long(from), v.begin() + long(to), std::int64_t(0));
}

} // namespace

TEST(Flash, BlocksAndDataLists)
{
    const auto& blocks = Flash::Blocks();
    QStringList labels;
    std::size_t total = 0;
    for (const auto& b : blocks) {
        labels << b.label();
        total += b.size;
    }
    EXPECT_EQ(labels.join(' '), "B0F0 B0F1 B0F2 B0F3 B0F4 B0F5 B0F6 B0F7 B1F0 B1F1 B1F2");
    // The index follows the label order joined above, so these three are B0F3, B0F4 and B0F5.
    EXPECT_EQ(blocks[3].size, 8192u);
    EXPECT_EQ(blocks[4].size, 32768u);
    EXPECT_EQ(blocks[5].size, 65536u);
    EXPECT_EQ(total, Flash::kImageMaxBytes);

    // A list ends with the byte that takes it past 1000 characters.
    const Bytes b(600, 200);  // "200," is four characters
    const Flash::Chunk c = Flash::NextChunk(b, 0, b.size());
    EXPECT_EQ(c.end, 251u);  // 251 numbers: 251*3 + 250 = 1003
    EXPECT_EQ(c.list.size(), 1003);
    EXPECT_TRUE(c.list.startsWith("200,200,"));
    // From 502 only 98 bytes are left, 98*3 + 97 = 391 characters, so the end of the data closes
    // this list before its length does.
    const Flash::Chunk last = Flash::NextChunk(b, 502, b.size());
    EXPECT_EQ(last.first, 502u);
    EXPECT_EQ(last.end, 600u);
    EXPECT_EQ(Flash::NextChunk(Bytes{0, 7, 255}, 1, 3).list, "7,255");

    // Erased flash reads 255: missing bytes count 255 in a block's sum.
    EXPECT_EQ(Flash::BlockSum(Bytes{1, 2, 3}, 1, 4), 2 + 3 + 255 + 255);
}

TEST(Flash, SendsLoaderThenTheBlocksTheImageReaches)
{
    FakeFlashLoader ctl;
    Recorder rec;
    const Bytes loader = HexText::pattern(3000, 3);
    const Bytes image = HexText::pattern(10000, 11);
    Flash::Updater u(ctl, rec.hooks());
    u.SendLoader(loader);
    u.StartLoader();
    u.SendFirmware(image);
    u.Restart();

    EXPECT_EQ(ctl.ram, loader);
    // One wait of a second in the whole sequence from loader to restart.
    EXPECT_EQ(rec.delays, 1);
    // Two blocks: B0F0 with 8192 bytes and B0F1 with the remaining 1808; the
    // loader's own sum of B0F1 (with 255 for the 6384 missing bytes) matched.
    ASSERT_EQ(ctl.flash.keys(), (QStringList{"B0F0", "B0F1"}));
    EXPECT_EQ(ctl.flash["B0F0"], Bytes(image.begin(), image.begin() + 8192));
    EXPECT_EQ(ctl.flash["B0F1"], Bytes(image.begin() + 8192, image.end()));
    EXPECT_EQ(ctl.erased, (QStringList{"B0F0", "B0F1"}));
    // The block covers 8192 up to 16384 but the image ends at 10000, so sumOf takes the real bytes
    // and the 6384 others are added by hand.
    EXPECT_EQ(Flash::BlockSum(image, 8192, 8192), std::uint64_t(sumOf(image, 8192, 10000) + 255 * 6384));

    // Order: the sequence of the loader protocol, commands with the status
    // check and RUN and *RST as they are.
    QStringList order;
    // The second filter keeps its trailing space so that it drops the loader data but leaves the
    // query :SYST:FLASH:LOADER? in the list.
    for (const QString& l : ctl.log)
        if (!l.contains(":SYST:FLASH:DATA") && !l.contains(":SYST:FLASH:LOADER "))
            order << l;
    EXPECT_EQ(order, (QStringList{"Wr :SYST:FLASH:LOADER?", "Raw :SYST:FLASH:RUN", "Wr *IDN?", "Wr :SYST:VERS?",
                                  "Wr :SYST:FLASH:INFO?", "Wr :SYST:FLASH:BLOCK B0F0", "Wr :SYST:FLASH:BLOCK?",
                                  "Wr :SYST:FLASH:CHECKSUM?", "Wr :SYST:FLASH:ERASE", "Wr :SYST:FLASH:WRITE",
                                  "Wr :SYST:FLASH:BLOCK B0F1", "Wr :SYST:FLASH:BLOCK?", "Wr :SYST:FLASH:CHECKSUM?",
                                  "Wr :SYST:FLASH:ERASE", "Wr :SYST:FLASH:WRITE", "Raw *RST"}));
    // Data offsets restart at 0 in each block; every list but the last of a
    // run is just past 1000 characters.
    const qsizetype b1 = ctl.written.indexOf(":SYST:FLASH:BLOCK B0F1");
    // indexOf gives -1 for a missing command, and b1 + 2 would then look at an unrelated entry.
    // With the command found, b1 + 1 is the query :SYST:FLASH:BLOCK? and b1 + 2 the first data
    // list of the block.
    ASSERT_GT(b1, 0);
    EXPECT_TRUE(ctl.written[b1 + 2].startsWith(QString(":SYST:FLASH:DATA 0,%1,%2,").arg(image[8192]).arg(image[8193])))
        << ctl.written[b1 + 2].left(40).toStdString();
    for (int n : ctl.listLengths)
        EXPECT_LE(n, 1004);  // 1000 characters, "," and a three-digit number
    // A list of 1000 characters or fewer arises only where the data run out: once for the loader,
    // once for B0F0 and once for B0F1.
    EXPECT_EQ(std::count_if(ctl.listLengths.begin(), ctl.listLengths.end(), [](int n) { return n <= 1000; }), 3)
        << "only the last list of the loader and of each block is short";

    EXPECT_EQ(rec.status, (QStringList{"Sending loader...", "Run and query loader...", "Sending block B0F0...",
                                       "Erasing block B0F0...", "Writing block B0F0...", "Sending block B0F1...",
                                       "Erasing block B0F1...", "Writing block B0F1..."}));
    // The loader ends at 100, and the start of the loader sets 0.
    const auto full = std::find(rec.progress.begin(), rec.progress.end(), 100);
    // Both checks below rest on a found 100; without it full would be the end iterator and must
    // not be dereferenced.
    ASSERT_NE(full, rec.progress.end());
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), full));
    EXPECT_EQ(*(full + 1), 0);
    EXPECT_EQ(rec.progress.back(), 99);  // the last byte of the image: 9999 * 100 / 10000
}

// Each case sets one fault on a fresh fake, runs the full sequence and expects it to end in a
// KivError. The table covers failures before flash is touched as well as after, since the error
// text has to tell the two apart.
TEST(Flash, StopsAtEveryFailedCheckBeforeWritingFlash)
{
    const Bytes loader = HexText::pattern(500);
    // More than the 8192 bytes of B0F0, so the cases that fail in B0F1 get that far.
    const Bytes image = HexText::pattern(20000);
    struct Case {
        const char* name;
        std::function<void(FakeFlashLoader&)> fault;
        const char* text;
        QStringList written;  // blocks written before the failure
        const char* partly;   // what the text says of a flash that was touched
    } cases[] = {
        {"wrong loader sum", [](FakeFlashLoader& c) { c.loaderSumError = 1; }, "Loader checksum invalid (", {}, ""},
        {"loader does not run", [](FakeFlashLoader& c) { c.idn = "HLXC KIV-5"; }, "Unable to run/query Loader", {},
         ""},
        {"second block damaged", [](FakeFlashLoader& c) { c.blockSumError["B0F1"] = -3; },
         "B0F1 checksum invalid (", {"B0F0"}, "partly written (written: B0F0). It stays in its flash loader"},
        {"a refused command", [](FakeFlashLoader& c) { c.failOn << ":SYST:FLASH:ERASE"; }, "Unable to get status",
         {}, "partly written (erased or incomplete: B0F0)"},
        {"second write refused",
         [](FakeFlashLoader& c) {
             // The count is captured by value and the lambda is mutable, so it lives on in the
             // stored hook after this function returns. The first write, B0F0, passes; the second
             // adds the command to failOn, which needs the fake to call onWrite before it looks
             // there.
             int writes = 0;
             c.onWrite = [&c, writes](const QString& cmd) mutable {
                 if (cmd == ":SYST:FLASH:WRITE" && ++writes == 2)
                     c.failOn << cmd;
             };
         },
         "Unable to get status", {"B0F0"}, "(written: B0F0; erased or incomplete: B0F1)"},
    };
    for (const Case& c : cases) {
        FakeFlashLoader ctl;
        c.fault(ctl);
        Flash::Updater u(ctl);
        // No hooks are given here, so the steps also have to run with none set.
        try {
            u.SendLoader(loader);
            u.StartLoader();
            u.SendFirmware(image);
            u.Restart();
            ADD_FAILURE() << c.name;
        } catch (const KivError& e) {
            EXPECT_TRUE(e.description().startsWith(c.text)) << c.name << ": " << e.description().toStdString();
            // An empty partly stands for a flash that was not touched, and then the text must not
            // speak of a partial write. A refused erase already counts as touched: no block is
            // written, yet B0F0 is named as erased or incomplete.
            if (*c.partly)
                EXPECT_TRUE(e.description().contains(c.partly)) << c.name << ": " << e.description().toStdString();
            else
                EXPECT_FALSE(e.description().contains("partly")) << c.name;
        }
        EXPECT_EQ(ctl.flash.keys(), c.written) << c.name;
        // Restart comes after the call that throws, so a controller with a partial image is not
        // reset.
        EXPECT_FALSE(ctl.written.contains("*RST")) << c.name;
        if (QString(c.name) == "wrong loader sum") {
            EXPECT_FALSE(ctl.running);
        }
        if (QString(c.name) == "loader does not run") {
            EXPECT_FALSE(ctl.written.contains(":SYST:FLASH:BLOCK B0F0")) << "no block after a wrong *IDN?";
        }
    }
    // The texts name the reply and the expected sum.
    FakeFlashLoader ctl;
    // The bytes 1 and 2 add up to 3 and the fake reports 5 more, which gives 8 for the reply and 3
    // for the expected sum.
    ctl.loaderSumError = 5;
    try {
        Flash::Updater(ctl).SendLoader(Bytes{1, 2});
        FAIL();
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), -123);
        EXPECT_EQ(e.description(), "Loader checksum invalid (8,3)");
    }
}

// Writes a loader of 700 bytes and a firmware of 9000 bytes as HEX files, each at its own base
// address. The settings section is deleted before each test so that defaults apply, and again
// afterwards so that values saved by one test don't reach the next.
class FlashFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteSetting(SettingsSection());
        dir = TestEnv::freshFolder("flashfiles");
        loaderPath = HexText::write(dir + "/loader.hex", HexText::image(Flash::kLoaderBase, HexText::pattern(700)));
        firmware = HexText::pattern(9000, 5);
        firmwarePath = HexText::write(dir + "/v4_40.hex", HexText::image(Flash::kFirmwareBase, firmware));
    }
    void TearDown() override { DeleteSetting(SettingsSection()); }
    QString dir, loaderPath, firmwarePath;
    Bytes firmware;
};

TEST_F(FlashFiles, SettingsDefaultBesideTheProgramAndLeaveTheImageAsBuilt)
{
    Flash::Settings s = Flash::Settings::load();
    EXPECT_EQ(s.loaderFile, QDir(AppInfo::programFolder()).filePath("Flash Loader/loader.hex"));
    EXPECT_EQ(s.firmwareFolder, QDir(AppInfo::programFolder()).filePath("Firmware"));
    EXPECT_FALSE(s.patchIdentity);

    FakeFlashLoader ctl;
    Recorder rec;
    // Run takes the two paths as arguments, so the default locations checked above need not exist.
    Flash::Updater(ctl, rec.hooks()).Run(loaderPath, firmwarePath, s);
    EXPECT_EQ(ctl.ram, HexText::pattern(700));
    EXPECT_EQ(ctl.flash["B0F0"], Bytes(firmware.begin(), firmware.begin() + 8192));
    EXPECT_EQ(ctl.written.back(), "*RST");
    EXPECT_EQ(rec.status.mid(0, 3), (QStringList{"Reading loader...", "Reading v4_40.hex...", "Sending loader..."}));

    // Turned on, the identity text goes into the 16 bytes at &H1000.
    SaveSetting(SettingsSection(), "Flash Identity Patch", "1");
    SaveSetting(SettingsSection(), "Flash Identity Text", "XY7");
    s = Flash::Settings::load();
    FakeFlashLoader patched;
    Flash::Updater(patched, {}).Run(loaderPath, firmwarePath, s);
    Bytes expected(firmware.begin(), firmware.begin() + 8192);
    // The whole field from 4096 up to 4112 is cleared first: the three characters of XY7 are
    // followed by 13 zeros, not by bytes left from the image.
    std::fill(expected.begin() + 4096, expected.begin() + 4112, 0);
    expected[4096] = 'X';
    expected[4097] = 'Y';
    expected[4098] = '7';
    EXPECT_EQ(patched.flash["B0F0"], expected);
}

TEST_F(FlashFiles, ABadFileStopsTheUpdateBeforeTheControllerHearsOfIt)
{
    // The identity field takes up 4096 to 4111, so an image of 4100 bytes ends inside it.
    const QString shortImage = HexText::write(dir + "/short.hex", HexText::image(Flash::kFirmwareBase, HexText::pattern(4100)));
    // In Intel HEX the two digits after the colon are the record's byte count. This raises 16 to
    // 17 while the record still carries 16 bytes, so it no longer agrees with itself.
    const QString damaged = HexText::write(dir + "/bad.hex", HexText::image(Flash::kFirmwareBase, firmware).replace(":10", ":11"));
    Flash::Settings patch;
    patch.patchIdentity = true;
    patch.identityText = "ABC123";
    struct Case {
        QString loader, firmware;
        Flash::Settings settings;
        const char* text;
    } cases[] = {
        {dir + "/none.hex", firmwarePath, {}, "Load HEX code failed"},
        {loaderPath, damaged, {}, "Load HEX code failed"},
        {loaderPath, shortImage, patch, "ends before its identity"},
        {firmwarePath, firmwarePath, {}, "No data in file"},  // nothing at the loader's base
    };
    for (const Case& c : cases) {
        FakeFlashLoader ctl;
        try {
            Flash::Updater(ctl, {}).Run(c.loader, c.firmware, c.settings);
            ADD_FAILURE() << c.text;
        } catch (const KivError& e) {
            EXPECT_TRUE(e.description().contains(c.text)) << e.description().toStdString();
        }
        // Both files are read and checked before the first command, so a bad firmware file is
        // found while the controller still runs undisturbed.
        EXPECT_TRUE(ctl.written.isEmpty()) << c.text;
    }
    // 17 characters, one more than the field holds: the text is refused, not cut.
    EXPECT_THROW(Flash::PatchIdentity(firmware, "12345678901234567"), KivError);
}

/*
 * Feeds Intel HEX text to the loader and checks the bytes it puts in the image, where index 0
 * stands for the base address passed in. Most cases run on text in memory through two helpers:
 * load returns the image of a text that must parse, failure returns the error of one that must
 * not. The last test goes through a file on disk, so opening and naming the file are covered too.
 * Each call gets its own base and size limit, which lets the same checks serve firmware and loader
 * images.
 */
#include "FlashTestSupport.h"
#include "FlashUpdate.h"
#include "IntelHex.h"

#include <QDir>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An error thrown by the loader is not caught here, so a text that should parse but does not fails
// the calling test.
Bytes load(const QByteArray& text, std::uint32_t base, std::size_t cap = Flash::kImageMaxBytes)
{
    Bytes image;
    LoadIntelHexText(text, "fw.hex", base, image, cap);
    return image;
}

// The error a text gives.
KivError failure(const QByteArray& text, std::uint32_t base = Flash::kFirmwareBase,
                 std::size_t cap = Flash::kImageMaxBytes, const QString& tooLong = QString())
{
    // Starts with two stale bytes, so the check in the handler proves that a failed load empties
    // the image rather than leaving old data in it.
    Bytes image{9, 9};
    try {
        LoadIntelHexText(text, "fw.hex", base, image, cap, tooLong);
    } catch (const KivError& e) {
        EXPECT_TRUE(image.empty());
        return e;
    }
    // Reached only when nothing was thrown. The failure is recorded without ending the test, and
    // the blank error returned lets the caller's own checks go on.
    ADD_FAILURE() << "no error for " << text.toStdString();
    return KivError(0, {}, {});
}

} // namespace

TEST(IntelHex, ReadsDataAtAndAboveTheBase)
{
    // Upper address word 1, then four bytes at 0: linear address 65536.
    EXPECT_EQ(load(":020000040001F9\n:0400000001020304F2\n:00000001FF\n", Flash::kFirmwareBase),
              (Bytes{1, 2, 3, 4}));
    // Image index is linear address minus base. In the segment case 0x1000 x 16 = 0x10000, so data
    // at offset 2 lands at 0x10002, index 2, behind two zeros. In the case across the base, bytes
    // 1 and 2 fall on 0xFFFE and 0xFFFF and are dropped, while 3 and 4 start at 0x10000. The cases
    // also mix CR LF, LF and a lone CR as line ends, and several have no end record.
    struct Case {
        const char* name;
        QByteArray text;
        std::uint32_t base;
        Bytes image;
    } cases[] = {
        {"segment base x16", HexText::record(2, 0, {0x10, 0x00}) + "\r\n" + HexText::record(0, 2, {7, 8}),
         0x10000, {0, 0, 7, 8}},
        {"records below the base are skipped, gaps stay 0",
         HexText::record(0, 0xFFF0, {5}) + "\n" + HexText::record(4, 0, {0, 1}) + "\n" +
             HexText::record(0, 3, {1}) + "\n" + HexText::record(0, 0, {2}),
         0x10000, {2, 0, 0, 1}},
        {"a record across the base keeps its upper part",
         HexText::record(0, 0xFFFE, {1, 2, 3, 4}), 0x10000, {3, 4}},
        {"reading stops at the end record",
         HexText::record(0, 0, {1}) + "\n:00000001FF\n" + "garbage", 0, {1}},
        {"start address records are ignored",
         HexText::record(5, 0, {0, 0, 1, 0}) + "\r" + HexText::record(0, 1, {6}), 0, {0, 6}},
        {"lower-case digits", ":0100000041be", 0, {0x41}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.text, c.base), c.image) << c.name;
}

TEST(IntelHex, RefusesMalformedLinesWithTheirNumberAndText)
{
    // Its data lies at address 0, below the default base, so the cases built on it show that a
    // record's form is checked even when its bytes would be skipped. Its sum is 04+01+02+03+04 =
    // 0x0E, which makes the checksum F2.
    const QByteArray good = HexText::record(0, 0, {1, 2, 3, 4});
    struct Case {
        const char* name;
        QByteArray text;
        const char* reason;
        const char* line;
    } cases[] = {
        {"no colon", "0400000001020304F2", "Invalid HEX Format", "Line 1=0400000001020304F2"},
        {"too short", ":0400", "Invalid HEX Format", "Line 1=:0400"},
        {"blank line", good + "\n\n" + good, "Invalid HEX Format", "Line 2="},
        {"bad checksum", ":020000040001F9\n:0400000001020304F3", "Checksum error", "Line 2=:0400000001020304F3"},
        {"not hex", ":04000000010203G4F2", "not a hexadecimal digit", "Line 1=:04000000010203G4F2"},
        {"odd length", good + "0", "Invalid HEX Format", "Line 1="},
        // Count 4 but three data bytes, with a checksum that fits the bytes given.
        {"count and length differ", ":04000000010203F6", "record length", "Line 1=:04000000010203F6"},
        {"address record of one byte", HexText::record(4, 0, {1}), "two bytes", "Line 1=:"},
        {"trailing blank", good + " ", "Invalid HEX Format", "Line 1="},
    };
    for (const Case& c : cases) {
        const KivError e = failure(c.text);
        EXPECT_EQ(e.number(), -123) << c.name;
        EXPECT_EQ(e.source(), "LoadIntelHex") << c.name;
        EXPECT_TRUE(e.description().startsWith("Load HEX code failed\r\n")) << c.name;
        EXPECT_TRUE(e.description().contains(QString("\r\nfw.hex\r\n"))) << c.name;
        EXPECT_TRUE(e.description().contains(c.reason)) << c.name << ": " << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(c.line)) << c.name << ": " << e.description().toStdString();
    }
}

TEST(IntelHex, RefusesAnEmptyImageAndAddressesPastItsLimit)
{
    EXPECT_TRUE(failure(":00000001FF").description().contains("No data in file"));
    EXPECT_TRUE(failure("").description().contains("No data in file"));
    // Nothing at or above the base.
    EXPECT_TRUE(failure(HexText::record(0, 0x100, {1})).description().contains("No data in file"));
    // A high address asks for no memory: it is refused.
    const KivError far = failure(HexText::record(4, 0, {0xFF, 0xFF}) + "\n" + HexText::record(0, 0xFFF0, {1}));
    EXPECT_TRUE(far.description().contains("458752")) << far.description().toStdString();
    EXPECT_TRUE(far.description().contains("Line 2=")) << far.description().toStdString();

    // The loader holds at most 16384 bytes: exactly that is read, one more is refused.
    const Bytes full = HexText::pattern(16384);
    Bytes image;
    EXPECT_EQ(LoadIntelHexText(HexText::image(Flash::kLoaderBase, full), "l.hex", Flash::kLoaderBase, image,
                               Flash::kLoaderMaxBytes),
              16384);
    EXPECT_EQ(image, full);
    // Without a text of its own the limit error gives the number of bytes, as above; here the
    // caller's wording must appear instead.
    const KivError over = failure(HexText::image(Flash::kLoaderBase, HexText::pattern(16385)), Flash::kLoaderBase,
                                  Flash::kLoaderMaxBytes, "Loader exceeds 16KB");
    EXPECT_TRUE(over.description().contains("Loader exceeds 16KB"));
}

TEST(IntelHex, ReadsFilesAndNamesAFileItCannotOpen)
{
    const QString dir = TestEnv::freshFolder("hexfiles");
    const Bytes bytes = HexText::pattern(1000);
    const QString path = HexText::write(dir + "/fw.hex", HexText::image(Flash::kFirmwareBase, bytes));
    Bytes image;
    EXPECT_EQ(LoadIntelHex(path, Flash::kFirmwareBase, image, Flash::kImageMaxBytes), 1000);
    EXPECT_EQ(image, bytes);

    // The image still holds the 1000 bytes of the load before. FAIL ends the test if no error is
    // thrown, so a missing file cannot pass unnoticed.
    try {
        LoadIntelHex(dir + "/missing.hex", Flash::kFirmwareBase, image, Flash::kImageMaxBytes);
        FAIL();
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), -123);
        EXPECT_TRUE(e.description().contains(dir + "/missing.hex"));
        // No line was read yet, so the error counts from 0, while errors in the text count lines
        // from 1.
        EXPECT_TRUE(e.description().contains("Line 0="));
    }
}

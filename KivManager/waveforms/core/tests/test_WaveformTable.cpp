// The library's rows and the database rows behind them: Number allocation
// and defaults of a written waveform, a write that fails leaving nothing
// behind, lenient sample reading, the fill rules of a row (unchanged CRC,
// light and full fill, shared CRC) and the preview picture.

#include "KivError.h"
#include "ProgramCrc.h"
#include "WaveformDb.h"
#include "WaveformPreview.h"
#include "WaveformTable.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <set>

namespace {
std::vector<float> constant(float v) { return std::vector<float>(1024, v); }
std::vector<float> sine(float a)
{
    std::vector<float> w(1024);
    for (int i = 0; i < 1024; ++i)
        w[size_t(i)] = std::round(a * std::sin(float(i) * 6.283185307f / 1024.0f) * 100.0f) / 100.0f;
    return w;
}
qint16 crcOf(const std::vector<float>& s) { return CalcWaveformCRC(std::span<const float>(s.data(), s.size())); }

Database infoDb()
{
    Database db = Database::createInMemory();
    WaveformDb::ensureInfoTable(db);
    return db;
}
void addInfo(Database& db, int number, const std::vector<float>& samples)
{
    Recordset rs = db.openTable(QStringLiteral("WaveformInfo"));
    rs.addNew();
    rs.setValue(QStringLiteral("Number"), number);
    rs.setValue(QStringLiteral("Title"), QStringLiteral("W%1").arg(number));
    rs.setValue(QStringLiteral("Date"), QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
    rs.setValue(QStringLiteral("CRC"), crcOf(samples));
    rs.update();
}
} // namespace

TEST(WaveformTable, AWrittenWaveformTakesTheSmallestFreeNumber)
{
    const struct {
        std::vector<int> used;
        int expected;
    } cases[] = {{{1, 2, 4}, 3}, {{2, 3}, 1}, {{}, 1}, {{4, 1, 2, 3}, 5}};
    for (const auto& c : cases) {
        Database db = infoDb();
        for (int n : c.used)
            addInfo(db, n, constant(float(n)));
        const std::vector<float> s = sine(50);
        std::optional<Recordset> rs = UpdateWaveformRecord(db, {}, s);
        ASSERT_TRUE(rs.has_value());
        EXPECT_EQ(rs->toInteger16(QStringLiteral("Number")), c.expected);
        EXPECT_EQ(rs->text(QStringLiteral("Title")), QStringLiteral("Untitled"));
        EXPECT_EQ(rs->text(QStringLiteral("Comments")), QStringLiteral(" "));
        EXPECT_EQ(WaveformDb::samples(db, c.expected), s);
        EXPECT_FALSE(rs->toBytes(QStringLiteral("Preview")).isEmpty());
    }
}

TEST(WaveformTable, AWaveformAlreadyThereGetsOnlyItsTexts)
{
    Database db = infoDb();
    const std::vector<float> s = sine(100);
    UpdateWaveformRecord(db, {QStringLiteral("Sine"), QStringLiteral("a.wfd"), QDateTime(), QStringLiteral("c")}, s);
    // An empty title changes nothing; a title changes the texts, never the
    // Number, the samples or a second record.
    UpdateWaveformRecord(db, {QString(), QStringLiteral("b.wfd"), QDateTime(), QStringLiteral("x")}, s);
    std::optional<Recordset> rs = WaveformDb::findByCrc(db, crcOf(s));
    EXPECT_EQ(rs->text(QStringLiteral("Title")), QStringLiteral("Sine"));
    EXPECT_EQ(rs->text(QStringLiteral("Source")), QStringLiteral("a.wfd"));
    UpdateWaveformRecord(db, {QStringLiteral("Sine 2"), QStringLiteral("b.wfd"), QDateTime(), QString()}, s);
    rs = WaveformDb::findByCrc(db, crcOf(s));
    EXPECT_EQ(rs->text(QStringLiteral("Title")), QStringLiteral("Sine 2"));
    EXPECT_EQ(rs->text(QStringLiteral("Comments")), QStringLiteral(" "));
    EXPECT_EQ(db.openTable(QStringLiteral("WaveformInfo")).recordCount(), 1);
    EXPECT_EQ(WaveformDb::samples(db, 1), s);
}

TEST(WaveformTable, AFailedWriteLeavesNeitherRecordNorSamples)
{
    // A WaveformInfo without its Preview field: the record cannot be stored
    // after its samples table was written.
    Database db = Database::createInMemory();
    db.createTable(QStringLiteral("WaveformInfo"), {{QStringLiteral("Number"), FieldType::Integer16},
                                                    {QStringLiteral("Title")},
                                                    {QStringLiteral("Source")},
                                                    {QStringLiteral("Date"), FieldType::Date},
                                                    {QStringLiteral("Comments")},
                                                    {QStringLiteral("CRC"), FieldType::Integer16}});
    EXPECT_FALSE(UpdateWaveformRecord(db, {}, sine(30)).has_value());
    EXPECT_FALSE(db.tableExists(QStringLiteral("Waveform1")));
    EXPECT_EQ(db.openTable(QStringLiteral("WaveformInfo")).recordCount(), 0);
}

TEST(WaveformTable, SamplesAreReadLeniently)
{
    const struct {
        int rows;           // -1: no samples table
        float lastExpected; // sample 1023
    } cases[] = {{1030, 1023.0f / 20}, {1000, 0.0f}, {-1, 0.0f}};
    for (const auto& c : cases) {
        Database db = infoDb();
        addInfo(db, 7, constant(1));
        Recordset info = db.openTable(QStringLiteral("WaveformInfo"));
        info.edit();
        info.setValue(QStringLiteral("Comments"), QStringLiteral("  padded  "));
        info.update();
        if (c.rows >= 0) {
            db.createTable(QStringLiteral("Waveform7"), {{QStringLiteral("Value"), FieldType::Single}});
            Recordset t = db.openTable(QStringLiteral("Waveform7"));
            for (int i = 0; i < c.rows; ++i) {
                t.addNew();
                t.setValue(QStringLiteral("Value"), float(i) / 20);
                t.update();
            }
        }
        info.moveFirst();
        const WaveformDb::Record r = WaveformDb::readRecord(db, info);
        ASSERT_EQ(r.samples.size(), 1024u);
        EXPECT_FLOAT_EQ(r.samples[1023], c.lastExpected) << c.rows;
        EXPECT_EQ(r.d.comments, QStringLiteral("padded"));
        EXPECT_EQ(r.number, 7);
    }
}

TEST(WaveformTable, RowsKeepTheirWaveformWhileTheCrcIsUnchanged)
{
    WaveformTable t;
    t.setSituation({1, 0, 1, 300});
    t.InitWaves(4, 1);
    WaveformValues v{QStringLiteral("Half"), QStringLiteral("s"), QDateTime(), QStringLiteral(" c "), crcOf(sine(50)),
                     QByteArray("P"), sine(50)};
    EXPECT_TRUE(t.ReadWaveInfo(2, v));
    EXPECT_EQ(t.row(2).maxVrms, QStringLiteral("102.36"));
    EXPECT_EQ(t.row(2).comments, QStringLiteral("c"));
    // Same CRC, other samples and preview given: the row keeps its own.
    WaveformValues again = v;
    again.samples = constant(0);
    again.preview = "Q";
    again.title = QStringLiteral("Renamed");
    EXPECT_FALSE(t.ReadWaveInfo(2, again));
    EXPECT_EQ(t.row(2).samples, sine(50));
    EXPECT_EQ(t.row(2).preview, QByteArray("P"));
    EXPECT_EQ(t.row(2).title, QStringLiteral("Renamed"));
    // A second row with that CRC: a title change reaches both.
    EXPECT_TRUE(t.ReadWaveInfo(3, v));
    EXPECT_EQ(t.UpdateTitlesComments(v.crc, QStringLiteral("Both"), v.source, v.date, QString()),
              (std::vector<int>{2, 3}));
    EXPECT_EQ(t.row(2).title, QStringLiteral("Both"));
    EXPECT_THROW(t.ReadWaveInfo(5, v), KivError);
}

TEST(WaveformTable, ALightFillIsFilledAgainInFullOnceBoundVisibly)
{
    WaveformTable t;
    t.InitWaves(3, 0);
    WaveformValues v{QStringLiteral("T"), QString(), QDateTime(), QStringLiteral("C"), crcOf(sine(80)), {}, sine(80)};
    EXPECT_TRUE(t.ReadWaveInfo(1, v));
    EXPECT_EQ(t.row(1).title, QStringLiteral("T"));
    t.InitWaves(3, 1);
    EXPECT_TRUE(t.row(1).crcText.isEmpty());
    EXPECT_TRUE(t.ReadWaveInfo(1, v));
    // Rebinding in a visible mode again keeps the rows.
    t.InitWaves(3, 2);
    EXPECT_FALSE(t.ReadWaveInfo(1, v));
}

TEST(WaveformTable, PreviewIsA48By32BitmapOfTheCurve)
{
    const QByteArray bytes = CreatePreview(constant(0));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "BMP");
    const QImage img = reader.read();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(48, 32));
    // A flat line at 0 %: grey across the left, square part near mid height;
    // white above it and in the right third.
    const int y = int((100.0 / 210.0) * 128) / 4;
    EXPECT_LT(qRed(img.pixel(10, y)), 255);
    EXPECT_EQ(qRed(img.pixel(10, 2)), 255);
    EXPECT_EQ(qRed(img.pixel(40, y)), 255);
}

// Each pixel of the square part is the mean of its 4 x 4 block of the curve
// drawn at four times the size (one point per sample, 8 samples a column,
// +100 % at the top of 210 units): white where no point fell, black where
// all 16 did; the label's part stays white. The BMP holds the same picture.
TEST(WaveformTable, EachPreviewPixelIsTheShareOfItsBlockTheCurveMisses)
{
    std::vector<float> steps(1024);
    for (size_t i = 0; i < steps.size(); ++i)
        steps[i] = float(int(i % 201) - 100);
    std::vector<float> beyond = sine(150);   // clipped at the top and bottom
    const std::vector<std::vector<float>> curves = {constant(0), constant(100), constant(-100), sine(100), steps,
                                                    beyond, std::vector<float>(300, 50.0f)};
    for (size_t c = 0; c < curves.size(); ++c) {
        const std::vector<float>& s = curves[c];
        // The points of each block, counted once each.
        std::set<std::pair<int, int>> points;
        for (size_t i = 0; i < s.size() && i < 1024; ++i) {
            const int x = int(i / 8);
            const int y = int((100.0 - double(s[i])) * (128 / 210.0));
            if (y >= 0 && y < 128)
                points.insert({x, y});
        }
        const QImage img = PreviewImage(std::span<const float>(s.data(), s.size()));
        ASSERT_EQ(img.size(), QSize(48, 32)) << c;
        for (int py = 0; py < 32; ++py)
            for (int px = 0; px < 48; ++px) {
                int inked = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        inked += int(points.count({px * 4 + dx, py * 4 + dy}));
                const int grey = px < 32 ? (16 - inked) * 255 / 16 : 255;
                ASSERT_EQ(img.pixel(px, py), qRgb(grey, grey, grey)) << "curve " << c << " at " << px << "," << py;
            }
        const QByteArray bytes = CreatePreview(std::span<const float>(s.data(), s.size()));
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "BMP");
        EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), img) << c;
    }
}

// A preview is read directly when it is a BMP the way CreatePreview writes
// it, and through QImageReader otherwise: either way the picture is the
// reader's. Damaged, cut short and oversized files never reach the direct
// reading; whatever the reader makes of them stands.
TEST(WaveformTable, APreviewReadsAsTheImageReaderReadsIt)
{
    const auto bmpOf = [](const QImage& img) {
        QByteArray b;
        QBuffer buffer(&b);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "BMP");
        return b;
    };
    const auto put32 = [](QByteArray b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (8 * i));
        return b;
    };
    const QByteArray written = CreatePreview(sine(100));
    // Seven pixels a row (each row padded to 24 bytes), every one its own colour.
    QImage colours(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            colours.setPixel(x, y, qRgb(x * 36, y * 60, 255 - x * y * 7));
    QImage indexed(9, 4, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(200, 10, 20)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            indexed.setPixel(x, y, (x + y) % 2);
    const struct {
        const char* what;
        QByteArray bytes;
        bool direct;   // read without the reader
        bool complete; // the reader fills every pixel: they are compared too
    } cases[] = {
        {"a flat line", CreatePreview(constant(0)), true, true},
        {"a sine", written, true, true},
        {"too few samples", CreatePreview(std::vector<float>(300, 50.0f)), true, true},
        {"padded rows of colours", bmpOf(colours), true, true},
        {"bytes after the rows", written + QByteArray(100, '\x7f'), true, true},
        {"another file size given", put32(written, 2, 7), true, true},
        {"other dots per metre", put32(put32(written, 38, 1000), 42, 5000), true, true},
        {"a palette picture", bmpOf(indexed), false, true},
        {"no dots per metre", put32(put32(written, 38, 0), 42, 0), false, true},
        {"rows top down", put32(written, 22, quint32(-32)), false, true},
        {"one byte short", written.chopped(1), false, false},
        {"the header alone", written.left(54), false, false},
        {"half a header", written.left(30), false, false},
        {"nothing", QByteArray(), false, false},
        {"not a BMP", QByteArray("GIF89a") + written.mid(6), false, false},
        {"a huge width", put32(written, 18, 0x7fffffffu), false, false},
        {"a huge height", put32(written, 22, 0x7fffffffu), false, false},
        {"a wide, short file", put32(written, 18, 4097), false, false},
        {"no width", put32(written, 18, 0), false, false},
        {"rows far beyond the file", put32(written, 10, 0x7ffffff0u), false, false},
        {"rows run-length coded", put32(written, 30, 1), false, false},
        {"32 bits a pixel", put32(written, 28, 32), false, false},
        {"a larger info header", put32(written, 14, 108), false, false},
    };
    const auto check = [](const QByteArray& bytes, bool complete, const std::string& what) {
        const QImage reader = QImage::fromData(bytes, "BMP");
        const QImage read = DecodePreview(bytes);
        QImage direct;
        if (DecodeOwnPreview(bytes, &direct)) {
            // Taken directly: exactly the reader's picture.
            EXPECT_FALSE(reader.isNull()) << what;
            EXPECT_EQ(direct.format(), reader.format()) << what;
            EXPECT_EQ(direct, reader) << what;
            EXPECT_EQ(direct.dotsPerMeterX(), reader.dotsPerMeterX()) << what;
            EXPECT_EQ(direct.dotsPerMeterY(), reader.dotsPerMeterY()) << what;
            EXPECT_EQ(read, direct) << what;
            return true;
        }
        EXPECT_TRUE(direct.isNull()) << what;
        EXPECT_EQ(read.isNull(), reader.isNull()) << what;
        EXPECT_EQ(read.size(), reader.size()) << what;
        EXPECT_EQ(read.format(), reader.format()) << what;
        if (complete) {
            EXPECT_EQ(read, reader) << what;
        }
        return false;
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.bytes, c.complete, c.what), c.direct) << c.what;
    // Cut short anywhere: never read directly.
    for (qsizetype n = 0; n < written.size(); ++n)
        EXPECT_FALSE(check(written.left(n), false, "cut to " + std::to_string(n))) << n;
    // Any header byte changed: either read directly as the reader reads
    // it, or left to the reader.
    for (int at = 0; at < 54; ++at)
        for (int change : {0x00, 0xff, 0x80, 0x01}) {
            QByteArray b = written;
            b[at] = char(change == 0x80 || change == 0x01 ? b[at] ^ change : change);
            check(b, false, "byte " + std::to_string(at) + " changed by " + std::to_string(change));
        }
}

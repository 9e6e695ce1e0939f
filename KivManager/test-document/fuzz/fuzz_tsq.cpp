// libFuzzer target: the bytes drive a generator that builds a test sequence
// database (missing tables and columns, columns of the wrong type, Null and
// odd values, huge counts, too many or too few rows), which is then opened
// as a sequence and imported as an output sequence file. Every such file
// must be refused with a KivError or read; nothing else may happen.

#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "DialogService.h"
#include "KivError.h"
#include "TestSequenceDocument.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Hands out the fuzzer's input one byte at a time, so the same input builds the same file. After
// the last byte next() gives 0, which makes chance() true for any positive argument and pick()
// return 0. An empty input therefore leaves out all the tables.
class Bytes {
public:
    Bytes(const uint8_t* d, size_t n) : mData(d), mSize(n) {}
    int next() { return mPos < mSize ? mData[mPos++] : 0; }
    // True in about in256 of 256 cases: chance(8) holds for the bytes 0 to 7, roughly 3 percent.
    bool chance(int in256) { return next() < in256; }
    int pick(int n) { return n > 0 ? next() % n : 0; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// Answers at once in place of the real dialogs, so that no run waits for a user. Messages are
// answered with OK, and the text, file and folder questions come back empty as if cancelled.
class QuietDialogs : public DialogService {
public:
    int msgBox(const QString&, int, const QString&) override { return vbOK; }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<FileDialogResult> openFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<FileDialogResult> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return std::nullopt; }
    int runModal(QDialog&) override { return 0; }
};

// Makes an odd value of one of eight kinds, without regard to the column it goes into. The texts
// include numbers on both sides of the 16-bit limits, such as 32767 and 32768.
QVariant value(Bytes& b)
{
    static const char* texts[] = {"", " ", "0", "1", "2", "3", "-1", "2.5", "abc", "1E9", "32767", "32768",
                                  "-32769", "4096", "1.3", "DIRECT", "XFMR", "60.0", "1e308", "nan", "0x10"};
    switch (b.pick(8)) {
    case 0: return QVariant();
    case 1: return QString::fromLatin1(texts[b.pick(int(std::size(texts)))]);
    case 2: return b.next() - 128;
    // Two bytes cover the whole signed 16-bit range: 0 and 0 give -32768, 255 and 255 give 65535 -
    // 32768 = 32767.
    case 3: return (b.next() << 8 | b.next()) - 32768;
    case 4: return double(b.next()) / 7.0;
    case 5: return QByteArray(b.pick(16), char(b.next()));
    case 6: return QString(b.pick(64), QChar(u'x'));
    default: return b.next() % 4;
    }
}

FieldType type(Bytes& b)
{
    static const FieldType t[] = {FieldType::Text, FieldType::Memo, FieldType::Integer16, FieldType::Long,
                                  FieldType::Double, FieldType::Single, FieldType::Boolean, FieldType::Date,
                                  FieldType::LongBinary};
    return t[b.pick(int(std::size(t)))];
}

// A table with the named columns (each may be left out or take another type)
// and `rows` rows whose values are mostly `usual` and sometimes odd.
void table(Database& db, Bytes& b, const QString& name, const QList<FieldDef>& columns, int rows,
           const std::function<QVariant(int row, int col)>& usual)
{
    if (b.chance(8))
        return; // missing table
    FieldList fields;
    // Maps a column of the new table to its index in the full list, because usual() is written for
    // the full list. If column 1 of three is left out, kept is {0, 2} and the second value is
    // asked for as column 2.
    QList<int> kept;
    for (int c = 0; c < columns.size(); ++c) {
        if (b.chance(6))
            continue; // missing column
        // Only the type changes here. The usual values stay as they are, so they can meet a column
        // of another type in appendRows.
        fields.append({columns[c].name, b.chance(20) ? type(b) : columns[c].type});
        kept.append(c);
    }
    // There is nothing to create when all columns were left out, and a name that is already taken
    // is skipped.
    if (fields.isEmpty() || db.tableExists(name))
        return;
    db.createTable(name, fields);
    QStringList names;
    for (const FieldDef& f : fields)
        names << f.name;
    QList<QVariantList> data;
    for (int r = 0; r < rows; ++r) {
        QVariantList row;
        for (int k = 0; k < kept.size(); ++k)
            row.append(b.chance(10) ? value(b) : usual(r, kept[k]));
        data.append(row);
    }
    try {
        db.appendRows(name, names, data);
    } catch (const KivError&) {
        // A value the column refuses: the table stays empty.
    }
}

QList<FieldDef> defs(const QStringList& names, FieldType t = FieldType::Text)
{
    QList<FieldDef> f;
    for (const QString& n : names)
        f.append({n, t});
    return f;
}

// Builds the tables in a fixed order from one byte stream. Adding or moving a draw shifts the
// meaning of the bytes after it, so stored inputs then produce other files.
void generate(Database& db, Bytes& b)
{
    // The count claimed in Info reaches 255 * 128 = 32640, which still fits the 16-bit column. The
    // tables below hold rows for at most eight steps or so, which lets the claim be far larger
    // than the content.
    const int steps = b.chance(20) ? b.next() * 128 : b.pick(6);
    QList<FieldDef> info = defs({"Allow Edit", "Allow Edit Password", "Desc", "Program List", "Part Number", "Version",
                                 "Report Template", "Report Flags", "Freq Lim Min", "Freq Lim Max", "Volt Lim Min",
                                 "Volt Lim Max", "Steps"});
    // The numbers are positions in the list above and appear again in the lambda: 0 is Allow Edit,
    // 7 Report Flags and 12 Steps. Inserting a column means changing both places.
    info[0].type = FieldType::Integer16;
    info[12].type = FieldType::Integer16;
    table(db, b, "Info", info, b.chance(20) ? 0 : 1, [&](int, int c) -> QVariant {
        return c == 0 ? QVariant(1) : c == 12 ? QVariant(steps) : c == 7 ? QVariant("1") : QVariant(" ");
    });
    QList<int> types;
    // About half of the steps get type 1 outright; the rest are spread over 1 to 9.
    for (int i = 0; i < std::min(steps, 8); ++i)
        types.append(b.chance(128) ? 1 : 1 + b.pick(9));
    QList<FieldDef> step = defs({"Step", "Enable", "Type", "Desc", "Parameter", "Comments"});
    step[0].type = FieldType::Integer16;
    step[1].type = FieldType::Boolean;
    step[2].type = FieldType::Integer16;
    // Now and then there is one row fewer or more than expected: three steps can give 2, 3 or 4
    // rows. With no steps the result can be -1, which is why it is limited to 0 below.
    const int stepRows = std::min(steps, 8) + (b.chance(30) ? b.pick(3) - 1 : 0);
    // A row beyond the types list takes type 3 as its default.
    table(db, b, "Step", step, std::max(0, stepRows), [&](int r, int c) -> QVariant {
        return c == 0 ? QVariant(r) : c == 1 ? QVariant(true) : c == 2 ? QVariant(types.value(r, 3)) : QVariant("x");
    });
    QList<FieldDef> program = defs({"Program", "FORM", "FREQ", "COUPL", "XFMRRATIO", "CURR:LIM", "CURR:PROT:LEV",
                                    "CURR:PROT:TOUT", "VOLT1", "VOLT2", "VOLT3", "WAVEFORM1", "WAVEFORM2", "WAVEFORM3",
                                    "PHAS1", "PHAS2", "PHAS3", "EVENTS", "AUTORMS", "Comments", "CRC", "Event Type",
                                    "Number of Segments", "Event Mode", "Event Count", "Event Time",
                                    "Cycle Reset Time"});
    program[0].type = FieldType::Integer16;
    program[20].type = FieldType::Integer16;
    // Drawn once and used for all rows of Program. It is normally 0 to 3, but can be the text of
    // an odd value.
    const QString segText = b.chance(40) ? value(b).toString() : QString::number(b.pick(4));
    // One row more than the capped step count, with keys counting up from 0. Column 20 is CRC and
    // column 22 is Number of Segments.
    table(db, b, "Program", program, std::min(steps, 8) + 1, [&](int r, int c) -> QVariant {
        return c == 0 ? QVariant(r) : c == 20 ? QVariant(-1) : c == 22 ? QVariant(segText) : QVariant("1");
    });
    QList<FieldDef> segment = defs({"Program", "SEG", "FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1", "WFSEG2", "WFSEG3",
                                    "TSEG", "FLAGS"});
    segment[0].type = FieldType::Integer16;
    segment[1].type = FieldType::Integer16;
    // Every third row belongs to program 1 and the others to program 0, while SEG counts over the
    // whole table. Program 0 thus gets segments 0, 1, 3, 4 and so on, with gaps, and the number of
    // rows need not agree with Number of Segments.
    table(db, b, "Segment", segment, b.pick(12), [&](int r, int c) -> QVariant {
        return c == 0 ? QVariant(r % 3 == 2 ? 1 : 0) : c == 1 ? QVariant(r) : QVariant("1");
    });
    // The suffixes 0 and 1 give the per-step tables of a sequence; the empty one gives the names
    // of an output sequence file, which the import reads.
    for (const QString& suffix : {QStringLiteral("0"), QStringLiteral("1"), QString()}) {
        QList<FieldDef> wi = defs({"Number", "Title", "Source", "Date", "Comments", "CRC", "Preview", "RMS Factor"});
        wi[0].type = FieldType::Integer16;
        wi[3].type = FieldType::Date;
        wi[5].type = FieldType::Integer16;
        wi[6].type = FieldType::LongBinary;
        wi[7].type = FieldType::Single;
        const int waves = b.pick(4);
        table(db, b, "WaveformInfo" + suffix, wi, waves, [&](int r, int c) -> QVariant {
            return c == 0 ? QVariant(r + 1) : c == 3 ? QVariant(QDateTime(QDate(2024, 1, 1), QTime(0, 0)))
                 : c == 5 ? QVariant(7) : c == 6 ? QVariant(QByteArray("p")) : c == 7 ? QVariant(1.0f) : QVariant("t");
        });
        const int rows = b.chance(30) ? 1020 + b.pick(8) : b.pick(20);
        // Without a suffix each waveform has its own table with one Value column. With a suffix
        // all waveforms share one table, with the columns Value1, Value2 and so on.
        if (suffix.isEmpty()) {
            for (int k = 1; k <= waves; ++k)
                table(db, b, QStringLiteral("Waveform%1").arg(k), defs({"Value"}, FieldType::Single), rows,
                      [](int r, int) { return QVariant(float(r % 200) - 100); });
        } else {
            QStringList cols;
            // The condition draws a fresh byte on every pass, but the draw only matters once k is
            // above waves. With two waveforms the table gets two or three columns, so it may have
            // one that WaveformInfo does not list.
            for (int k = 1; k <= waves + b.pick(2); ++k)
                cols << QStringLiteral("Value%1").arg(k);
            table(db, b, "Waveform" + suffix, defs(cols, FieldType::Single), rows,
                  [](int r, int) { return QVariant(float(r % 200) - 100); });
        }
    }
}

// Points to the static folder made in LLVMFuzzerInitialize, which libFuzzer calls before the first
// input.
QTemporaryDir* gDir = nullptr;

} // namespace

// Runs once and sets up what the document needs. The platform must be chosen before QApplication
// is constructed, and the argument variables are static because QApplication keeps using them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "fuzz_tsq";
    static char* qtArgv[] = {name, nullptr};
    static QApplication app(qtArgc, qtArgv);
    static QTemporaryDir dir;
    gDir = &dir;
    // Program folder, settings and the Temp folder all lie in the temporary folder, so runs leave
    // the user's own files alone.
    AppInfo::setProgramFolder(dir.path());
    AppSettings::setStoreFile(dir.filePath("settings.ini"));
    QDir(dir.path()).mkpath("Temp");
    static QuietDialogs dialogs;
    DialogService::install(&dialogs);
    (void)argc;
    (void)argv;
    return 0;
}

// Each run builds one file and reads it in two ways, with a new document each time. The writing
// block closes the database before either reader opens the path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = gDir->filePath("f.tsq");
    Database::removeFile(path);
    {
        Bytes b(data, size);
        Database db = Database::create(path);
        generate(db, b);
        db.close();
    }
    {
        // There is no catch here: an exception leaving OpenTestSequence ends the fuzzer as a
        // finding. The import below may throw a KivError, but nothing else.
        TestSequenceDocument doc;
        doc.OpenTestSequence(path);
    }
    try {
        TestSequenceDocument doc;
        doc.ImportStepOutputSequence(path, true);
    } catch (const KivError&) {
    }
    return 0;
}

#include "WaveformDb.h"

#include "DbTypes.h"
#include "KivError.h"
#include "ProgramCrc.h"
#include "ProgramRecords.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <span>

namespace WaveformDb {

namespace {
const QString kInfo = QStringLiteral("WaveformInfo");


QString blankIfEmpty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

void writeDescription(Recordset& rs, const Description& d)
{
    rs.setValue(QStringLiteral("Title"), d.title);
    rs.setValue(QStringLiteral("Source"), d.source);
    // A waveform without a date (an unknown one) keeps none.
    rs.setValue(QStringLiteral("Date"), d.date.isValid() ? QVariant(d.date) : QVariant());
    rs.setValue(QStringLiteral("Comments"), blankIfEmpty(d.comments));
}

// Whether the record holds exactly what writeDescription would write.
bool holdsDescription(const Recordset& rs, const Description& d)
{
    return rs.value(QStringLiteral("Title")) == QVariant(d.title)
           && rs.value(QStringLiteral("Source")) == QVariant(d.source)
           && rs.value(QStringLiteral("Date")) == (d.date.isValid() ? QVariant(d.date) : QVariant())
           && rs.value(QStringLiteral("Comments")) == QVariant(blankIfEmpty(d.comments));
}

// Adds a record with the smallest free Number and writes its samples table.
int addRecord(Database& db, qint16 crc, const std::vector<float>& samples, const Description& d,
              const QByteArray& preview)
{
    const int number = nextFreeNumber(db);
    Transaction t(db);
    StoreWaveformTable(db, number, 1, std::span<const float>(samples.data(), samples.size()));
    Recordset rs = db.openAppendOnly(kInfo);
    rs.addNew();
    rs.setValue(QStringLiteral("Number"), number);
    writeDescription(rs, d);
    rs.setValue(QStringLiteral("CRC"), crc);
    rs.setValue(QStringLiteral("Preview"), preview);
    rs.update();
    t.commit();
    return number;
}
} // namespace

QString samplesTable(int number)
{
    return QStringLiteral("Waveform") + QString::number(number);
}

void ensureInfoTable(Database& db)
{
    if (db.tableExists(kInfo))
        return;
    db.createTable(kInfo, {{QStringLiteral("Number"), FieldType::Integer16},
                           {QStringLiteral("Title")},
                           {QStringLiteral("Source")},
                           {QStringLiteral("Date"), FieldType::Date},
                           {QStringLiteral("Comments")},
                           {QStringLiteral("CRC"), FieldType::Integer16},
                           {QStringLiteral("Preview"), FieldType::LongBinary}});
}

Record readRecord(Database& db, Recordset& rs, bool withSamples)
{
    Record r;
    if (!rs.isNull(QStringLiteral("Date")))
        r.d.date = rs.toDate(QStringLiteral("Date"));
    r.d.title = rs.textOr(QStringLiteral("Title"));
    r.d.source = rs.textOr(QStringLiteral("Source"));
    r.crc = rs.toInteger16(QStringLiteral("CRC"));
    r.d.comments = rs.textOr(QStringLiteral("Comments")).trimmed();
    if (!rs.isNull(QStringLiteral("Preview")))
        r.preview = rs.toBytes(QStringLiteral("Preview")).left(65535);
    r.number = rs.toInteger16(QStringLiteral("Number"));
    if (!withSamples)
        return r;
    r.samples.assign(kSamples, 0.0f);
    // From here on the row is used whatever its samples table holds: a
    // missing table leaves zeros, a short one zeros at its end.
    try {
        const QString table = samplesTable(r.number);
        if (db.tableExists(table)) {
            // Read in one pass; a table with a sample that cannot be read
            // is read row by row, that sample left 0.
            try {
                const QList<float> values = db.readSingles(Query(table), QStringLiteral("Value"));
                std::copy_n(values.begin(), std::min<qsizetype>(values.size(), kSamples), r.samples.begin());
                return r;
            } catch (const KivError&) {
            }
            Recordset values = db.openTable(table);
            for (int i = 0; !values.eof() && i < kSamples; values.moveNext(), ++i) {
                try {
                    r.samples[size_t(i)] = values.toSingle(QStringLiteral("Value"));
                } catch (const KivError&) {
                    // A sample that cannot be read stays 0.
                }
            }
        }
    } catch (const KivError&) {
    }
    return r;
}

std::optional<Recordset> findByCrc(Database& db, qint16 crc)
{
    Recordset rs = db.openRecordset(Query(kInfo).where(QStringLiteral("CRC"), crc));
    if (rs.eof())
        return std::nullopt;
    return rs;
}

std::optional<std::vector<float>> samples(Database& db, int number)
{
    const QString table = samplesTable(number);
    if (number < 1 || !db.tableExists(table))
        return std::nullopt;
    QList<float> values;
    try {
        values = db.readSingles(Query(table), QStringLiteral("Value"));
    } catch (const KivError&) {
        // No "Value" field, or a sample that is no number: unusable, like a short table.
        return std::nullopt;
    }
    if (values.size() != kSamples)
        return std::nullopt;
    // A stored number beyond a single's range reads as infinite: no sample.
    if (!std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); }))
        return std::nullopt;
    return std::vector<float>(values.begin(), values.end());
}

int nextFreeNumber(Database& db)
{
    int m = 1;
    for (Recordset rs = db.openRecordset(Query(kInfo).orderBy(QStringLiteral("Number"))); !rs.eof(); rs.moveNext())
        if (!rs.isNull(QStringLiteral("Number")) && rs.toInteger16(QStringLiteral("Number")) == m)
            ++m;
    return m;
}

int recordWaveform(Database& db, const std::vector<float>& samples, const Description& d, const QByteArray& preview)
{
    const qint16 crc = CalcWaveformCRC(std::span<const float>(samples.data(), samples.size()));
    if (std::optional<Recordset> rs = findByCrc(db, crc)) {
        if (!d.title.isEmpty()) {
            rs->edit();
            writeDescription(*rs, d);
            rs->update();
        }
        return rs->toInteger16(QStringLiteral("Number"));
    }
    Description added = d;
    if (added.title.isEmpty())
        added.title = QStringLiteral("Untitled");
    return addRecord(db, crc, samples, added, preview);
}

int saveWaveform(Database& db, qint16 crc, const std::vector<float>& samples, const Description& d,
                 const QByteArray& preview)
{
    if (std::optional<Recordset> rs = findByCrc(db, crc)) {
        rs->edit();
        writeDescription(*rs, d);
        rs->setValue(QStringLiteral("CRC"), crc);
        rs->setValue(QStringLiteral("Preview"), preview);
        rs->update();
        return rs->toInteger16(QStringLiteral("Number"));
    }
    return addRecord(db, crc, samples, d, preview);
}

bool editDescription(Database& db, qint16 crc, const Description& d)
{
    std::optional<Recordset> rs = findByCrc(db, crc);
    if (!rs)
        return false;
    // Every waveform a connect copies from the reference is described by
    // its own record: a record that holds the description already is not
    // written (and committed) again.
    if (holdsDescription(*rs, d))
        return true;
    rs->edit();
    writeDescription(*rs, d);
    rs->update();
    return true;
}

} // namespace WaveformDb

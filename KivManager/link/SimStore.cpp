/*
 * Keeps the tables of a simulation database in memory as typed rows and records what has changed,
 * so that a backend can write the differences. A lookup tries the names already used, then the
 * loaded tables, then the backend, which loads a table on first use. Values enter through
 * setValue, which converts them to the field's type, and leave raw, as text or as numbers. Edits
 * mark their table dirty and draw a new version from one shared counter. A flush hands the whole
 * store to the backend and clears the marks only once save has returned.
 */
#include "SimStore.h"

#include <QDateTime>

namespace {

// Null and invalid input become an invalid QVariant for every type, so converted rows hold Null in
// a single form.
QVariant convertTo(SimFieldType type, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (type) {
    case SimFieldType::Text:
    case SimFieldType::Other:
        if (v.typeId() == QMetaType::QString)
            return v;
        if (v.typeId() == QMetaType::Float)
            return SimNum::singleText(v.toFloat());
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is stored as "0.3".
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    case SimFieldType::Boolean:
        // Read as a number because QVariant's own rule for text would take "0.0" as true.
        if (v.typeId() == QMetaType::QString)
            return SimNum::toDouble(v.toString()) != 0.0;
        return v.toBool();
    case SimFieldType::Integer16:
    case SimFieldType::Long: {
        const double d = v.typeId() == QMetaType::QString ? SimNum::toDouble(v.toString()) : v.toDouble();
        const double r = SimNum::roundHalfEven(d);
        const double lo = type == SimFieldType::Integer16 ? -32768.0 : -2147483648.0;
        const double hi = type == SimFieldType::Integer16 ? 32767.0 : 2147483647.0;
        // Checked after rounding, so 32767.4 still fits Integer16 as 32767. The negated test also
        // rejects NaN, which fails both comparisons and must not reach the cast to int.
        if (!(r >= lo && r <= hi))
            throw SimFailure(QStringLiteral("Overflow"), SimFailure::Overflow);
        return int(r);
    }
    case SimFieldType::Single:
        if (v.typeId() == QMetaType::QString)
            return SimNum::toSingle(v.toString());
        return float(v.toDouble());
    case SimFieldType::Double:
        if (v.typeId() == QMetaType::QString)
            return SimNum::toDouble(v.toString());
        return v.toDouble();
    case SimFieldType::Date:
        // Kept in the type the caller passed; text() turns it into a date and time when it is
        // read.
        return v;
    }
    return v;
}

} // namespace

namespace {
// Shared by all tables, so a table dropped and created again under its old name never repeats a
// version. The first one drawn is 1.
quint64 gNextVersion = 0;
}

SimTable::SimTable(QString name, QVector<SimField> fields)
    : mName(std::move(name)), mFields(std::move(fields)), mVersion(++gNextVersion)
{
}

// Row edits call this first and then copy mVersion into the row; the other order would leave the
// row with the old version.
void SimTable::touch()
{
    mDirty = true;
    mVersion = ++gNextVersion;
}

int SimTable::fieldIndex(QStringView name) const
{
    for (int i = 0; i < mFields.size(); ++i) // the usual case: the exact name
        if (QStringView(mFields[i].name) == name)
            return i;
    // Runs only when no name matches exactly, so an exact match wins even over an earlier field
    // that differs just in case.
    for (int i = 0; i < mFields.size(); ++i)
        if (QStringView(mFields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int SimTable::requireField(QStringView name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw SimFailure(QStringLiteral("Item not found in this collection. (%1.%2)").arg(mName, name.toString()),
                         SimFailure::MissingField);
    return i;
}

void SimTable::addField(const SimField& field)
{
    if (fieldIndex(field.name) >= 0)
        throw SimFailure(QStringLiteral("Field '%1' already exists.").arg(field.name), 3191);
    mFields.append(field);
    touch();
    // Each row must stay as long as mFields, since values are read by field index. The rows are
    // not marked changed: the writer can tell the new field by fieldCount() exceeding
    // storedFieldCount().
    for (Row& r : mRows) {
        r.values.append(QVariant());
        r.version = mVersion;
    }
}

// Only the row is checked; the field index must come from fieldIndex or requireField. The
// reference holds until the row is changed or rows are added or removed.
const QVariant& SimTable::value(int row, int field) const
{
    if (row < 0 || row >= mRows.size())
        throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
    return mRows[row].values.at(field);
}

QString SimTable::text(int row, int field) const
{
    const QVariant& v = value(row, field);
    if (!v.isValid() || v.isNull())
        throw SimFailure(QStringLiteral("Invalid use of Null"), SimFailure::InvalidUseOfNull);
    // The field's declared type picks the format, not the type held in the QVariant.
    switch (mFields[field].type) {
    case SimFieldType::Single:
        return SimNum::singleText(v.toFloat());
    case SimFieldType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case SimFieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case SimFieldType::Integer16:
    case SimFieldType::Long:
        return QString::number(v.toInt());
    case SimFieldType::Date:
        return v.toDateTime().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
    default:
        return v.toString();
    }
}

// Null and dates have no number, and True counts as 1.
std::optional<double> SimTable::number(int row, int field) const
{
    const QVariant& v = value(row, field);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (mFields[field].type) {
    case SimFieldType::Text:
    case SimFieldType::Other:
        return SimNum::parse(v.toString());
    case SimFieldType::Date:
        return std::nullopt;
    default:
        return v.toDouble();
    }
}

void SimTable::setValue(int row, int field, const QVariant& v)
{
    if (row < 0 || row >= mRows.size())
        throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
    // Converted before anything is touched, so a failed conversion leaves the row, its marks and
    // the version as they were. Setting an equal value still counts as a change.
    QVariant converted = convertTo(mFields[field].type, v);
    Row& r = mRows[row];
    r.values[field] = std::move(converted);
    r.changed = true;
    if (!r.changedFields.contains(field))
        r.changedFields.append(field);
    touch();
    r.version = mVersion;
}

// The new row keeps key -1 until the writer gives it one, which is how an unwritten row is
// recognised.
int SimTable::addRow()
{
    Row r;
    r.values.resize(mFields.size());
    r.changed = true;
    touch();
    r.version = mVersion;
    mRows.append(std::move(r));
    return int(mRows.size()) - 1;
}

void SimTable::removeRow(int row)
{
    if (row < 0 || row >= mRows.size())
        throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
    // Only a row with a key is in the file and has to be deleted there; an unwritten one just
    // disappears. Rows after it move down one index.
    if (mRows[row].key >= 0)
        mDeletedStored.append(mRows[row].key);
    mRows.removeAt(row);
    touch();
}

int SimTable::findRow(int field, double wanted) const
{
    for (int i = 0; i < mRows.size(); ++i) {
        // The comparison is exact: 0.1 set in a Single field widens to about 0.1000000015 and is
        // not found by the double 0.1.
        auto n = number(i, field);
        if (n && *n == wanted)
            return i;
    }
    return -1;
}

// The version stays, because the contents are the same and caches built on them still hold.
void SimTable::markStored()
{
    for (Row& r : mRows) {
        r.changed = false;
        r.changedFields.clear();
    }
    mDeletedStored.clear();
    mStoredFields = int(mFields.size());
    mStoredTable = true;
    mDirty = false;
}

// ---------------------------------------------------------------------------

SimStore::SimStore() = default;

// The backend must not be null. Only the names are read here.
SimStore::SimStore(std::unique_ptr<SimStoreBackend> backend) : mBackend(std::move(backend))
{
    mNames = mBackend->tableNames();
}

SimStore::~SimStore() = default;

bool SimStore::hasTable(QStringView name) const
{
    for (const QString& n : mNames)
        if (QStringView(n).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

SimTable* SimStore::table(QStringView name)
{
    for (const auto& [exact, t] : mExact)
        if (QStringView(exact) == name)
            return t;
    SimTable* t = findTable(name);
    // These are plain pointers into tables owned by mLoaded, so removing a table must also clear
    // this list. Misses are not remembered.
    if (t)
        mExact.append({name.toString(), t});
    return t;
}

SimTable* SimStore::findTable(QStringView name)
{
    const QString key = name.toString().toLower();
    auto it = mLoaded.constFind(key);
    if (it != mLoaded.constEnd())
        return it->get();
    if (!mBackend)
        return nullptr;
    QString fileName;
    for (const QString& n : mNames)
        if (QStringView(n).compare(name, Qt::CaseInsensitive) == 0)
            fileName = n;
    if (fileName.isEmpty())
        return nullptr;
    std::shared_ptr<SimTable> t(mBackend->loadTable(fileName).release());
    // Clears any marks left by filling the table, which would otherwise make the next flush write
    // it back.
    t->markStored();
    mLoaded.insert(key, t);
    return t.get();
}

SimTable& SimStore::requireTable(QStringView name)
{
    SimTable* t = table(name);
    if (!t)
        throw SimFailure(QStringLiteral("Table '%1' not found.").arg(name.toString()), SimFailure::TableNotFound);
    return *t;
}

SimTable& SimStore::createTable(const QString& name, const QVector<SimField>& fields)
{
    if (hasTable(name))
        throw SimFailure(QStringLiteral("Table '%1' already exists.").arg(name), 3010);
    auto t = std::make_shared<SimTable>(name, fields);
    // Set directly, as the constructor has already drawn a version. storedTable() stays false
    // until the first write, which tells the writer to create the table.
    t->mDirty = true;
    mExact.clear();
    mLoaded.insert(name.toLower(), t);
    mNames.append(name);
    return *t;
}

void SimStore::dropTable(QStringView name)
{
    for (int i = 0; i < mNames.size(); ++i) {
        if (QStringView(mNames[i]).compare(name, Qt::CaseInsensitive) == 0) {
            const QString key = mNames[i].toLower();
            auto it = mLoaded.find(key);
            // A table that is not loaded can only come from the file, while one created and
            // dropped between two writes leaves nothing to drop there.
            const bool inFile = it == mLoaded.end() || (*it)->storedTable();
            if (inFile && !mDropped.contains(mNames[i], Qt::CaseInsensitive))
                mDropped.append(mNames[i]);
            // Pointers and references handed out for this table end here.
            if (it != mLoaded.end())
                mLoaded.erase(it);
            mNames.removeAt(i);
            mExact.clear();
            return;
        }
    }
}

QString SimStore::readFirst(QStringView tableName, QStringView field)
{
    SimTable& t = requireTable(tableName);
    const int f = t.requireField(field);
    return t.text(0, f);
}

void SimStore::writeFirst(QStringView tableName, QStringView field, const QString& value)
{
    SimTable& t = requireTable(tableName);
    const int f = t.requireField(field);
    t.setValue(0, f, value);
}

bool SimStore::isDirty() const
{
    // A dropped table has left mLoaded, so only this list still shows the change.
    if (!mDropped.isEmpty())
        return true;
    for (const auto& t : mLoaded)
        if (t->isDirty())
            return true;
    return false;
}

QVector<SimTable*> SimStore::loadedTables()
{
    QVector<SimTable*> out;
    // In file order, so new tables are created in the order they were made.
    for (const QString& n : mNames) {
        auto it = mLoaded.constFind(n.toLower());
        if (it != mLoaded.constEnd())
            out.append(it->get());
    }
    return out;
}

void SimStore::markStored()
{
    mDropped.clear();
    // Written with every exchange: only the tables that changed are touched
    // (a table that did not is stored as it stands already).
    for (auto& t : mLoaded)
        if (t->isDirty())
            t->markStored();
}

void SimStore::flush()
{
    if (!isDirty())
        return;
    if (mBackend)
        mBackend->save(*this);
    // Skipped when save throws, so the changes stay marked and the next flush tries them again.
    markStored();
}

void SimStore::close()
{
    if (mBackend) {
        // If this throws, the backend stays in place and close can be called again.
        flush();
        mBackend->close();
        // Loaded tables remain usable afterwards, and a second close does nothing.
        mBackend.reset();
    }
}

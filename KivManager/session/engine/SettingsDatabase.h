#pragma once

#include "Database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "AtomicFile.h"
#include "ProgZoLimits.h"
#include "ValueCheck.h"

// The settings database: one file that holds a snapshot of one controller's
// settings. It serves as settings file, as a session's cache and as a
// simulation file. Tables: Info, Setup, kFactors, ProgZo (written here by the
// read steps), Program, Segment and the waveform tables (the program store).
//
// A read step owns its tables: it writes a table anew (its fixed fields, then
// the rows) in one transaction, so a failure leaves the table it had before.
namespace SettingsDb {

// Table Info: 17 fields, or 20 with the range fields of newer firmware.
FieldList InfoFields(bool withRanges);
// Table Setup: the 24 text fields in order.
const QStringList& SetupFieldNames();

// Gives `table` exactly `fields` and `rows` (values in field order), all in
// one transaction: a table made with these fields keeps its definition and
// has its rows replaced; any other is dropped and made anew.
void ReplaceTable(Database& db, const QString& table, const FieldList& fields,
                  const QList<QVariantList>& rows);

// Copies a whole table from one database into another, replacing the
// target's table of that name (same fields and types, rows in order).
void CopyTable(Database& from, Database& to, const QString& table);

// The inputs of the programmable impedance range held by a settings
// database: the controller's model and options (table Info), its hardware
// configuration (table Setup) and its impedance calibration (table ProgZo).
// Raises the database's error when a table or field is missing.
ProgZoInputs ProgZoLimitInputs(Database& db);

// The ranges of the controller whose settings `db` holds, for the value
// check of what is sent to it: Info and Setup, and the programmable
// impedance range for the form and coupling of program 0 when the tables
// give one. A table or field that is missing gives no bound; never fails.
// Answered from memory while what they come from stays as it was
// (ValueLimitsCache).
ValueLimits ValueLimitsOf(Database& db);
// The same, read from the tables every time.
ValueLimits ReadValueLimits(Database& db);

// The "Unable to open ..." failure of creating a settings database.
[[noreturn]] void ThrowUnableToOpen(const QString& fileTitle, const QString& cause);

// Creates a new empty settings database at `fileName`, deleting a file that
// is there (the session cache). Fails with -123 "Unable to open ...".
Database CreateInPlace(const QString& fileTitle, const QString& fileName);

} // namespace SettingsDb

// A new settings database built beside its target: the database lives in a
// temporary file in the target's folder while it is filled, and replaces the
// target only by commit(). Until then a file at the target stays as it was;
// discard() (or destruction without commit) removes the temporary file.
class StagedSettingsFile {
public:
    StagedSettingsFile() = default;
    ~StagedSettingsFile();
    StagedSettingsFile(const StagedSettingsFile&) = delete;
    StagedSettingsFile& operator=(const StagedSettingsFile&) = delete;

    // Checks that the target can be replaced (its folder exists and is
    // writable, a file there is not read-only and not in use) and creates the
    // temporary database. Fails with -123 "Unable to open ...".
    void create(const QString& fileTitle, const QString& fileName);

    Database& db() { return mDb; }
    bool isActive() const { return !mTempPath.isEmpty(); }
    QString targetPath() const { return mTarget; }
    QString tempPath() const { return mTempPath; }

    // Closes the database and moves it over the target in one step. Throws
    // -123 "Unable to save ..." when the target cannot be replaced; the
    // temporary file is then removed and the target stays as it was.
    void commit();
    // Closes the database and removes the temporary file.
    void discard();

private:
    QString mTitle;
    QString mTarget;
    QString mTempPath;
    std::unique_ptr<ReplacingFile> mOut;
    Database mDb;
};

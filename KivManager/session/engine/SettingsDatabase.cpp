/*
 * Defines the tables of a settings file, fills and copies them, derives value limits from them and
 * creates the files. ReplaceTable is the common way to write a table, and CopyTable ends in it.
 * The limits come from the Info and Setup rows, with the impedance range worked out from ProgZo
 * and program 0. A new file is made either in place or as a staged draft, which goes through
 * create(), then writes to its database, then commit(); without commit() the draft is dropped.
 */
#include "SettingsDatabase.h"

#include "ValueLimitsCache.h"

#include "AtomicFile.h"
#include "ControllerOptions.h"
#include "KivError.h"
#include "NumberText.h"

#include <QFileInfo>
#include <cmath>
#include <sqlite3.h>

namespace SettingsDb {

FieldList InfoFields(bool withRanges)
{
    FieldList f{
        {QStringLiteral("Date"), FieldType::Date},
        {QStringLiteral("Editor Rev")},
        {QStringLiteral("IDN")},
        {QStringLiteral("Model")},
        {QStringLiteral("Assembly")},
        {QStringLiteral("MOD")},
        {QStringLiteral("Firmware Rev")},
        {QStringLiteral("SCPI Version")},
        {QStringLiteral("Supports ProgZo")},
        {QStringLiteral("Supported Forms")},
        {QStringLiteral("Supports Extended Query")},
        {QStringLiteral("Query Flags"), FieldType::Integer16},
        {QStringLiteral("Supports Catalog")},
        {QStringLiteral("Supports Exec Phase")},
        {QStringLiteral("Supports Current Protect")},
        {QStringLiteral("Max Banks")},
        {QStringLiteral("Max Waveforms")},
    };
    // The optional fields go at the end, so the positions of the others are the same with and
    // without them.
    if (withRanges) {
        f.append(FieldDef(QStringLiteral("Freq Lim Range")));
        f.append(FieldDef(QStringLiteral("Volt Lim Range")));
        f.append(FieldDef(QStringLiteral("Serial Number")));
    }
    return f;
}

const QStringList& SetupFieldNames()
{
    static const QStringList names{
        QStringLiteral("CSC"),
        QStringLiteral("ProgZo Value"),
        QStringLiteral("ProgZo State"),
        QStringLiteral("Volt Ramp"),
        QStringLiteral("Freq Lim Min"),
        QStringLiteral("Freq Lim Max"),
        QStringLiteral("Volt Lim Min"),
        QStringLiteral("Volt Lim Max"),
        QStringLiteral("Freq Span"),
        QStringLiteral("Key Lock State"),
        QStringLiteral("Current Protect State"),
        QStringLiteral("Voltage Protect State"),
        QStringLiteral("Transient RMS State"),
        QStringLiteral("System State"),
        QStringLiteral("Initial Voltage"),
        QStringLiteral("Sense Path"),
        QStringLiteral("Output Range"),
        QStringLiteral("Xfmr Ratio"),
        QStringLiteral("Amps Volts Ratio"),
        QStringLiteral("CT Location"),
        QStringLiteral("Amplifiers"),
        QStringLiteral("Waveform Bank"),
        QStringLiteral("Output State"),
        QStringLiteral("Executing Program"),
    };
    return names;
}

void ReplaceTable(Database& db, const QString& table, const FieldList& fields,
                  const QList<QVariantList>& rows)
{
    // Clearing and refilling share one transaction, committed only after the last row is written.
    Transaction t(db);
    if (db.isTableMadeAs(table, fields)) {
        // The same table again: only its rows are new. The file's schema
        // stays as it was, so no statement prepared on the file (this
        // connection's or another's) has to be prepared again.
        db.deleteRows(Query(table));
    } else {
        db.dropTableIfExists(table);
        db.createTable(table, fields);
    }
    Recordset rs = db.openAppendOnly(table);
    for (const QVariantList& row : rows) {
        rs.addNew();
        // The shorter of the two lists decides: with three fields, a row of five values stores its
        // first three, and a row of two leaves the third field unset.
        for (int i = 0; i < fields.size() && i < row.size(); ++i)
            rs.setValue(i, row[i]);
        rs.update();
    }
    rs.close();
    t.commit();
}

void CopyTable(Database& from, Database& to, const QString& table)
{
    const FieldList fields = from.fields(table);
    // All rows are gathered in memory and the source is closed before the target is touched, so an
    // error while reading leaves the target as it was.
    QList<QVariantList> rows;
    Recordset src = from.openTable(table);
    for (; !src.eof(); src.moveNext()) {
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row.append(src.value(i));
        rows.append(row);
    }
    src.close();
    ReplaceTable(to, table, fields, rows);
}

ProgZoInputs ProgZoLimitInputs(Database& db)
{
    ProgZoInputs in;
    {
        Recordset info = db.openTable(QStringLiteral("Info"));
        in.model = info.textOr(QStringLiteral("Model"));
        in.includesM5151 =
            ReadControllerOptions(ControllerOption::IncludesM5151, info.textOr(QStringLiteral("IDN"))) == QLatin1String("True");
    }
    {
        Recordset setup = db.openTable(QStringLiteral("Setup"));
        in.xfmrRatio = setup.textOr(QStringLiteral("Xfmr Ratio"));
        in.ampsVoltsRatio = setup.textOr(QStringLiteral("Amps Volts Ratio"));
        in.amplifiers = setup.textOr(QStringLiteral("Amplifiers"));
        // Every setting other than 1, a missing one included, counts as location 0.
        in.ctLocation = KivText::leadingNumber(setup.textOr(QStringLiteral("CT Location"))) == 1 ? 1 : 0;
    }
    Recordset progZo = db.openTable(QStringLiteral("ProgZo"));
    QStringList values;
    // Without a row the list stays empty; with one, a null cell becomes an empty text so that
    // later values keep their positions.
    if (!progZo.eof())
        for (int i = 0; i < progZo.fieldCount(); ++i)
            values << (progZo.value(i).isNull() ? QString() : progZo.value(i).toString());
    SetProgZoCalibration(in, values);
    return in;
}

namespace {
// Gives the first row as texts by field name. A missing table or an empty one gives an empty map,
// and an error part way returns the fields read until then.
QMap<QString, QString> rowTexts(Database& db, const QString& table)
{
    QMap<QString, QString> out;
    try {
        if (!db.tableExists(table))
            return out;
        Recordset rs = db.openTable(table);
        if (rs.eof())
            return out;
        for (int i = 0; i < rs.fieldCount(); ++i)
            out.insert(rs.fieldName(i), rs.value(i).isNull() ? QString() : rs.value(i).toString());
    } catch (const KivError&) {
    }
    return out;
}
} // namespace

ValueLimits ReadValueLimits(Database& db)
{
    const QMap<QString, QString> setup = rowTexts(db, QStringLiteral("Setup"));
    // These limits are the starting point. The impedance range below replaces theirs only when all
    // its steps succeed; on a KivError they are returned as they stand.
    ValueLimits l = ValueLimitsFrom(rowTexts(db, QStringLiteral("Info")), setup);
    try {
        if (db.tableExists(QStringLiteral("ProgZo")) && db.tableExists(QStringLiteral("Program"))) {
            // The form and the coupling that decide the impedance range are those of program 0.
            Recordset p0 = db.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
            if (!p0.eof()) {
                const double form = KivText::leadingNumber(p0.textOr(QStringLiteral("FORM")));
                const QString coupling = p0.textOr(QStringLiteral("COUPL")).trimmed().toUpper();
                float min = 0, max = 0;
                // Other forms, and a form text that gives no number in this range, leave the
                // impedance limits alone.
                if (form >= 1 && form <= 3) {
                    // Any coupling but XFMR, even an empty one, is calculated as DIRECT.
                    CalcProgZoLimits(ProgZoLimitInputs(db), int(form),
                                     coupling == QLatin1String("XFMR") ? coupling : QStringLiteral("DIRECT"), min, max);
                    // An infinite, undefined or reversed range is not taken over.
                    if (std::isfinite(min) && std::isfinite(max) && min <= max) {
                        // The single-precision limits as their shortest decimal
                        // text gives them ("18.824", not 18.8239994...).
                        l.impedMin = QString::number(min, 'g', 7).toDouble();
                        l.impedMax = QString::number(max, 'g', 7).toDouble();
                    }
                }
            }
        }
    } catch (const KivError&) {
    }
    return l;
}

ValueLimits ValueLimitsOf(Database& db)
{
    // Asks ValueLimitsCache rather than calling ReadValueLimits directly.
    return ValueLimitsCache::lookup(db);
}

void ThrowUnableToOpen(const QString& fileTitle, const QString& cause)
{
    throw KivError(KivErr::BadData, QStringLiteral("InitTable"),
                   QStringLiteral("Unable to open \"%1\". Make sure this file is not currently in use or read only.\r\n%2")
                       .arg(fileTitle, cause));
}

Database CreateInPlace(const QString& fileTitle, const QString& fileName)
{
    try {
        // The old file is removed before the new one is made; use StagedSettingsFile where the
        // target must stay in place until the new content is complete.
        Database::removeFile(fileName);
        return Database::create(fileName);
    } catch (const KivError& e) {
        // This call throws in every case, so no return is needed behind it.
        ThrowUnableToOpen(fileTitle, e.description());
    }
}

} // namespace SettingsDb

// ---- StagedSettingsFile ------------------------------------------------------

StagedSettingsFile::~StagedSettingsFile()
{
    // A draft that was never committed goes away with its owner.
    discard();
}

void StagedSettingsFile::create(const QString& fileTitle, const QString& fileName)
{
    // Drops an earlier draft first, so one object can serve several files in turn.
    discard();
    mTitle = fileTitle;
    // The path is made absolute now, so a later change of the working directory cannot send
    // commit() elsewhere.
    mTarget = QFileInfo(fileName).absoluteFilePath();
    try {
        // This error is caught below and becomes the cause line of the "Unable to open" message.
        if (Database::isInUse(mTarget))
            throw KivError(DbErr::FileInUse, QStringLiteral("InitTable"),
                           QStringLiteral("The file \"%1\" is in use.").arg(QFileInfo(mTarget).fileName()));
        mOut = std::make_unique<ReplacingFile>(mTarget);   // checks the folder and the target
        mTempPath = mOut->tempPath();
        mDb = Database::create(mTempPath);
        // Until commit() the file is only a draft: nothing is lost when it is
        // cut short, so its writes need not reach the disk one by one.
        // commit() puts the whole file on disk before it takes the target's
        // place.
        sqlite3_exec(mDb.handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    } catch (const KivError& e) {
        // The database is let go before the file object that owns the temporary path. The emptied
        // path then marks that there is no draft.
        mDb = Database();
        mOut.reset();
        mTempPath.clear();
        SettingsDb::ThrowUnableToOpen(fileTitle, e.description());
    }
}

void StagedSettingsFile::commit()
{
    // An empty path means there is no draft, so commit() does nothing before create(), after a
    // failed one, or when called a second time.
    if (mTempPath.isEmpty())
        return;
    // SQLite must be done with the draft before the file is put in the target's place.
    mDb.close();
    mDb = Database();
    try {
        QFileInfo target(mTarget);
        // Looked at afresh, since the target may have become read-only after create(). A target
        // that does not exist yet is no obstacle.
        if (target.exists() && !target.isWritable())
            throw KivError(DbErr::FileError, QStringLiteral("InitTable"),
                           QStringLiteral("The file \"%1\" is read-only.").arg(target.fileName()));
        mOut->commit();
        // With the file object and the path cleared, a later discard() finds no draft to remove.
        mOut.reset();
        mTempPath.clear();
    } catch (const KivError& e) {
        // The draft is given up on failure, so a retry has to start again with create(). discard()
        // leaves mTitle alone, which the message still needs.
        discard();
        throw KivError(KivErr::BadData, QStringLiteral("InitTable"),
                       QStringLiteral("Unable to save \"%1\". Make sure this file is not currently in use or read only.\r\n%2")
                           .arg(mTitle, e.description()));
    }
}

void StagedSettingsFile::discard()
{
    // create() calls this on a new object too, so each step has to work with nothing to release.
    // The database is closed first, because its file is removed just after.
    mDb.close();
    mDb = Database();
    mOut.reset();   // removes the temporary file when it was not committed
    mTempPath.clear();
}

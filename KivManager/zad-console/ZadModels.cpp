/*
 * Creates, opens, reads and edits the models database. open() checks a file before taking it over,
 * select() then picks a model by name, and text(), number() and store() work on that model's
 * record. The selection is kept as a name, not as an open record: each access queries the record
 * again through record(). Field names are checked against the columns found in the open file, not
 * against recordFields(), which serves create().
 */
#include "ZadModels.h"

#include "DbTypes.h"
#include "KivError.h"
#include "NumberText.h"
#include "ZadModelsFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSource = QStringLiteral("Models");

// Builds the column list in file order: 37 fields common to the model, then 24 for each of the
// three output forms, which makes 37 + 3 * 24 = 109.
QStringList buildFields()
{
    QStringList f{QStringLiteral("Cal Frequency"), QStringLiteral("Nominal Current"),
                  QStringLiteral("Nominal Current Tol"), QStringLiteral("Phase Waveform Number"),
                  QStringLiteral("Program Current Limit"), QStringLiteral("Program Current Limit Tol"),
                  QStringLiteral("Shutdown Time"), QStringLiteral("Output Isolation"),
                  QStringLiteral("Xfmr Test Sense"), QStringLiteral("ProgZo Max Delta Volts Pct"),
                  QStringLiteral("ProgZo Direct Tol"), QStringLiteral("ProgZo Xfmr Tol"),
                  QStringLiteral("PF 1 Current"), QStringLiteral("PF 7 Current"), QStringLiteral("PF 0 Current"),
                  QStringLiteral("PF 1 Percent Low"), QStringLiteral("PF 1 Percent High"),
                  QStringLiteral("PF 7 Percent Low"), QStringLiteral("PF 7 Percent High"),
                  QStringLiteral("PF 0 Percent Low"), QStringLiteral("PF 0 Percent High"),
                  QStringLiteral("PF 7 THD Multiplier"), QStringLiteral("PF 0 THD Multiplier"),
                  QStringLiteral("Current Orientation Tol"), QStringLiteral("Phase Separation Tol"),
                  QStringLiteral("50Hz Freq Tol"), QStringLiteral("60Hz Freq Tol"), QStringLiteral("400Hz Freq Tol"),
                  QStringLiteral("1000Hz Freq Tol"), QStringLiteral("4000Hz Freq Tol"), QStringLiteral("AUX Volts"),
                  QStringLiteral("AUX Volts Tol"), QStringLiteral("AUX Load Volts"),
                  QStringLiteral("AUX Load Volts Tol"), QStringLiteral("AM Volts"), QStringLiteral("AM Volts Tol"),
                  QStringLiteral("AM Modulation Volts")};
    const QStringList perForm{QStringLiteral("Volt Set"),
                              QStringLiteral("Cal Volt Set Internal"),
                              QStringLiteral("Cal Volt Set External"),
                              QStringLiteral("Cal Volt Set Internal Tol"),
                              QStringLiteral("Cal Volt Set External Tol"),
                              QStringLiteral("Volt Actual Tol"),
                              QStringLiteral("Volt DC Offset"),
                              QStringLiteral("Ext Sense Reg")};
    for (int n = 1; n <= 3; ++n) {
        for (const QString& base : perForm)
            f << ZadModels::formField(n, base);
        // Four frequencies, two couplings and two kinds give 16 names a form, on top of the 8 in
        // perForm. For form 2 one of them is "Form 2 Xfmr 400Hz Thd".
        for (const char* hz : {"50", "400", "1000", "4000"})
            for (const char* coupling : {"Direct", "Xfmr"})
                for (const char* kind : {"Reg", "Thd"})
                    f << ZadModels::formField(n, QStringLiteral("%1 %2Hz %3").arg(QLatin1String(coupling),
                                                                                 QLatin1String(hz),
                                                                                 QLatin1String(kind)));
    }
    return f;
}

[[noreturn]] void missingField(const QString& field)
{
    throw KivError(DbErr::MissingField, kSource,
                   QStringLiteral("Item not found in this collection.\r\nThe models record has no field \"%1\".")
                       .arg(field));
}

} // namespace

const QString& ZadModels::keyField()
{
    static const QString k = QStringLiteral("Model");
    return k;
}

const QStringList& ZadModels::recordFields()
{
    // Built once, at the first call, so the returned reference stays valid and repeated calls cost
    // nothing.
    static const QStringList f = buildFields();
    return f;
}

QString ZadModels::formField(int form, const QString& base)
{
    return QStringLiteral("Form %1 %2").arg(form).arg(base);
}

QString ZadModels::defaultPath()
{
    return ZadModelsFile::path();
}

// Makes both tables first, then fills them. The records go in by ascending model name, because
// that is how a QMap iterates, whatever order the caller added them in.
void ZadModels::create(const QString& path, const QMap<QString, QMap<QString, QString>>& models, const Info& info)
{
    Database db = Database::create(path);
    FieldList fields{FieldDef(keyField())};
    for (const QString& f : recordFields())
        fields << FieldDef(f);
    db.createTable(QStringLiteral("Models"), fields);
    db.createTable(QStringLiteral("Info"), FieldList{FieldDef(QStringLiteral("Part Number")),
                                                     FieldDef(QStringLiteral("Version")),
                                                     FieldDef(QStringLiteral("Changed"))});
    Recordset rs = db.openTable(QStringLiteral("Models"));
    for (auto m = models.cbegin(); m != models.cend(); ++m) {
        rs.addNew();
        rs.setValue(keyField(), m.key());
        // Goes by the known columns, not by the caller's map: a field the map lacks is written as
        // an empty text, and a name in the map that is no column is passed over without an error.
        for (const QString& f : recordFields())
            rs.setValue(f, m.value().value(f));
        rs.update();
    }
    Recordset in = db.openTable(QStringLiteral("Info"));
    in.addNew();
    in.setValue(QStringLiteral("Part Number"), info.partNumber);
    in.setValue(QStringLiteral("Version"), info.version);
    in.setValue(QStringLiteral("Changed"), info.changed);
    in.update();
    db.close();
}

void ZadModels::open(const QString& path)
{
    // The previous file is let go before the new one is checked, so an open that fails leaves no
    // database open rather than the old one.
    close();
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        throw KivError(DbErr::FileError, kSource,
                       QStringLiteral("The models database \"%1\" does not exist.").arg(QDir::toNativeSeparators(path)));
    // A file of zero bytes gets its own message here, before the database code tries to read it.
    if (fi.size() == 0)
        throw KivError(DbErr::DamagedFile, kSource,
                       QStringLiteral("The models database \"%1\" is empty.").arg(QDir::toNativeSeparators(path)));
    // Kept in a local until the tables and the key column have been found; a file that fails these
    // checks never becomes mDb.
    Database db = Database::open(path);
    for (const char* table : {"Models", "Info"})
        if (!db.tableExists(QLatin1String(table)))
            throw KivError(DbErr::TableNotFound, kSource,
                           QStringLiteral("The models database \"%1\" has no table \"%2\".")
                               .arg(QDir::toNativeSeparators(path), QLatin1String(table)));
    if (!db.hasField(QStringLiteral("Models"), keyField()))
        missingField(keyField());
    // Takes the columns the file really has. A file lacking some of the 109 fields still opens,
    // and the lack shows when such a field is asked for.
    mFields.clear();
    for (const FieldDef& f : db.fields(QStringLiteral("Models")))
        mFields << f.name;
    mDb = std::move(db);
    mPath = path;
}

// Path, selection and column list go together with the database, so none of them can describe a
// file that is no longer open.
void ZadModels::close()
{
    mDb.close();
    mPath.clear();
    mSelected.clear();
    mFields.clear();
}

QStringList ZadModels::modelNames() const
{
    QStringList names;
    if (!isOpen())
        return names;
    for (const QVariant& v : mDb.readField(Query(QStringLiteral("Models")), keyField()))
        names << v.toString();
    return names;
}

// An unknown model gives a recordset already at its end, not an error, so callers that need the
// record test eof().
Recordset ZadModels::record(const QString& model) const
{
    if (!isOpen())
        throw KivError(DbErr::ObjectClosed, kSource, QStringLiteral("No models database is open."));
    return mDb.openRecordset(Query(QStringLiteral("Models")).where(keyField(), model));
}

void ZadModels::select(const QString& model)
{
    // Cleared before the lookup, so that a failed select does not leave the earlier model's limits
    // in use.
    mSelected.clear();
    if (record(model).eof())
        throw KivError(KivErr::BadData, kSource,
                       QStringLiteral("The models database has no model \"%1\".").arg(model));
    mSelected = model;
}

// Ignores case, so "aux volts" finds "AUX Volts". With no file open the column list is empty and
// each name counts as missing.
void ZadModels::requireField(const QString& field) const
{
    if (!mFields.contains(field, Qt::CaseInsensitive))
        missingField(field);
}

QString ZadModels::text(const QString& field) const
{
    requireField(field);
    if (mSelected.isEmpty())
        throw KivError(DbErr::NoCurrentRecord, kSource, QStringLiteral("No model is selected."));
    const Recordset rs = record(mSelected);
    if (rs.eof())
        throw KivError(DbErr::NoCurrentRecord, kSource, QStringLiteral("No current record."));
    return rs.textOr(field);
}

// Goes through text(), so its errors for a missing field or no selection apply here too. The
// message quotes at most 64 characters of the stored text.
float ZadModels::number(const QString& field) const
{
    const QString t = text(field);
    const std::optional<float> v = KivText::parseInvariantSingle(t);
    if (!v)
        throw KivError(KivErr::BadData, kSource,
                       QStringLiteral("The field \"%1\" of model \"%2\" holds \"%3\", which is not a number.")
                           .arg(field, mSelected, t.left(64)));
    return *v;
}

// Does not check that the text is a number; a bad one comes to light when number() reads it. The
// change is set between edit() and update(), which writes it.
void ZadModels::store(const QString& field, const QString& text)
{
    requireField(field);
    if (mSelected.isEmpty())
        throw KivError(DbErr::NoCurrentRecord, kSource, QStringLiteral("No model is selected."));
    Recordset rs = record(mSelected);
    rs.edit();
    rs.setValue(field, text);
    rs.update();
}

// Gives empty texts when no file is open or the table has no record, but throws when a column is
// missing. The columns are read in the order written, so with two missing the error names the
// first.
ZadModels::Info ZadModels::info() const
{
    if (!isOpen())
        return {};
    Recordset rs = mDb.openTable(QStringLiteral("Info"));
    if (rs.eof())
        return {};
    auto field = [&](const char* name) {
        const QString f = QLatin1String(name);
        if (!rs.hasField(f))
            missingField(f);
        return rs.textOr(f);
    };
    return {field("Part Number"), field("Version"), field("Changed")};
}

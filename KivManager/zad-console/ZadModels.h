#pragma once

// The models database of the ZAD console ("Models.mdb"): table "Models", one
// record per model of power source, keyed by its column "Model" (the names
// the model list shows), with the limits and set points of the test as text
// fields; and table "Info" with the file's "Part Number", "Version" and
// "Changed". Numbers are stored with "." as decimal sign and read the same
// way under every locale.

#include "Database.h"

#include <QMap>
#include <QString>
#include <QStringList>

class ZadModels {
public:
    struct Info {
        QString partNumber, version, changed;
    };

    // The name of the key column and the 109 fields of a record, in order.
    static const QString& keyField();
    static const QStringList& recordFields();
    // "Form <n> <base>": a field of output form n.
    static QString formField(int form, const QString& base);

    // The file the program uses: the setting "ZAD Configuration Path" of
    // "Preferences", else "Models.mdb" in the program folder.
    static QString defaultPath();

    // Writes a new models file with the given records (model name -> field
    // texts; fields not given are empty) and its Info record. Replaces
    // nothing: an existing file is an error.
    static void create(const QString& path, const QMap<QString, QMap<QString, QString>>& models, const Info& info);

    // Opens an existing models file. A missing or empty file, or one without
    // the tables, is a KivError that names it; nothing is created.
    void open(const QString& path);
    void close();
    bool isOpen() const { return mDb.isOpen(); }
    QString path() const { return mPath; }

    // The model names, in the file's order.
    QStringList modelNames() const;
    // Makes the record of `model` the selected one; a name the file lacks
    // is an error and leaves no record selected.
    void select(const QString& model);
    QString selected() const { return mSelected; }

    // A field of the selected record as stored. A field the record lacks is
    // the database's item-not-found error, naming the field.
    QString text(const QString& field) const;
    // A field as a number, read with "." as decimal sign only; a text that
    // is no number is a bad-data error naming the field and its text.
    float number(const QString& field) const;
    // Stores a field of the selected record (the text as given).
    void store(const QString& field, const QString& text);

    Info info() const;

private:
    Recordset record(const QString& model) const;
    void requireField(const QString& field) const;

    mutable Database mDb;
    QString mPath;
    QString mSelected;
    QStringList mFields;
};

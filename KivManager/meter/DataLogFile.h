#pragma once

// The file of a meter data log: 8-bit text (code page 1252), one record a
// line ended by CR LF, fields separated by "," and never quoted. Each line
// goes to the disk as it is written, so what a log wrote before it ended,
// however it ended, is in the file.

#include <QFile>
#include <QString>
#include <memory>

class DataLogFile {
public:
    // Creates the file at `path`. An existing file of that name is replaced
    // only once the new one exists: when the new file cannot be made, the
    // old one stays as it was. Throws KivError when it cannot be created.
    static std::unique_ptr<DataLogFile> create(const QString& path);
    ~DataLogFile();

    // Throws KivError when the line cannot be written.
    void writeLine(const QString& line);
    void close();
    QString path() const { return mPath; }

private:
    DataLogFile() = default;
    QString mPath;
    QFile mFile;
};

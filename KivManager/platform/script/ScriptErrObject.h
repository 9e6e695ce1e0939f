#pragma once

#include <QObject>
#include <QString>

// The script's Err object: the last run-time error under On Error Resume
// Next, and Raise to make one.
class ScriptErrObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Number READ number WRITE setNumber)
    Q_PROPERTY(QString Source READ source WRITE setSource)
    Q_PROPERTY(QString Description READ description WRITE setDescription)
public:
    using QObject::QObject;

    int number() const { return mNumber; }
    void setNumber(int n) { mNumber = n; }
    QString source() const { return mSource; }
    void setSource(const QString& s) { mSource = s; }
    QString description() const { return mDescription; }
    void setDescription(const QString& d) { mDescription = d; }

    Q_INVOKABLE void Clear();
    // Raises the error: number, and optionally source and description.
    Q_INVOKABLE void Raise(int number);
    Q_INVOKABLE void Raise(int number, const QString& source);
    Q_INVOKABLE void Raise(int number, const QString& source, const QString& description);

private:
    int mNumber = 0;
    QString mSource;
    QString mDescription;
};

#pragma once

// The plug-in object the three libraries share: their file types, the
// import through the preview, the writers, and the harmonic files with
// the delimiter question. Each library's root object is one of these with
// its format.

#include "PluginFormats.h"
#include "WaveformPlugin.h"

#include <QObject>
#include <QPointer>

class WavePluginObject : public QObject, public WaveformPlugin {
    Q_OBJECT
    Q_INTERFACES(WaveformPlugin)
    Q_PROPERTY(QString Version READ Version CONSTANT)
public:
    explicit WavePluginObject(PluginFormats::Format format, QObject* parent = nullptr);
    ~WavePluginObject() override;

    QString Version() const { return PluginFormats::version(mFormat); }

    bool Init(QObject* host, int dataType) override;
    int FileCount(int dataType) override;
    QString GetFileFilter(int index, int dataType) override;
    int ImportWave(const QString& path, int fileIndex, QString& title, QString& source, QDateTime& dateTime,
                   QString& comments, QList<float>& data) override;
    bool hasExportWave2() const override { return PluginFormats::info(mFormat).exportWave2; }
    int ExportWave2(const QString& path, int fileIndex, const QString& title, const QString& source,
                    const QDateTime& dateTime, const QString& comments, const QList<float>& data) override;
    int ExportWave(const QString& path, int fileIndex, const QList<float>& data) override;
    int ImportHarm(const QString& path, int fileIndex, QList<float>& harmMag, QList<float>& harmPhase) override;
    int ExportHarm(const QString& path, int fileIndex, QList<float>& harmMag, QList<float>& harmPhase) override;

    // The caption the last import gave its preview.
    QString previewCaption() const { return mPreviewCaption; }

private:
    PluginFormats::Format mFormat;
    QPointer<QObject> mHost;
    int mWaveTypes = 0;
    int mHarmonicTypes = 0;
    QString mPreviewCaption;
};

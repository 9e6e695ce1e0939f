#pragma once

// The interface of a waveform plug-in: a Qt plug-in library in the
// program's "Waveforms/Plugins" folder whose root object implements it. The
// waveform library asks it for the file types it reads and writes, and
// hands it the files the user chose.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtPlugin>

class WaveformPlugin {
public:
    // What a file type carries: waveforms or harmonics.
    enum DataType { Waveforms = 1, Harmonics = 2 };

    virtual ~WaveformPlugin() = default;

    // Keeps the host window; false when the plug-in cannot serve that data type.
    virtual bool Init(QObject* host, int dataType) = 0;
    // The number of file types for the data type (0: none).
    virtual int FileCount(int dataType) = 0;
    // The file dialog's entry of type index (from 1): description and
    // pattern joined by "|" ("Sine Tables (*.sin)|*.sin").
    virtual QString GetFileFilter(int index, int dataType) = 0;
    // Reads a waveform file of type fileIndex: 0 with the texts, the date
    // and the samples set; anything else (-100) when it could not be read
    // or the user cancelled (the plug-in has told the user why).
    virtual int ImportWave(const QString& path, int fileIndex, QString& title, QString& source, QDateTime& dateTime,
                           QString& comments, QList<float>& data) = 0;
    // Writes the waveform with its texts; only plug-ins that say so offer it.
    virtual bool hasExportWave2() const { return false; }
    virtual int ExportWave2(const QString& path, int fileIndex, const QString& title, const QString& source,
                            const QDateTime& dateTime, const QString& comments, const QList<float>& data)
    {
        (void)path; (void)fileIndex; (void)title; (void)source; (void)dateTime; (void)comments; (void)data;
        return -100;
    }
    // Writes the samples alone: 0 when written, -100 on a failure.
    virtual int ExportWave(const QString& path, int fileIndex, const QList<float>& data) = 0;
    // Harmonic files: magnitudes in percent and phases in degrees, index =
    // harmonic number; 0 when read or written.
    virtual int ImportHarm(const QString& path, int fileIndex, QList<float>& harmMag, QList<float>& harmPhase) = 0;
    virtual int ExportHarm(const QString& path, int fileIndex, QList<float>& harmMag, QList<float>& harmPhase) = 0;
};

#define WaveformPlugin_iid "org.kivmanager.WaveformPlugin/1"
Q_DECLARE_INTERFACE(WaveformPlugin, WaveformPlugin_iid)

// A waveform plug-in for the host's tests. Its file type reads and writes
// a file of one value a line; a build may refuse Init or give 1023 samples
// and fail every export.

#include "WaveformPlugin.h"

#include <QFile>
#include <QObject>
#include <QTextStream>

// A small plug-in that stores a waveform as text, one value a line, and offers it under two file
// types that share the same reading and writing code. Compile-time macros turn it into a variant
// that refuses Init, or one that loses a sample on import and fails each export, so the host's
// error paths can be tested.
class TestWavePlugin : public QObject, public WaveformPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WaveformPlugin_iid)
    Q_INTERFACES(WaveformPlugin)
public:
    bool Init(QObject*, int dataType) override
    {
#ifdef KIV_TEST_PLUGIN_Refusing
        (void)dataType;
        return false;
#else
        // Harmonics are accepted here although FileCount offers no type for them, which lets a
        // test see a loaded plug-in that adds nothing to the list.
        return dataType == Waveforms || dataType == Harmonics;
#endif
    }
    int FileCount(int dataType) override { return dataType == Waveforms ? 2 : 0; }
    QString GetFileFilter(int index, int dataType) override
    {
        // Indexes count from 1, up to the number FileCount gives.
        if (dataType != Waveforms || index < 1 || index > 2)
            return QString();
        return index == 1 ? QStringLiteral("Line Values (*.lin)|*.lin") : QStringLiteral("Line Values Too (*.li2)|*.li2");
    }
    int ImportWave(const QString& path, int, QString& title, QString& source, QDateTime& dateTime, QString& comments,
                   QList<float>& data) override
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -100;
        data.clear();
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            // Blank lines are skipped, and text that is no number is read as 0. The count is not
            // checked here; that is left to the host.
            if (!line.isEmpty())
                data << line.toFloat();
        }
#ifdef KIV_TEST_PLUGIN_Short
        // A file of 1024 values comes back as 1023, which the host must report as a wrong number
        // of fields.
        if (!data.isEmpty())
            data.removeLast();
#endif
        title = QStringLiteral("From plug-in");
        source = path;
        dateTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        comments = QStringLiteral("none");
        return 0;
    }
    int ExportWave(const QString& path, int, const QList<float>& data) override
    {
#ifdef KIV_TEST_PLUGIN_Short
        (void)path;
        (void)data;
        return -100;
#else
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return -100;
        QTextStream out(&f);
        // The stream writes six significant digits by default, enough for test values such as
        // 79.98.
        for (float v : data)
            out << v << "\n";
        return 0;
#endif
    }
    int ImportHarm(const QString&, int, QList<float>&, QList<float>&) override { return -100; }
    int ExportHarm(const QString&, int, QList<float>&, QList<float>&) override { return -100; }
};

#include "TestWavePlugin.moc"

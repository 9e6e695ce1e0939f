/*
 * Carries out the plug-in interface for one waveform format, fixed at construction. An import
 * passes the path to the preview dialog and takes the samples from it once the dialog has closed;
 * an export builds the whole text first and then writes it in one go. Harmonic files have the same
 * layout for all formats; there the format only picks the settings section of the delimiter
 * question. The import and export calls return 0 or -100.
 */
#include "WavePluginObject.h"

#include "PluginBridge.h"
#include "PluginText.h"
#include "frmDelimit.h"
#include "frmPreview.h"

#include "Cp1252.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <vector>

namespace {

// Writes text in the system's code page, replacing the file.
bool writeFile(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an early
    // return here leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = KivText::toCp1252(text);
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

std::vector<float> samplesOf(const QList<float>& data)
{
    return std::vector<float>(data.begin(), data.end());
}

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

WavePluginObject::WavePluginObject(PluginFormats::Format format, QObject* parent)
    : QObject(parent), mFormat(format), mWaveTypes(PluginFormats::info(format).waveTypes)
{
}

WavePluginObject::~WavePluginObject()
{
    mWaveTypes = 0;
    mHarmonicTypes = 0;
}

bool WavePluginObject::Init(QObject* host, int dataType)
{
    mHost = host;
    return dataType == Waveforms || dataType == Harmonics;
}

int WavePluginObject::FileCount(int dataType)
{
    return dataType == Waveforms ? mWaveTypes : 0;
}

QString WavePluginObject::GetFileFilter(int index, int dataType)
{
    if (dataType != Waveforms)
        return QString();
    return PluginFormats::fileFilter(mFormat, index);
}

int WavePluginObject::ImportWave(const QString& path, int fileIndex, QString& title, QString& source,
                                 QDateTime& dateTime, QString& comments, QList<float>& data)
{
    (void)fileIndex;
    // The file's name, with its extension for the caption and without
    // anything from its first "." for the title.
    QString name = path;
    // Either separator counts: "C:\data\sine.v2.txt" gives "sine.v2.txt" for the caption and
    // "sine" for the title.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    frmPreview preview(mFormat, dialogParent());
    mPreviewCaption = PluginFormats::info(mFormat).previewCaption + name;
    preview.setWindowTitle(mPreviewCaption);
    title = name.section(QLatin1Char('.'), 0, 0);
    source = PluginFormats::sourceText(mFormat);
    if (preview.Init(path, dateTime, comments) != 0)
        return -100;
    // Preset to the cancel value: unless the dialog changes it, the import returns -100. The
    // samples are fetched in either case, so a caller has to go by the return value.
    preview.mResult = 2;
    PluginBridge::runModal(preview);
    const int result = preview.mResult;
    preview.GetData(data);
    return result == 2 ? -100 : 0;
}

// The Ambrel text takes only the comments and the date besides the samples; title and source are
// dropped.
int WavePluginObject::ExportWave2(const QString& path, int fileIndex, const QString& title, const QString& source,
                                  const QDateTime& dateTime, const QString& comments, const QList<float>& data)
{
    (void)fileIndex;
    (void)title;
    (void)source;
    if (mFormat != PluginFormats::Format::Ambrel)
        return -100;
    return writeFile(path, PluginFormats::ambrelText(samplesOf(data), comments, dateTime)) ? 0 : -100;
}

int WavePluginObject::ExportWave(const QString& path, int fileIndex, const QList<float>& data)
{
    switch (mFormat) {
    case PluginFormats::Format::Generic:
        return writeFile(path, PluginFormats::genericText(samplesOf(data))) ? 0 : -100;
    case PluginFormats::Format::Tessor:
        return writeFile(path, PluginFormats::tessorText(samplesOf(data), QDateTime::currentDateTime())) ? 0 : -100;
    case PluginFormats::Format::Ambrel:
        // This call brings no texts, so the header is made from an empty comment and the current
        // time.
        return ExportWave2(path, fileIndex, QString(), QString(), QDateTime::currentDateTime(), QString(), data);
    }
    return -100;
}

int WavePluginObject::ImportHarm(const QString& path, int fileIndex, QList<float>& harmMag, QList<float>& harmPhase)
{
    (void)fileIndex;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -100;
    PluginText::Harmonics h;
    const int result = PluginText::ReadHarmonicFile(KivText::fromCp1252(f.readAll()), h);
    // Handed over even when the reader stopped with -100: the lists then hold what was read up to
    // that line and zeros elsewhere. When the file cannot be opened they stay untouched.
    harmMag = QList<float>(h.magnitude.begin(), h.magnitude.end());
    harmPhase = QList<float>(h.phase.begin(), h.phase.end());
    return result;
}

int WavePluginObject::ExportHarm(const QString& path, int fileIndex, QList<float>& harmMag, QList<float>& harmPhase)
{
    (void)fileIndex;
    bool tab = true;
    {
        frmDelimit ask(PluginFormats::info(mFormat).settingsSection, dialogParent());
        PluginBridge::runModal(ask);
        tab = ask.tabChosen();
    }
    // Harmonic 0 is cleared in the caller's own lists, which come in by reference.
    if (!harmMag.isEmpty())
        harmMag[0] = 0.0f;
    if (!harmPhase.isEmpty())
        harmPhase[0] = 0.0f;
    PluginText::Harmonics h;
    // Shorter lists are filled up with zeros and longer ones cut, as the file has a fixed 50
    // lines.
    for (qsizetype n = 0; n < 50; ++n) {
        h.magnitude[size_t(n)] = n < harmMag.size() ? harmMag[n] : 0.0f;
        h.phase[size_t(n)] = n < harmPhase.size() ? harmPhase[n] : 0.0f;
    }
    return writeFile(path, PluginText::HarmonicFileText(h, tab)) ? 0 : -100;
}

#include "SessionFiles.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "KivError.h"
#include "ProgramValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
struct FileKind {
    QString exportTitle, importTitle, filter, folderKey, defaultFolder;
};

const FileKind& kindOf(SessionFiles::Kind kind)
{
    static const FileKind programs{QStringLiteral("Export program to:"), QStringLiteral("Import program from:"),
                                   QStringLiteral("Program File (*.prg)|*.prg"), QStringLiteral("Output Sequence Path"),
                                   QStringLiteral("Output Sequences")};
    static const FileKind waveforms{QStringLiteral("Export waveform data to:"),
                                    QStringLiteral("Import waveform data from:"),
                                    QStringLiteral("Waveform Data (*.wfd)|*.wfd"), QStringLiteral("Waveform Path"),
                                    QStringLiteral("Waveforms")};
    return kind == SessionFiles::Kind::Program ? programs : waveforms;
}
} // namespace

std::optional<QString> SessionFiles::choose(Kind which, bool forExport)
{
    const FileKind& kind = kindOf(which);
    FileDialogRequest req;
    req.title = forExport ? kind.exportTitle : kind.importTitle;
    req.initialDir = GetSetting(SettingsSection(), kind.folderKey, AppInfo::programPath(kind.defaultFolder));
    req.filter = kind.filter;
    req.overwritePrompt = false;
    const auto chosen =
        forExport ? DialogService::instance().saveFile(req) : DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return std::nullopt;
    SaveSetting(SettingsSection(), kind.folderKey,
                QDir::toNativeSeparators(QFileInfo(chosen->fileName).absolutePath()));
    return chosen->fileName;
}

void SessionFiles::reportSaveFailure(const QString& file, const KivError& e)
{
    MsgBox(QStringLiteral("Unable to save \"") + QFileInfo(file).fileName() +
               QStringLiteral("\". Make sure this file is not currently in use.\r\n") + e.description(),
           vbCritical, QStringLiteral("Error"));
}

void SessionFiles::reportOpenFailure(const QString& file, const KivError& e)
{
    MsgBox(QStringLiteral("Unable to open \"") + QFileInfo(file).fileName() +
               QStringLiteral("\". Make sure this file is not currently in use or is the right format.\r\n") +
               e.description(),
           vbCritical, QStringLiteral("Error"));
}

QByteArray SessionFiles::readWhole(const QString& path, const QString& source)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw KivError(KivErr::BadData, source, f.errorString());
    return f.readAll();
}

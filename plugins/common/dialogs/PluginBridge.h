#pragma once

// What a plug-in takes from the program it runs in. A plug-in library
// carries its own copy of the code it links, so it reaches the program's
// prompts (the dialog service a test may have put in place) and the folder
// of its settings through the application object, where the program
// publishes them. Without them (another host) it shows Qt's own dialogs
// and keeps its settings in the user's configuration folder.

#include "DialogService.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QVariant>

namespace PluginBridge {

inline DialogService* hostDialogs()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? static_cast<DialogService*>(app->property("kivDialogService").value<void*>()) : nullptr;
}

inline int msgBox(const QString& prompt, int style, const QString& title)
{
    if (DialogService* d = hostDialogs())
        return d->msgBox(prompt, style, title);
    QMessageBox box((style & 0x70) == vbCritical ? QMessageBox::Critical : QMessageBox::Information, title, prompt,
                    QMessageBox::Ok);
    box.exec();
    return vbOK;
}

inline int runModal(QDialog& dialog)
{
    if (DialogService* d = hostDialogs())
        return d->runModal(dialog);
    return dialog.exec();
}

// The file of the plug-ins' own settings (application "WavePlugin").
inline QString settingsFile()
{
    QCoreApplication* app = QCoreApplication::instance();
    const QString folder = app ? app->property("kivSettingsFolder").toString() : QString();
    if (!folder.isEmpty())
        return folder + QStringLiteral("/WavePlugin.ini");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/WavePlugin/WavePlugin.ini");
}

} // namespace PluginBridge

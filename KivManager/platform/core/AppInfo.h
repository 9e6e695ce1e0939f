#pragma once

#include <QString>

// Where this copy of the program lives, and what it is called.
namespace AppInfo {

// "Kiv Manager": the application name of the settings store and the title of
// message boxes.
QString title();
// The folder of the executable (no trailing separator). Tests may point it
// at a temporary folder.
QString programFolder();
void setProgramFolder(const QString& folder);
// The executable's file name without extension ("KivManager").
QString exeName();
void setExeName(const QString& name);
// A path below the program folder, built with the platform separator:
// programPath("Meter Data", "Templates").
QString programPath(const QString& a, const QString& b = QString(), const QString& c = QString());
// Major, minor and revision of this build.
int versionMajor();
int versionMinor();
int versionRevision();

} // namespace AppInfo

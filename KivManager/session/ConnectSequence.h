#pragma once

#include "EngineConnect.h"

#include <QList>
#include <QString>

// The in-use rule of a session window's connect, apart from the window.
namespace ConnectSequence {

// A session window as the in-use rule sees it.
struct Session {
    QString fileName;   // its settings database (a live window's cache)
    QString rsrcName;   // its resource (a simulation file's path)
    int mode = 0;       // 2: a live control window
};

// The file a connect of `self` would disturb, or "" when none: a simulation
// file that is this window's own cache or another window's database, or a
// cache of this window on which another live window simulates.
QString fileInUse(const Session& self, const QList<Session>& others);

} // namespace ConnectSequence

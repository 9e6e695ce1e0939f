#pragma once

#include <QList>
#include <QString>
#include <functional>

class KivError;
class SessionReader;
class SessionWriter;

// The controller side of a session window's connect, in its order, apart
// from the window: which files a connect would disturb, opening the link,
// the identity and calibration reads, and how a failure reads.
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

// Creates the cache database and opens the resource. A failure to create
// the cache keeps its error; a failure to open the link is a bad-data error
// that says so. beforeOpen runs right before the resource is opened (the
// link may need closing even when the open fails).
void openLink(SessionReader& reader, const QString& fileTitle, const QString& fileName, const QString& rsrcName,
              bool slave, const std::function<void()>& beforeOpen);

// Reads the controller's identity and calibration into the cache with the
// status reports enabled; the writer shares the reader's link.
void readSettings(SessionReader& reader, SessionWriter* writer);

// The message of a failed open.
QString openFailureText(const KivError& e);
// The message of a failed connect: a read that failed says so first.
QString failureText(long number, const QString& description);

} // namespace ConnectSequence

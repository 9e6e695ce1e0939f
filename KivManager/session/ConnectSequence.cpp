/*
 * Finds a clash between a simulation file and a settings database in both directions: this
 * session's simulation file against its own and the others' databases, then its own database
 * against the simulation files of the live sessions.
 */
#include "ConnectSequence.h"

#include "PathHelpers.h"
#include "clsKiv.h"

namespace ConnectSequence {

QString fileInUse(const Session& self, const QList<Session>& others)
{
    if (clsKiv::IsSimulationResource(self.rsrcName)) {
        const QString sim = ComparablePath(self.rsrcName);
        if (ComparablePath(self.fileName) == sim)
            return self.rsrcName;
        for (const Session& o : others)
            if (ComparablePath(o.fileName) == sim)
                return self.rsrcName;
    }
    const QString cache = ComparablePath(self.fileName);
    for (const Session& o : others)
        if (o.mode == 2 && clsKiv::IsSimulationResource(o.rsrcName) && ComparablePath(o.rsrcName) == cache)
            return self.fileName;
    return QString();
}

} // namespace ConnectSequence

#include "ConnectSequence.h"

#include "KivError.h"
#include "PathHelpers.h"
#include "SessionParts.h"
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

void openLink(SessionReader& reader, const QString& fileTitle, const QString& fileName, const QString& rsrcName,
              bool slave, const std::function<void()>& beforeOpen)
{
    reader.InitCacheTable(fileTitle, fileName);
    reader.setSlaveMode(slave);
    try {
        reader.rsrcName(rsrcName);
        if (beforeOpen)
            beforeOpen();
        reader.OpenRsrc();
    } catch (const KivError& e) {
        throw KivError(KivErr::BadData, e.source(), openFailureText(e));
    }
}

void readSettings(SessionReader& reader, SessionWriter* writer)
{
    reader.SetInBufferSize();
    if (writer)
        writer->setKiv(reader.mKiv());
    reader.SaveInfo();
    SessionLink* link = reader.kiv();
    if (!link)
        throw KivError(KivErr::BadData, QStringLiteral("frmViewEdit"), QStringLiteral("No controller session is open."));
    link->Wr(QStringLiteral(":STAT:OPER:ENAB 6144;*ESE 193"));
    reader.SaveKFactors();
}

QString openFailureText(const KivError& e)
{
    if (e.number() == 3051 || e.number() == 3045)
        return QStringLiteral("Error Opening KIV Interface Connection.\r\n") + e.description();
    return QStringLiteral("Error Opening KIV Interface Connection.\r\n"
                          "Make sure you specify a valid GPIB address, serial port or simulation file.\r\n") +
           e.description();
}

QString failureText(long number, const QString& description)
{
    if (number != 0 && number != KivErr::BadData)
        return QStringLiteral("Error reading KIV Settings. ") + description;
    return description;
}

} // namespace ConnectSequence

/*
 * Reads and writes the five instrument choices as text under one settings section. stored() and
 * store() share their key names, so a key changed in one of them must change in the other or the
 * saved choice is lost at the next start.
 */
#include "ZadInterface.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "VisaResource.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kSection = QStringLiteral("ZAD Interface");
}

QString ZadInterface::simulationFolder()
{
    return QDir(AppInfo::programFolder()).filePath(QStringLiteral("Simulate"));
}

bool ZadInterface::isSimulationFile(const QString& choice)
{
    return VisaResource::isSimulationPath(choice);
}

ZadInterface ZadInterface::stored()
{
    // With nothing stored, the two controllers fall back to .mdb files in this folder, while load,
    // digitizer and multimeter fall back to bench().
    const QDir sim(simulationFolder());
    ZadInterface i;
    i.kiv = GetSetting(kSection, QStringLiteral("KIV"), sim.filePath(QStringLiteral("KIV-74.mdb")));
    i.osc = GetSetting(kSection, QStringLiteral("KIV Oscillator"), sim.filePath(QStringLiteral("KIV-7.mdb")));
    i.load = GetSetting(kSection, QStringLiteral("Load"), bench());
    i.daq = GetSetting(kSection, QStringLiteral("Daq6133"), bench());
    i.hp = GetSetting(kSection, QStringLiteral("HP34401"), bench());
    return i;
}

void ZadInterface::store() const
{
    SaveSetting(kSection, QStringLiteral("KIV"), kiv);
    SaveSetting(kSection, QStringLiteral("KIV Oscillator"), osc);
    SaveSetting(kSection, QStringLiteral("Load"), load);
    SaveSetting(kSection, QStringLiteral("Daq6133"), daq);
    SaveSetting(kSection, QStringLiteral("HP34401"), hp);
}

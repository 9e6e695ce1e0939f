#include "ZadStationAdapter.h"

#include "frmZAD.h"

#include <QCheckBox>
#include <QLabel>

QString ZadStationAdapter::modelsInfo(const QString& field) const
{
    const ZadModels::Info info = mWindow.models().info();
    if (field == QLatin1String("Part Number"))
        return info.partNumber;
    if (field == QLatin1String("Version"))
        return info.version;
    if (field == QLatin1String("Changed"))
        return info.changed;
    return {};
}

QString ZadStationAdapter::lblInterface() const { return mWindow.lblInterface->text(); }
bool ZadStationAdapter::oscGainPot() const { return mWindow.ckbOscPots->isChecked(); }
void ZadStationAdapter::setLblAdjust(const QString& text) { mWindow.lblAdjust->setText(text); }
void ZadStationAdapter::setLblResults(const QString& text) { mWindow.lblResults->setText(text); }
bool ZadStationAdapter::operatorOK() const { return mWindow.operatorOK(); }

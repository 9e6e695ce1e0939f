#include "ZadSessionAdapter.h"

#include "ControllerEngine.h"
#include "SettingsLoad.h"

QString ZadSessionAdapter::mIdn() const { return engine().identity().mIdn; }
QString ZadSessionAdapter::mModel() const { return engine().identity().mModel; }
QString ZadSessionAdapter::mSerialNum() const { return engine().identity().mSerialNum; }
QString ZadSessionAdapter::mSupportedForms() const { return engine().identity().mSupportedForms; }
float ZadSessionAdapter::mFirmwareRev() const { return engine().identity().mFirmwareRev; }
bool ZadSessionAdapter::mHasProgZo() const { return engine().identity().mHasProgZo; }
bool ZadSessionAdapter::mHasPHAS1() const { return engine().identity().mHasPHAS1; }
bool ZadSessionAdapter::mHasCurrProt() const { return engine().identity().mHasCurrProt; }
QString ZadSessionAdapter::numText(int index) const { return engine().setup().text(index); }
QString ZadSessionAdapter::cboText(int index) const { return engine().setup().currentText(index); }

QRgb ZadSessionAdapter::lblColor(int index) const
{
    const ControllerIdentity& id = engine().identity();
    const QueryFlagFields f = QueryFlagRules(id.mQueryFlags, id.mHasProgZo, engine().session().editable, id.mModel);
    bool red = false;
    switch (index) {
    case 22: red = f.redVoltLimits; break;
    case 29: red = f.redRange; break;
    case 31: red = f.redAmpsVolts; break;
    case 32: red = f.redCtLocation; break;
    case 33: red = f.redAmplifiers; break;
    default: break;
    }
    return red ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
}

#pragma once

// The controller engine of the unit under test as the ZAD steps read it
// (the session window's values) and its kFactors page. The engine is
// asked for at every call: a reconnect may replace what it holds.

#include "ZadEngineKFactorPage.h"
#include "ZadInterfaces.h"

#include <functional>

class ControllerEngine;

class ZadSessionAdapter : public ZadSessionView, public ZadEngineKFactorPage {
public:
    explicit ZadSessionAdapter(std::function<ControllerEngine*()> engine) : ZadEngineKFactorPage(std::move(engine)) {}

    // ZadSessionView
    QString mIdn() const override;
    QString mModel() const override;
    QString mSerialNum() const override;
    QString mSupportedForms() const override;
    float mFirmwareRev() const override;
    bool mHasProgZo() const override;
    bool mHasPHAS1() const override;
    bool mHasCurrProt() const override;
    QString numText(int index) const override;
    QString cboText(int index) const override;
    QRgb lblColor(int index) const override;
};

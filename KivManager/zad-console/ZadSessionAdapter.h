#pragma once

// The controller engine of the unit under test as the ZAD steps read it
// (the session window's values) and its kFactors page (table(0) over the
// cache table kFactors, the exchanges with the controller). The engine is
// asked for at every call: a reconnect may replace what it holds.

#include "ZadInterfaces.h"

#include <QList>
#include <QStringList>
#include <functional>

class ControllerEngine;

class ZadSessionAdapter : public ZadSessionView, public ZadKFactorPage {
public:
    explicit ZadSessionAdapter(std::function<ControllerEngine*()> engine) : mEngine(std::move(engine)) {}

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

    // ZadKFactorPage: the cells show the cache's numbers in the user's
    // locale.
    int rowCount() const override { return int(mCells.size()); }
    int columnCount() const override { return mCells.isEmpty() ? 0 : int(mCells.first().size()); }
    bool rowHidden(int) const override { return false; }
    QString cellText(int row, int column) const override { return mCells.value(row).value(column); }
    void setCellText(int row, int column, const QString& text) override;
    void selectTab() override;
    void cmdRefresh() override;
    void SaveKFactor(int row, int column) override;
    void UpdatekFactors(bool send) override;
    void ReadKFactors(bool query) override;
    void cmdExecute() override;

private:
    ControllerEngine& engine() const;
    QList<QStringList> mCells;
    int mForm = 3; // the output form the shown factors are for
    std::function<ControllerEngine*()> mEngine;
};

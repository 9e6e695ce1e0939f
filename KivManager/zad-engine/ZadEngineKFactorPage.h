#pragma once

// The kFactors page of the unit's session (table(0) over the cache table
// kFactors) over a controller engine, as the steps use it: the cells show
// the cache's factors as the run writes a kFactor (KFactorText: seven
// significant digits, the user's decimal sign), an edited cell is stored
// with ".", and the exchanges with the controller are the session's. The
// engine is asked for at every call: a reconnect may replace what it holds.

#include "ZadInterfaces.h"

#include <QList>
#include <QStringList>
#include <functional>

class ControllerEngine;

class ZadEngineKFactorPage : public ZadKFactorPage {
public:
    explicit ZadEngineKFactorPage(std::function<ControllerEngine*()> engine) : mEngine(std::move(engine)) {}

    int rowCount() const override { return int(mCells.size()); }
    int columnCount() const override { return mCells.isEmpty() ? 0 : int(mCells.first().size()); }
    bool rowHidden(int) const override { return false; }
    QString cellText(int row, int column) const override { return mCells.value(row).value(column); }
    // A cell outside the page raises -123 and changes nothing.
    void setCellText(int row, int column, const QString& text) override;
    void selectTab() override;
    void cmdRefresh() override;
    void SaveKFactor(int row, int column) override;
    void UpdatekFactors(bool send) override;
    void ReadKFactors(bool query) override;
    void cmdExecute() override;

protected:
    // The engine; "KIV Not Connected" (-123) when there is none.
    ControllerEngine& engine() const;

private:
    std::function<ControllerEngine*()> mEngine;
    QList<QStringList> mCells;
    int mForm = 3; // the output form the shown factors are for
};

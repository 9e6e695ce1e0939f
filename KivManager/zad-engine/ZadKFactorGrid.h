#pragma once

// The kFactors page of the unit under test over its controller engine:
// table(0) shows the cache table kFactors (the numbers in the user's
// locale), stores edited cells in the cache with ".", and exchanges the
// factors with the controller as the session window does. The engine is
// asked for at every call: a reconnect may replace what it holds.

#include "ZadInterfaces.h"

#include <QList>
#include <QStringList>
#include <functional>

class ControllerEngine;

class ZadKFactorGrid : public ZadKFactorPage {
public:
    explicit ZadKFactorGrid(std::function<ControllerEngine*()> engine) : mEngine(std::move(engine)) {}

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

protected:
    // The engine; "KIV Not Connected" (-123 "KIV") when there is none.
    ControllerEngine& engine() const;

private:
    QList<QStringList> mCells;
    int mForm = 3; // the output form the shown factors are for
    std::function<ControllerEngine*()> mEngine;
};

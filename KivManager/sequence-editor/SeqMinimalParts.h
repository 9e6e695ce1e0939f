#pragma once

// The sequence editor's transient view and adjust panel at their smallest:
// the transient view keeps the program it was last given, the adjust panel
// its texts and check boxes. Neither draws anything. The editor's windows
// build on the first (SeqHelperWindows) and replace the second
// (SeqAdjustPanel); an editor made without windows uses them as they are.

#include "SequenceServices.h"

#include <QMap>
#include <QString>
#include <array>
#include <vector>

class MinimalTransientView : public SeqTransient {
public:
    void UpdateGrid(Database& db, int program, Recordset* segmentRows, bool reset) override;

    QMap<QString, QString> programRow;   // field -> text of the program shown
    int segmentCount = 0;

    QString caption() const override { return mCaption; }
    void setCaption(const QString& caption) override { mCaption = caption; }

private:
    QString mCaption;
};

class MinimalAdjustPanel : public SeqAdjust {
public:
    void setVoltLimMin(const QString& t) override { VoltLimMin = t; }
    void setVoltLimMax(const QString& t) override { VoltLimMax = t; }
    void setFreqLimMin(const QString& t) override { FreqLimMin = t; }
    void setFreqLimMax(const QString& t) override { FreqLimMax = t; }
    void setRamp(const QString& t) override { Ramp = t; }
    void setRampRowVisible(bool v) override { rampRowVisible = v; }
    void hide() override { hidden = true; }
    QString freqLimMinText() const override { return FreqLimMin; }
    QString freqLimMaxText() const override { return FreqLimMax; }
    QString voltLimMinText() const override { return VoltLimMin; }
    QString voltLimMaxText() const override { return VoltLimMax; }
    QString rampText() const override { return Ramp; }
    int mode() const override { return mMode; }
    int seg() const override { return mSeg; }
    bool isVisible() const override { return !hidden; }
    void CheckBoxState(int index, int state) override
    {
        if (state != 0 && index >= 1 && index <= 3)
            checkBox[index - 1] = state - 1;
    }
    void SetupChanged(const QString& name, const QString& value) override;
    void RefreshControls(int mode, bool force, int index) override;
    void ShowAdjust(int y, int x, int mode, bool force, int index) override;

    QString VoltLimMin, VoltLimMax, FreqLimMin, FreqLimMax, Ramp;
    bool rampRowVisible = true;
    bool hidden = true;
    int mMode = 0;
    int mSeg = 0;
    std::array<int, 3> checkBox{0, 0, 0};
};

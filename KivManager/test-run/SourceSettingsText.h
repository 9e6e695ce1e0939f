#pragma once

#include <QString>

class ControllerEngine;

// The source's settings as the session's own views write them out: the
// setup, the calibration factors and the programmable-impedance
// calibration. Texts come from what the session holds; nothing is asked of
// the controller.
class SourceSettingsText {
public:
    virtual ~SourceSettingsText() = default;
    // One "label: value" line per setting, each ending in CR LF.
    virtual QString setupText() = 0;
    // The kFactors table: field names, then one line per row, cells joined
    // by TAB, every line ending in CR LF ("" without the table).
    virtual QString kFactorsText() = 0;
    // Whether the source has a programmable output impedance.
    virtual bool hasProgZo() const = 0;
    // The direct and the transformer-coupled impedance tables, joined by
    // CR LF ("" for a source without programmable impedance).
    virtual QString progZoCalText() = 0;
};

// Over a session engine's settings cache. A table the cache does not hold
// gives an empty text.
class EngineSettingsText : public SourceSettingsText {
public:
    explicit EngineSettingsText(ControllerEngine& engine) : mEngine(engine) {}
    QString setupText() override;
    QString kFactorsText() override;
    bool hasProgZo() const override;
    QString progZoCalText() override;

private:
    ControllerEngine& mEngine;
};

#pragma once

#include "KivError.h"
#include "NumberText.h"
#include "ZadInterfaces.h"

#include <QMap>
#include <QStringList>
#include <array>
#include <functional>

// A load panel that keeps its controls' values and records, in order,
// every relay the steps switch ("R7+", "R7-", "C0+", "N-", ...). A relay
// listed in failOn fails as the panel's port would.
class FakeLoadPanel : public ZadLoad {
public:
    QStringList log;
    QStringList failOn;
    std::array<bool, 24> resistors{};
    std::array<bool, 3> capacitors{};
    std::array<int, 3> ranges{};
    std::array<double, 3> voltsOf{};
    std::array<QString, 3> amps, ohms;
    int contactorOption = 0;
    bool power = false, isolationOn = false, chassisOn = false, neutralOn = true, dcOffsetOn = false;
    int sense = 1, hpPhase = 0;

    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Fake load"); }

    int contactor() const override { return contactorOption; }
    void setContactor(int option) override { optContactor_Click(option); }
    void optContactor_Click(int option) override
    {
        contactorOption = option;
        resistors.fill(false);
        capacitors.fill(false);
        neutralOn = true;
        log << QStringLiteral("K%1").arg(option);
    }
    bool loadOnOff() const override { return power; }
    void setLoadOnOff(bool on) override { power = on; }
    int range(int c) const override { return ranges.at(size_t(c)); }
    void setRange(int c, int index) override { ranges.at(size_t(c)) = index; }
    double volts(int c) const override { return voltsOf.at(size_t(c)); }
    void setVolts(int c, double v) override { voltsOf.at(size_t(c)) = v; }
    QString ampsText(int c) const override { return amps.at(size_t(c)); }
    void setAmpsText(int c, const QString& t) override { amps.at(size_t(c)) = t; }
    void txtAmps_LostFocus(int c) override
    {
        const double a = KivText::parseInvariant(amps.at(size_t(c))).value_or(0);
        ohms.at(size_t(c)) = a != 0 ? KivText::formatInvariant(voltsOf.at(size_t(c)) / a, u"0.000")
                                    : QStringLiteral("8000");
    }
    QString ohmsText(int c) const override { return ohms.at(size_t(c)); }
    bool resistor(int k) const override { return resistors.at(size_t(k)); }
    void setResistor(int k, bool on) override { switchRelay(QStringLiteral("R%1").arg(k), resistors.at(size_t(k)), on); }
    bool capacitor(int i) const override { return capacitors.at(size_t(i)); }
    void setCapacitor(int i, bool on) override { switchRelay(QStringLiteral("C%1").arg(i), capacitors.at(size_t(i)), on); }
    bool isolation() const override { return isolationOn; }
    void setIsolation(bool on) override { isolationOn = on; }
    bool chassis() const override { return chassisOn; }
    void setChassis(bool on) override { chassisOn = on; }
    bool neutral() const override { return neutralOn; }
    void setNeutral(bool on) override { switchRelay(QStringLiteral("N"), neutralOn, on); }
    bool dcOffset() const override { return dcOffsetOn; }
    void setDcOffset(bool on) override { dcOffsetOn = on; }
    void setSense(int index) override { sense = index; }
    void setHpPhase(int index) override { hpPhase = index; }
    QString GetConfiguration() const override { return QStringLiteral("Contactor: %1").arg(contactorOption); }

private:
    void switchRelay(const QString& name, bool& relay, bool on)
    {
        const QString entry = name + (on ? u'+' : u'-');
        if (failOn.contains(entry))
            throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("Port write failed: ") + entry);
        relay = on;
        log << entry;
    }
};

// A model's record held in memory, read as the models file reads it.
class FakeModelRecord : public ZadModelRecord {
public:
    QMap<QString, QString> fields;
    QString text(const QString& field) const override
    {
        if (!fields.contains(field))
            throw KivError(3265, QStringLiteral("Models"),
                           QStringLiteral("Item not found in this collection.\r\nThe models record has no field \"%1\".")
                               .arg(field));
        return fields.value(field);
    }
    float number(const QString& field) const override
    {
        const QString t = text(field);
        const auto v = KivText::parseInvariantSingle(t);
        if (!v)
            throw KivError(KivErr::BadData, QStringLiteral("Models"),
                           QStringLiteral("The field \"%1\" holds \"%2\", which is not a number.").arg(field, t));
        return *v;
    }
};

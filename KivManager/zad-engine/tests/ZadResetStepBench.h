#pragma once

// The bench of the ProgZo and factory reset steps: the shared bench's
// console and fakes (ZadSimBench.h), and what these two steps need besides:
// a digitizer meter that reads the output as an impedance drops it under
// load, the session's kFactors page over the controller engine's cache,
// and a station whose KIV connect button disconnects and connects the
// session again.

#include "CalTables.h"
#include "CalibrationExchanges.h"
#include "SessionReads.h"
#include "ZadInstrumentFakes.h"
#include "ZadSimBench.h"
#include "ZadProgZoCal.h"

#include <QLocale>

#include <algorithm>

// table(0) of the session over the controller engine's cache (the cells in
// the user's locale), its exchanges with the controller as the session
// window makes them.
class EngineKFactorPage : public ZadKFactorPage {
public:
    explicit EngineKFactorPage(ControllerEngine& kiv) : mKiv(kiv) {}
    QStringList log; // "tab", "read", "send" in order
    int rowCount() const override { return int(mCells.size()); }
    int columnCount() const override { return mCells.isEmpty() ? 0 : int(mCells.first().size()); }
    bool rowHidden(int) const override { return false; }
    QString cellText(int r, int c) const override { return mCells.value(r).value(c); }
    void setCellText(int r, int c, const QString& t) override { mCells[r][c] = t; }
    void selectTab() override
    {
        log << QStringLiteral("tab");
        ReadKFactors(false);
    }
    void cmdRefresh() override
    {
        UpdatekFactors(false);
        ReadKFactors(true);
    }
    void SaveKFactor(int r, int c) override { ::SaveKFactor(mKiv.database(), mCells[r][0], mCells[0][c], mCells[r][c]); }
    void UpdatekFactors(bool send) override
    {
        log << (send ? QStringLiteral("send %1").arg(mForm) : QStringLiteral("read"));
        SessionReader* reader = mKiv.reader();
        CalibrationExchanges::Reads reads;
        reads.form = [reader] { return reader->GetForm(); };
        reads.kFactors = [reader] { reader->SaveKFactors(); };
        CalibrationExchanges(mKiv, reader->kiv()).UpdatekFactors(send, mForm, reads);
    }
    void ReadKFactors(bool query) override
    {
        if (query)
            mForm = mKiv.reader()->GetForm();
        const CalTable t = ReadCalTable(mKiv.database(), QStringLiteral("kFactors"));
        mCells.clear();
        mCells << t.fields;
        for (const QStringList& row : t.rows) {
            QStringList shown{row.value(0)};
            for (int c = 1; c < t.fields.size(); ++c) {
                const auto v = KivText::parseInvariant(row.value(c));
                shown << (v ? QLocale().toString(*v, 'g', 7) : row.value(c));
            }
            mCells << shown;
        }
    }
    void cmdExecute() override { mKiv.SetExecute(true); }

private:
    ControllerEngine& mKiv;
    QList<QStringList> mCells;
    int mForm = 3;
};

// The digitizer's meter on the bench: every phase at the volts the load
// panel was set for, less the load's current times the output impedance.
// With ProgZo off that is the unit's own impedance; with ProgZo on, the
// programmed ohms plus what the form's direct calibration leaves
// uncorrected (own impedance - calibration).
class ImpedanceMeter : public FakeDigitizerMeter {
public:
    ImpedanceMeter(ZadStepLog& log, ControllerEngine& kiv, FakeLoadPanel& load) : FakeDigitizerMeter(log), mKiv(kiv), mLoad(load) {}
    float ownOhms = 0.05f;
    int refreshes = 0;
    std::function<void()> onRefresh;
    void RefreshVoltsAmps() override
    {
        FakeDigitizerMeter::RefreshVoltsAmps();
        ++refreshes;
        if (onRefresh)
            onRefresh();
        const int kivForm = std::clamp(int(KivText::leadingNumber(mKiv.setup().currentText(0))), 1, 3);
        const int form = kivForm == 3 ? 3 : 1;
        const bool progZo = mKiv.setup().checked(1);
        const float prog = float(KivText::parseInvariant(mKiv.setup().text(5)).value_or(0));
        const float calibration = float(KivText::parseInvariant(ZadProgZoGrid(mKiv, 1).cellText(kivForm, 1)).value_or(0));
        const float ohms = progZo ? prog + ownOhms - calibration : ownOhms;
        for (int p = 1; p <= 3; ++p) {
            const int channel = form == 3 ? p - 1 : 0;
            const float volts = float(mLoad.volts(channel));
            const float amps = float(KivText::parseInvariant(mLoad.ampsText(channel)).value_or(0));
            mVolts[size_t(p)] = volts - amps * ohms;
            mAmps[size_t(p)] = amps;
        }
    }
    // Rows 1 (Vrms) and 2 (Arms) of the phases; the other rows as the base
    // fake's cells give them.
    QString gridVI(int row, int column) const override
    {
        if ((row == 1 || row == 2) && column >= 1 && column <= 3)
            return QLocale().toString(double(row == 1 ? mVolts[size_t(column)] : mAmps[size_t(column)]), 'f', 4);
        return FakeDigitizerMeter::gridVI(row, column);
    }

private:
    ControllerEngine& mKiv;
    FakeLoadPanel& mLoad;
    std::array<float, 4> mVolts{}, mAmps{};
};

// The station: the KIV connect button connects and disconnects the session.
class ReconnectingStation : public ZadFakeStation {
public:
    std::function<void(bool)> kivButton;
    void setConnectButton(ZadInstrumentKind kind, bool on) override
    {
        ZadFakeStation::setConnectButton(kind, on);
        if (kind == ZadInstrumentKind::Kiv && kivButton)
            kivButton(on);
    }
};

// The shared bench's instruments (ZadStepFakes.h) with the impedance meter
// as the digitizer's meter, the kFactors page and the station: every
// instrument a run of all sixteen rows reaches.
struct ResetStepBench : ZadStepInstruments {
    ZadFakeClock clock;
    ZadKivConsole console{clock};
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    ControllerEngine kiv;
    EngineConnect connect{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    LinkControls controls{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    ZadFakeModel model;
    ImpedanceMeter zoMeter{log, kiv, load};
    EngineKFactorPage kFactors{kiv};
    ReconnectingStation station;
    ZadEngine engine{wiring()};
    EngineConnect::Target target;
    // Every command written to the controller, as written (raw ones too).
    QStringList sent;

    explicit ResetStepBench(const QString& resource)
    {
        console.engine = &engine;
        console.kiv = &kiv;
        meter.console = &console;
        kiv.session().mode = 2;
        kiv.session().editable = true;
        kiv.setReader(std::make_unique<LinkReader>());
        kiv.setControls(&controls);
        const QString folder = TestEnv::freshFolder(QStringLiteral("resetsteps"));
        target = {QStringLiteral("cache.mdb"), QDir(folder).filePath(QStringLiteral("cache.mdb")), resource, 0};
        station.kivButton = [this](bool on) {
            if (on)
                connectKiv();
            else
                connect.Disconnect();
        };
        connectKiv();
        model.fields = {{"Form 1 Volt Set", "120"},         {"Form 2 Volt Set", "240"},
                        {"Form 3 Volt Set", "120"},         {"Nominal Current", "10"},
                        {"ProgZo Direct Tol", "5"},         {"ProgZo Xfmr Tol", "10"},
                        {"ProgZo Max Delta Volts Pct", "5"}};
        sent.clear();
    }
    ~ResetStepBench() { connect.Disconnect(); }

    void connectKiv()
    {
        connect.Connect(target);
        if (clsKiv* k = kiv.reader()->mKiv())
            QObject::connect(k, &clsKiv::SentString, &kiv, [this](const QString& t) { sent << t; });
        if (kiv.connected())
            kiv.RefreshSetup();
    }

    ZadWiring wiring()
    {
        ZadWiring w = stepWiring(*this);
        w.digitizerMeter = &zoMeter;
        w.kFactors = &kFactors;
        w.station = &station;
        return w;
    }

    void runStep(int row, ZadEngine::StepProc proc) { runStepAlone(engine, console, row, std::move(proc)); }
    SimController* sim() { return SimLink::of(*kiv.reader()->mKiv()); }
    QString ask(const QString& query)
    {
        kiv.link()->Wr(query);
        return kiv.link()->Rd().trimmed();
    }
    qsizetype sentAt(const QString& head, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < sent.size(); ++i)
            if (sent[i].startsWith(head))
                return i;
        return -1;
    }
    std::string sentText() const { return sent.join(QStringLiteral(" | ")).toStdString(); }
};

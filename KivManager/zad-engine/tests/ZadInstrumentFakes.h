/*
 * Lets tests drive a ZadEngine without hardware. A test builds a ZadInstrumentRig, sets the public
 * fields and callbacks of its fakes, runs engine methods and then compares the fields, the log
 * lines and the result files with what it expects. Setters mostly just store their value, while
 * operations whose order matters also add a log line. The callbacks run inside the call they
 * belong to, so a test can change readings or report an error in the middle of a step. The fakes
 * refer to the rig's log and the engine points to the fakes, so all of them must live as long as
 * the rig.
 */
#pragma once

// Stand-ins for the digitizer, its meter, the controller meter, the
// session's kFactors page, the session window's values and the station
// entries of the ZAD window. Each keeps what the steps set and records the
// operations in one shared log, so tests can check their order.

#include "KivError.h"
#include "NumberText.h"
#include "ZadFakes.h"
#include "ZadInterfaces.h"

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// One list for all instruments, so the position of a line shows its order across them, such as a
// "sense" line before a "save" line.
struct ZadFakeLog {
    QStringList lines;
    void add(const QString& line) { lines << line; }
};

class ZadFakeDigitizer : public ZadDigitizer {
public:
    explicit ZadFakeDigitizer(ZadFakeLog& log) : mLog(log) {}
    // Indexed by the number given to txt() and setTxt(), 0 to 7; at() throws std::out_of_range for
    // anything else.
    std::array<QString, 8> entries{"60", "4", "10000", "50", "1", "1", "2500", "2"};
    int form = 3;
    int maxHarm = 51;
    QString samplesCaption = QStringLiteral("Samples in Graph: 10000");
    QString freqCaption = QStringLiteral("Measured Freq: 60.00000 Hz");
    QString errorOnConnect; // reported through onError when connecting
    std::function<void(const QString&)> onError;

    void Connect() override
    {
        mLog.add(QStringLiteral("daq connect"));
        // Needs both the text and the callback; with either missing the connect succeeds quietly.
        // The log line is already written, so a failed connect still shows up there.
        if (!errorOnConnect.isEmpty() && onError)
            onError(errorOnConnect);
    }
    void Disconnect() override { mLog.add(QStringLiteral("daq disconnect")); }
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Fake digitizer"); }
    QString txt(int i) const override { return entries.at(size_t(i)); }
    void setTxt(int i, const QString& t) override
    {
        entries.at(size_t(i)) = t;
        mLog.add(QStringLiteral("daq txt(%1) %2").arg(i).arg(t));
    }
    void setCboForm(int index) override
    {
        // The list index counts from 0 and the form from 1: index 2 selects form 3.
        form = index + 1;
        mLog.add(QStringLiteral("daq form %1").arg(form));
    }
    void setNumMaxHarm(int v) override { maxHarm = v; }
    // Only captions 19 and 20 carry text; any other index gives an empty string rather than an
    // error.
    QString lbl(int i) const override { return i == 19 ? samplesCaption : i == 20 ? freqCaption : QString(); }
    QString GetConfigShort() const override { return QStringLiteral("Interface: PXI1\r\nSN: 1\r\n"); }
    QString GetConfigDetail() const override { return QStringLiteral("Memory: 16 MB\r\n"); }

private:
    ZadFakeLog& mLog;
};

class ZadFakeDigitizerMeter : public ZadDigitizerMeter {
public:
    explicit ZadFakeDigitizerMeter(ZadFakeLog& log) : mLog(log)
    {
        // One name for each of the 17 grid rows, row 0 being the heading. A new row means changing
        // this list, the loop bound, the grid's size and gridRows() together.
        const QStringList names{"Function", "Vrms", "Arms", "VA",     "Watts", "PF",    "Vpk",   "Apk",  "Vcf",
                                "Acf",      "Freq", "Vthd", "Vthd+N", "Vfund", "Athd", "Athd+N", "Afund"};
        for (int r = 0; r < 17; ++r)
            grid[size_t(r)][0] = names.at(r);
        grid[0][1] = QStringLiteral("Phase A");
        grid[0][2] = QStringLiteral("Phase B");
        grid[0][3] = QStringLiteral("Phase C");
    }
    // Column 0 holds the row names and columns 1 to 3 the phases. Reading cells stay empty until a
    // test or onRefresh fills them.
    std::array<std::array<QString, 4>, 17> grid{};
    std::array<QString, 3> voltPhase{"0", "120", "240"};
    std::array<QString, 3> ampPhase{"1", "121", "241"};
    QString sync = QStringLiteral("0");
    std::array<bool, 3> volts{true, true, true};
    std::array<bool, 3> amps{true, true, true};
    int width = 9000, height = 6000;
    int refreshes = 0;
    // Runs at each RefreshVoltsAmps (the readings of that capture, or an
    // error the digitizer reports).
    std::function<void(ZadFakeDigitizerMeter&)> onRefresh;

    void mnuMeterVoltsAmps_Click() override { mLog.add(QStringLiteral("daq view VI")); }
    void mnuMeterWave_Click() override { mLog.add(QStringLiteral("daq view WAVE")); }
    void RefreshVoltsAmps() override
    {
        // Counted before onRefresh runs, so the callback sees 1 on the first capture and can give
        // different readings for each one.
        ++refreshes;
        mLog.add(QStringLiteral("daq refresh"));
        if (onRefresh)
            onRefresh(*this);
    }
    int gridRows() const override { return 17; }
    QString gridVI(int r, int c) const override { return grid.at(size_t(r)).at(size_t(c)); }
    QString lblVoltPhase(int i) const override { return voltPhase.at(size_t(i)); }
    QString lblAmpPhase(int i) const override { return ampPhase.at(size_t(i)); }
    QString lblSync() const override { return sync; }
    void setCkbVolts(int i, bool on) override { volts.at(size_t(i)) = on; }
    void setCkbAmps(int i, bool on) override { amps.at(size_t(i)) = on; }
    // Here the phase counts from 0, unlike in ZadEngine::PhaseName: index 1 is "Phase B".
    QString ckbVoltsCaption(int i) const override { return QStringLiteral("Phase ") + QChar(u'A' + i); }
    // The index is worked into the colour, here and for the amps, so a test can tell from a colour
    // which trace it belongs to.
    QRgb ckbVoltsColor(int i) const override { return qRgb(200, 0, i); }
    QRgb ckbAmpsColor(int i) const override { return qRgb(0, 200, i); }
    void setWindowSize(int w, int h) override
    {
        width = w;
        height = h;
    }
    // The graph at the window's size, 15 twips a pixel.
    QImage graphImage() const override
    {
        // The default 9000 by 6000 twips gives 600 by 400 pixels. A side below 15 twips divides to
        // 0 and leaves a null image.
        QImage image(width / 15, height / 15, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

private:
    ZadFakeLog& mLog;
};

class ZadFakeKivMeter : public ZadKivMeter {
public:
    explicit ZadFakeKivMeter(ZadFakeLog& log) : mLog(log) {}
    // Starts out empty; onRefresh is the place to fill it, as it runs within RefreshVoltsAmps.
    std::array<std::array<QString, 4>, 11> grid{};
    QString data;
    std::array<bool, 3> voltBoxes{}, ampBoxes{};
    // Defaults that suit KivAngleChecks: with a tolerance of 10, phase B's volt angle 120 lies in
    // 110 to 130, and so does its amp angle 125, measured against the volt angle.
    std::array<float, 3> voltAngles{0, 120, 240}, ampAngles{5, 125, 245};
    int width = 9000, height = 6000;
    std::function<void(ZadFakeKivMeter&)> onRefresh;
    std::function<void()> onWaveforms;

    void mnuMeterVoltsAmps_Click() override { mLog.add(QStringLiteral("kiv view VI")); }
    void mnuMeterWave_Click() override { mLog.add(QStringLiteral("kiv view WAVE")); }
    void RefreshVoltsAmps(bool readForm) override
    {
        // The flag is logged as a number, so reading the form too shows as "kiv refresh 1".
        mLog.add(QStringLiteral("kiv refresh %1").arg(readForm));
        if (onRefresh)
            onRefresh(*this);
    }
    QString gridVI(int r, int c) const override { return grid.at(size_t(r)).at(size_t(c)); }
    QString mVIData() const override { return data; }
    void RefreshWaveforms() override
    {
        // Logged before the callback, so lines that onWaveforms adds come after this one.
        mLog.add(QStringLiteral("kiv waveforms"));
        if (onWaveforms)
            onWaveforms();
    }
    void setCkbVoltPhase(int i, bool on) override { voltBoxes.at(size_t(i)) = on; }
    void setCkbAmpPhase(int i, bool on) override { ampBoxes.at(size_t(i)) = on; }
    float GetPhaseAngle(int kind, int phase, QRgb& colour) const override
    {
        // Kind 0 is volts in reds, and any other kind is amps in blues. The phase counts from 0
        // and shifts the blue part, so all six colours differ.
        colour = kind == 0 ? qRgb(255, 0, phase) : qRgb(0, 0, 255 - phase);
        return kind == 0 ? voltAngles.at(size_t(phase)) : ampAngles.at(size_t(phase));
    }
    void setWindowSize(int w, int h) override
    {
        width = w;
        height = h;
    }
    QImage graphImage() const override
    {
        QImage image(width / 15, height / 15, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }

private:
    ZadFakeLog& mLog;
};

// The kFactors page over a cache that stores numbers with "." (as the
// session's settings file does) and a controller that takes what is sent.
class ZadFakeKFactorPage : public ZadKFactorPage {
public:
    // The small table has 12 rows with a value for each of three forms, 36 in all; the other has
    // 10 rows with one value each. All values start as "1".
    ZadFakeKFactorPage(ZadFakeLog& log, bool small) : mLog(log)
    {
        const QStringList names = small ? QStringList{"Vint A", "Vint B", "Vint C", "Vext A", "Vext B", "Vext C",
                                                      "I A",    "I B",    "I C",    "Vosc A", "Vosc B", "Vosc C"}
                                        : QStringList{"Vint A", "Vint B", "Vint C", "Vext A", "Vext B",
                                                      "Vext C", "I A",    "I B",    "I C",    "I 1"};
        fields = small ? QStringList{"Name", "Form 1", "Form 2", "Form 3"} : QStringList{"Name", "Value"};
        for (const QString& n : names) {
            QStringList row{n};
            for (int c = 1; c < fields.size(); ++c)
                row << QStringLiteral("1");
            cache << row;
        }
        // Both copies must be equal before the page is read, so that the shown cells, the cache
        // and the controller agree at the start.
        controller = cache;
        ReadKFactors(false);
    }
    QStringList fields;
    // Values move through three copies: SaveKFactor takes a shown cell into the cache,
    // UpdatekFactors(true) takes the cache to the controller, and ReadKFactors shows the cache
    // again.
    QList<QStringList> cache;      // what the settings file holds ("." text)
    QList<QStringList> controller; // what the controller holds
    QList<QStringList> cells;      // table(0), row 0 the field names
    QStringList sent;              // every ":CAL:KFACTORS" list sent

    int rowCount() const override { return int(cells.size()); }
    int columnCount() const override { return int(fields.size()); }
    bool rowHidden(int) const override { return false; }
    QString cellText(int r, int c) const override { return cells.value(r).value(c); }
    // Changes the shown text only; without a SaveKFactor for the same cell, the next ReadKFactors
    // overwrites it. Unlike cellText, it needs a row and column that exist.
    void setCellText(int r, int c, const QString& t) override { cells[r][c] = t; }
    void selectTab() override { mLog.add(QStringLiteral("kFactors tab")); }
    void cmdRefresh() override
    {
        mLog.add(QStringLiteral("kFactors refresh"));
        // Overwrites the cache, so values saved but not yet sent are lost, as is text typed into
        // the cells.
        cache = controller;
        ReadKFactors(true);
    }
    void SaveKFactor(int r, int c) override
    {
        const std::optional<double> v = KivText::parseLocale(cellText(r, c));
        // Page row 0 holds the field names, so page row 2 is cache row 1, "Vint B"; columns match
        // because both keep the name in column 0. Text that does not parse is stored as "NaN"
        // instead of leaving the old value.
        cache[r - 1][c] = v ? KivText::generalText(*v, 7) : QStringLiteral("NaN");
        mLog.add(QStringLiteral("save %1,%2 %3").arg(r).arg(c).arg(cache[r - 1][c]));
    }
    void UpdatekFactors(bool send) override
    {
        QStringList values;
        for (const QStringList& row : cache)
            values << row.mid(1).join(QStringLiteral(","));
        if (send) {
            sent << values.join(QStringLiteral(","));
            controller = cache;
            mLog.add(QStringLiteral(":CAL:KFACTORS ") + values.join(QStringLiteral(",")));
        }
        // Without send this discards values that were saved but not sent; after a send it changes
        // nothing. The shown cells are not rebuilt here, which takes a ReadKFactors.
        cache = controller;
    }
    void ReadKFactors(bool) override
    {
        cells.clear();
        cells << fields;
        for (const QStringList& row : cache) {
            QStringList shown{row.at(0)};
            // Shown in the user's locale because SaveKFactor parses the cell that way. A cached
            // text that is no number is shown as 0, and the cache itself stays as it was.
            for (int c = 1; c < row.size(); ++c)
                shown << QLocale().toString(KivText::parseInvariant(row.at(c)).value_or(0), 'g', 7);
            cells << shown;
        }
    }
    void cmdExecute() override { mLog.add(QStringLiteral("execute")); }

private:
    ZadFakeLog& mLog;
};

class ZadFakeStation : public ZadStationPanel {
public:
    QMap<QString, QString> info{{"Part Number", "ZM-100"}, {"Version", "3"}, {"Changed", "2026-01-02"}};
    QString interfaceText = QStringLiteral("SIM::KIV-74");
    bool oscPots = false;
    QString adjust, results;
    // results keeps just the latest text, so a reading that is soon replaced can only be checked
    // here.
    QStringList resultsShown; // every readings text shown
    bool ok = false;

    // An unknown field gives an empty text, whereas ZadPassModel raises an error for one.
    QString modelsInfo(const QString& f) const override { return info.value(f); }
    QString lblInterface() const override { return interfaceText; }
    bool oscGainPot() const override { return oscPots; }
    void setLblAdjust(const QString& t) override { adjust = t; }
    void setLblResults(const QString& t) override
    {
        results = t;
        resultsShown << t;
    }
    bool operatorOK() const override { return ok; }
    // Connects run the instrument's own connect and then this (a test's
    // scripted error report).
    std::function<void(ZadInstrumentKind, bool)> onConnect;
    QStringList connects;
    void setConnectButton(ZadInstrumentKind kind, bool on) override
    {
        // Recorded before the callback, so an attempt whose onConnect reports or throws an error
        // is still listed. The kind is written as its enum number.
        connects << QStringLiteral("%1 %2").arg(int(kind)).arg(on ? "on" : "off");
        if (onConnect)
            onConnect(kind, on);
    }
    int loadPolls = 0;
    void pollLoadStatus() override { ++loadPolls; }
    QString multimeterConfig(bool detail) const override
    {
        // The two texts differ so that a test can see whether the short or the detailed
        // configuration was asked for; the oscillator's below work the same way.
        return detail ? QStringLiteral("Aperature: 1 PLC\r\n") : QStringLiteral("IDN: HP,34401A\r\n");
    }
    QString oscillatorConfig(bool detail) const override
    {
        return detail ? QStringLiteral("AUX Relay: Off\r\n") : QStringLiteral("IDN: KIV,KIV-7\r\n");
    }
};

// A load that records the sense selection (the kFactor passes use only it).
class ZadFakeSenseLoad : public ZadLoad {
public:
    // Setters other than setSense discard their value and getters return fixed ones, so volts() is
    // 0 even after setVolts. A step that reads its load settings back needs a fuller fake.
    explicit ZadFakeSenseLoad(ZadFakeLog& log) : mLog(log) {}
    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return {}; }
    int contactor() const override { return 0; }
    void setContactor(int) override {}
    void optContactor_Click(int) override {}
    bool loadOnOff() const override { return false; }
    void setLoadOnOff(bool) override {}
    int range(int) const override { return 0; }
    void setRange(int, int) override {}
    double volts(int) const override { return 0; }
    void setVolts(int, double) override {}
    QString ampsText(int) const override { return {}; }
    void setAmpsText(int, const QString&) override {}
    void txtAmps_LostFocus(int) override {}
    QString ohmsText(int) const override { return {}; }
    bool resistor(int) const override { return false; }
    void setResistor(int, bool) override {}
    bool capacitor(int) const override { return false; }
    void setCapacitor(int, bool) override {}
    bool isolation() const override { return false; }
    void setIsolation(bool) override {}
    bool chassis() const override { return false; }
    void setChassis(bool) override {}
    bool neutral() const override { return false; }
    void setNeutral(bool) override {}
    bool dcOffset() const override { return false; }
    void setDcOffset(bool) override {}
    void setSense(int index) override { mLog.add(QStringLiteral("sense %1").arg(index)); }
    void setHpPhase(int) override {}
    QString GetConfiguration() const override { return {}; }

private:
    ZadFakeLog& mLog;
};

// A model record of numbers given as "." text.
class ZadPassModel : public ZadModelRecord {
public:
    QMap<QString, QString> fields;
    QString text(const QString& f) const override
    {
        // A missing field is an error, while a field set to an empty text is returned as it is.
        if (!fields.contains(f))
            throw KivError(3265, QStringLiteral("Models"), QStringLiteral("Item not found: ") + f);
        return fields.value(f);
    }
    float number(const QString& f) const override
    {
        // Parsed straight to a float, not through ZadEngine::FieldNumber as in ZadFakeModel; a bad
        // number raises -123 with the field's name as its message.
        const auto v = KivText::parseInvariantSingle(text(f));
        if (!v)
            throw KivError(-123, QStringLiteral("Models"), f);
        return *v;
    }
};

// An engine wired to every stand-in above, for one test.
struct ZadInstrumentRig {
    explicit ZadInstrumentRig(bool smallFamily = false) : kFactors(log, smallFamily)
    {
        session.model = smallFamily ? QStringLiteral("KIV-7") : QStringLiteral("KIV-74");
        // The console was built before the engine, so it gets the pointer only now; without it,
        // pumpEvents would never run the elapsed-time timer.
        console.engine = &engine;
    }
    ZadFakeLog log;
    ZadFakeClock clock;
    ZadFakeConsole console{clock};
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    ZadFakeDigitizer daq{log};
    ZadFakeDigitizerMeter daqMeter{log};
    ZadFakeKivMeter kivMeter{log};
    ZadFakeKFactorPage kFactors;
    ZadFakeSenseLoad load{log};
    ZadPassModel model;
    ZadFakeSessionView session;
    ZadFakeStation station;
    // Declared last because it takes pointers to the members above: they are fully built before it
    // starts and are destroyed after it.
    ZadEngine engine{wiring()};

    // The pointers lead into this very rig, so a copied or moved rig would have an engine still
    // working on the old one's fakes.
    ZadWiring wiring()
    {
        ZadWiring w{&console, &data, &report, &clock};
        w.load = &load;
        w.digitizer = &daq;
        w.digitizerMeter = &daqMeter;
        w.model = &model;
        w.kivMeter = &kivMeter;
        w.kFactors = &kFactors;
        w.station = &station;
        w.session = &session;
        return w;
    }
    QString dataText() { return data.content().plainText(); }
    // Text that ends with a line break gives an empty last entry, which counts towards the size of
    // the list.
    QStringList dataLines() { return dataText().split(QStringLiteral("\r\n")); }
};

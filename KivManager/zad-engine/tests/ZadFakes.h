#pragma once

#include "KivError.h"
#include "ResultDocument.h"
#include "ZadEngine.h"
#include "ZadResultFile.h"

#include <QMap>
#include <QString>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

// A clock the test moves: each pause of a wait moves it on.
class ZadFakeClock : public ZadClock {
public:
    double now = 1000.0;
    double seconds() const override { return now; }
    void pause(int ms) override { now += ms / 1000.0; }
};

// The ZAD window as the tests see it: the step grid, the status label and
// bar, the caption and the controls a run locks. Each pump runs what the
// window would run while a run processes its messages: the elapsed-time
// timer once a second of the clock, and what the test scripted (a Cancel
// click at a given time).
class ZadFakeConsole : public ZadRunConsole {
public:
    explicit ZadFakeConsole(ZadFakeClock& clock) : mClock(clock)
    {
        const QStringList names = ZadEngine(ZadWiring{this, nullptr, nullptr, &clock}).mStepNames;
        for (int r = 1; r <= 16; ++r) {
            cells[r][0] = QStringLiteral("      %1.0").arg(r);
            cells[r][1] = names.at(r);
            states[r] = r == 1 ? StepRowState::AlwaysRun : StepRowState::Checked;
        }
        cells[0] = {QStringLiteral("Step"), QStringLiteral("Test Description"), QStringLiteral("Status/Result")};
    }

    ZadEngine* engine = nullptr;
    std::array<QString, 4> entries{QStringLiteral("Tech"), QStringLiteral("1"), QStringLiteral("2"),
                                   QStringLiteral("M")};
    bool model = true;
    bool stopOnTol = false;
    std::array<std::array<QString, 3>, 21> cells{};
    std::array<std::array<QString, 3>, 21> pictures{};
    std::array<StepRowState, 21> states{};
    int current = 1;
    int top = 1;
    QString status;
    std::vector<int> progress; // every value the bar was set to
    QString windowCaption = QStringLiteral("ZAD");
    bool startEnabled = true;
    bool busy = false;
    bool timerOn = false;
    int beeps = 0;
    std::map<ZadInstrumentKind, QString> errors;
    // Runs at each pump (the user's clicks while a run waits).
    std::function<void()> onPump;

    QString entryText(int i) const override { return entries.at(size_t(i)); }
    bool modelSelected() const override { return model; }
    bool stopOnTolError() const override { return stopOnTol; }
    QString cellText(int r, int c) const override { return cells.at(size_t(r)).at(size_t(c)); }
    void setCellText(int r, int c, const QString& t) override { cells.at(size_t(r)).at(size_t(c)) = t; }
    QString cellPicture(int r, int c) const override { return pictures.at(size_t(r)).at(size_t(c)); }
    void setCellPicture(int r, int c, const QString& k) override { pictures.at(size_t(r)).at(size_t(c)) = k; }
    StepRowState CheckBoxState(int r) const override { return states.at(size_t(r)); }
    void CellCheckbox(StepRowState s, int r) override { states.at(size_t(r)) = s; }
    int currentRow() const override { return current; }
    void selectRow(int r, int, int) override { current = r; }
    bool rowVisible(int r) const override { return r >= top && r < top + 10; }
    void setTopRow(int r) override { top = r; }
    void setRedraw(bool) override {}
    void setHighlightAlways(bool) override {}
    void setStatusText(const QString& t) override { status = t; }
    void setProgress(int v) override { progress.push_back(v); }
    QString caption() const override { return windowCaption; }
    void setCaption(const QString& t) override { windowCaption = t; }
    void setStartControlsEnabled(bool on) override { startEnabled = on; }
    void setBusyPointer(bool on) override { busy = on; }
    void ShowAdjustPanel(bool) override {}
    void setElapsedTimerEnabled(bool on) override
    {
        timerOn = on;
        mNextTick = std::floor(mClock.now) + 1;
    }
    void beep() override { ++beeps; }
    void pumpEvents() override
    {
        while (timerOn && engine && mClock.now >= mNextTick) {
            engine->tmrElapsed_Timer();
            mNextTick += 1;
        }
        if (onPump)
            onPump();
    }
    ControllerEngine* mFrmKiv() override { return nullptr; }
    QString instrumentError(ZadInstrumentKind k) const override
    {
        auto it = errors.find(k);
        return it == errors.end() ? QString() : it->second;
    }
    void clearInstrumentError(ZadInstrumentKind k) override { errors.erase(k); }

private:
    ZadFakeClock& mClock;
    double mNextTick = 0;
};

// The model record of a test: fields as the test gives them; a missing one
// is the database's item-not-found error, a number is read with "." only.
class ZadFakeModel : public ZadModelRecord {
public:
    QMap<QString, QString> fields;
    QString text(const QString& field) const override
    {
        if (!fields.contains(field))
            throw KivError(3265, QStringLiteral("Models"), QStringLiteral("Item not found in this collection: ") + field);
        return fields.value(field);
    }
    float number(const QString& field) const override { return ZadEngine::FieldNumber(text(field), field); }
};

// The session window's values the steps and reports read: a KIV-74 of
// forms 1 to 3 at 60 Hz.
class ZadFakeSessionView : public ZadSessionView {
public:
    QString idn = QStringLiteral("KIV,KIV-74,1234,2.70");
    QString model = QStringLiteral("KIV-74");
    QString serial = QStringLiteral("SN1234");
    QString forms = QStringLiteral("123");
    float firmware = 2.70f;
    bool progZo = true, phas1 = true, currProt = false;
    QMap<int, QString> nums{{0, "60"},   {6, "0.1"}, {7, "45"},  {8, "1000"}, {9, "0"},
                            {10, "312"}, {11, "0"},  {12, "10"}, {13, "3"}};
    QMap<int, QString> cbos{{2, "1000"}, {5, "0-Auto"}, {6, "Output"}};
    QMap<int, QRgb> colours;

    QString mIdn() const override { return idn; }
    QString mModel() const override { return model; }
    QString mSerialNum() const override { return serial; }
    QString mSupportedForms() const override { return forms; }
    float mFirmwareRev() const override { return firmware; }
    bool mHasProgZo() const override { return progZo; }
    bool mHasPHAS1() const override { return phas1; }
    bool mHasCurrProt() const override { return currProt; }
    QString numText(int i) const override { return nums.value(i); }
    QString cboText(int i) const override { return cbos.value(i); }
    QRgb lblColor(int i) const override { return colours.value(i, qRgb(0, 0, 0)); }
};

// Run > Step on one row of the console: that row's step alone.
inline void runStepAlone(ZadEngine& engine, ZadFakeConsole& console, int row, ZadEngine::StepProc proc)
{
    console.states.fill(StepRowState::Unchecked);
    console.states[1] = StepRowState::AlwaysRun;
    engine.setStep(row, std::move(proc));
    console.current = row;
    engine.StepCurrentRow();
}

// A console, its two result files (of class File) and an engine, wired as
// the ZAD window wires them; each step a stand-in that records its turn
// and takes 1.25 s of the run's clock.
template <class File = ZadResultFile> struct ZadRunFixtureOf {
    ZadFakeClock clock;
    ZadFakeConsole console{clock};
    File data{ZadResultFile::Kind::Data};
    File report{ZadResultFile::Kind::Report};
    ZadEngine engine{ZadWiring{&console, &data, &report, &clock}};
    std::vector<int> ran; // the steps run, in order

    ZadRunFixtureOf()
    {
        console.engine = &engine;
        for (int s = 1; s <= 16; ++s)
            engine.setStep(s, [this, s](ZadEngine& e) {
                ran.push_back(s);
                e.ShowStepStatus(QStringLiteral("Stub step %1").arg(s));
                clock.now += 1.25;
            });
    }
};
using ZadRunFixture = ZadRunFixtureOf<>;

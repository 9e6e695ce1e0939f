// The simulated bench's load in each output form, as the controller and the
// digitizer see it: the Load Controls window set by typing volts and amps
// (or ticking capacitors) as the load steps set it, the controller
// simulator wired to the fixture as the ZAD console wires it, and the
// digitizer's meter measuring what flows. Each phase carries the current
// the panel shows (line to line in form 2), or the current the load step
// sized its capacitors and frequency for, or the programmed current limit
// when the load would draw more.

#include "ChildWindowTest.h"
#include "DaqSetup.h"
#include "DemoControllers.h"
#include "DigitizerBench.h"
#include "LoadTestSupport.h"
#include "NumberText.h"
#include "SimController.h"
#include "frmDaq6133.h"
#include "frmDaq6133Meter.h"
#include "frmLoad.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

class BenchLoadForms : public ChildWindowTest {
protected:
    void SetUp() override
    {
        openMain();
        controller.beep = [] {};
        controller.open(DemoControllers::store(QStringLiteral("KIV-74")));
        auto f = std::make_unique<SimulatedLoadFixture>(time.clock());
        fixture = f.get();
        // As the console wires its simulator to the fixture.
        controller.setLoad([this](int form, double hertz) -> std::optional<SimController::Admittances> {
            return BenchLoad::of(*fixture).admittances(form, hertz);
        });
        load = new frmLoad(std::move(f), time.waits());
        showChild(load);
        click(load->cmdConnect);
        ASSERT_TRUE(load->mConnected());
        daq = new frmDaq6133(std::make_unique<DigitizerBench>(&controller, fixture, nullptr));
        showChild(daq);
        click(daq->cmdConnect);
        ASSERT_TRUE(daq->mConnected());
        click(daq->cmdMeter);
        ASSERT_TRUE(IsWindowShown(daq->frmMeter()));
    }
    void TearDown() override
    {
        controller.setLoad({});
        unload(daq);
        unload(load);
        closeMain();
    }

    static QString local(double v, int decimals) { return QLocale().toString(v, 'f', decimals); }
    // The controller's answer to a query.
    QString ask(const QString& query)
    {
        controller.send(query);
        return controller.replyPending() ? controller.readReply().trimmed() : QString();
    }
    // Types the volts into a bank's volts field, then leaves it with Tab.
    void typeVolts(int bank, double volts)
    {
        QDoubleSpinBox* field = load->numVolts[size_t(bank)];
        click(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, local(volts, 1));
        QTest::keyClick(field, Qt::Key_Tab);
        settle();
    }
    // The digitizer set up for the form and frequency with the keyboard,
    // then one refresh of its meter; the RMS volts and amps of a phase.
    void measure(int form, double hertz)
    {
        daq->cboForm->setFocus();
        QTest::keyClick(daq->cboForm, Qt::Key_Home);
        for (int k = 1; k < form; ++k)
            QTest::keyClick(daq->cboForm, Qt::Key_Down);
        settle();
        ASSERT_EQ(daq->cboForm->currentIndex(), form - 1);
        typeInto(daq->txt[DaqSetup::Frequency], local(hertz, 2), Qt::Key_Tab);
        click(daq->frmMeter()->cmdRefresh);
    }
    double cell(int row, int phase) const
    {
        const QTableWidgetItem* item = daq->frmMeter()->gridVI->item(row, phase);
        return item ? KivText::parseLocale(item->text()).value_or(-1) : -1;
    }

    SimController controller;
    FakeTime time;
    SimulatedLoadFixture* fixture = nullptr;
    QPointer<frmLoad> load;
    QPointer<frmDaq6133> daq;
};

} // namespace

TEST_F(BenchLoadForms, EachPhaseCarriesTheLoadsCurrentOrTheProgrammedLimit)
{
    struct Case {
        const char* name;
        int form;
        double volts;     // the form's (form 2: line to line)
        double amps;      // typed per bank; 0: the resistors stay open
        int capacitors;   // banks ticked
        double hertz;
        double limit;     // programmed current limit
        double expected;  // per driven phase; 0: volts / the ohms the panel shows
    };
    // The capacitive rows as the amplifier step sizes them: 120 uF at the
    // frequency where they have the reactance the current asks for (form 2:
    // half the line's impedance, each phase working at half the line's
    // volts).
    const Case cases[] = {
        {"form 1, resistive", 1, 120, 12, 0, 50, 100, 0},
        {"form 2, resistive: the line through banks A and B", 2, 240, 12, 0, 50, 100, 0},
        {"form 3, resistive", 3, 120, 12, 0, 50, 100, 0},
        {"form 1, capacitive: 10 A at 120 V, f 110.52", 1, 120, 0, 3, 110.52, 100, 10},
        {"form 2, capacitive: 12 A at 240 V, f 132.63", 2, 240, 0, 3, 132.63, 100, 12},
        {"form 3, resistive, over a limit of 5 A", 3, 120, 12, 0, 50, 5, 5},
        {"form 2, resistive, over a limit of 6 A", 2, 240, 12, 0, 50, 6, 6},
        {"form 1, resistive, within a limit of 20 A", 1, 120, 12, 0, 50, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.send(QStringLiteral(":OUTP 0;:FORM %1;:VOLT1 %2;:VOLT2 %2;:VOLT3 %2;:FREQ %3;:CURR:LIM %4")
                            .arg(c.form)
                            .arg(c.volts)
                            .arg(c.hertz, 0, 'f', 2)
                            .arg(c.limit));
        // The load as the steps set it: the form's contactor (which resets
        // the banks), then each loaded bank's volts and amps, or the
        // capacitors.
        tick(load->optContactor[size_t(c.form)]);
        ASSERT_TRUE(load->ckbLoadOnOff->isChecked());
        const int banks = c.form == 3 ? 3 : 1;
        for (int b = 0; b < banks && c.amps > 0; ++b) {
            typeVolts(b, c.volts);
            typeInto(load->txtAmps[size_t(b)], local(c.amps, 3), Qt::Key_Tab);
        }
        for (int k = 0; k < c.capacitors; ++k)
            tick(load->ckbCapacitor[size_t(k)]);
        double expected = c.expected;
        if (expected == 0) {
            const double ohms = KivText::parseLocale(load->txtOhms[0]->text()).value_or(0);
            ASSERT_GT(ohms, 0) << load->txtOhms[0]->text().toStdString();
            expected = c.volts / ohms;
        }
        controller.send(QStringLiteral(":OUTP 1"));

        measure(c.form, c.hertz);
        const int driven = c.form == 1 ? 1 : c.form == 2 ? 2 : 3;
        for (int p = 1; p <= driven; ++p) {
            EXPECT_NEAR(cell(2, p), expected, expected * 0.02) << "digitizer Arms, phase " << p;
            EXPECT_NEAR(KivText::parseInvariant(ask(QStringLiteral(":MEAS:CURR%1?").arg(p))).value_or(-1), expected,
                        expected * 0.01)
                << "controller, phase " << p;
        }
        // At the limit the volts across the load (form 2: the line's) fell
        // so that it draws the limit.
        if (c.limit < c.amps) {
            const double volts = c.limit * KivText::parseLocale(load->txtOhms[0]->text()).value_or(0);
            EXPECT_NEAR(cell(1, 1), volts, volts * 0.02) << "digitizer Vrms, phase A";
        }
        controller.send(QStringLiteral(":OUTP 0"));
    }
}

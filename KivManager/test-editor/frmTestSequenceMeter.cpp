// The test sequence window's side of the Meter step panel: where the panel
// sits, what a committed change does to the step, and the item commands of
// the meter and harmonic menus.

#include "MeterPanel.h"
#include "frmTestSequence.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QMenu>
#include <cmath>

namespace {

// Command numbers of the meter grid's menus.
constexpr int kMeterAddFirst = 24624;  // the ten items of type 0
constexpr int kMeterDelete = 24641;
constexpr int kHarmonicAddFirst = 24656; // THD, OHD, EHD
constexpr int kMagnitudeFirst = 24672;   // MAG 1 (harmonic item 3)
constexpr int kPhaseLast = 24773;        // PHASE 51 (harmonic item 104)

int harmonicCommand(int n)
{
    return n <= 2 ? kHarmonicAddFirst + n : 24669 + n;
}

} // namespace

void frmTestSequence::bindMeterPanel(QBoxLayout* valueLayout)
{
    meterPanel = new MeterPanel;
    fra[7] = meterPanel;
    meterPanel->hide();
    valueLayout->addWidget(meterPanel, 1);
    connect(meterPanel, &MeterPanel::applied, this,
            [this](const QString& parameter, double seconds) { ApplyMeterPanel(CurrentStep, parameter, seconds); });
    connect(meterPanel, &MeterPanel::gridReleased, this,
            [this](Qt::MouseButton button, const QPoint& at) { meterGridReleased(button, at); });
}

void frmTestSequence::FillMeterPanel(const QString& text)
{
    meterPanel->FillMeterPanel(text);
}

void frmTestSequence::showMeterPanel(const TestStepRecord& step)
{
    FillMeterPanel(step.Parameter);
    meterPanel->setEditable(ckb[0]->isChecked() && mDoc.mRunState != 2);
    meterPanel->show();
}

void frmTestSequence::ApplyMeterPanel(int i, const QString& parameter, double seconds)
{
    if (i < 0 || i >= mDoc.mSteps.size() || !mDoc.mSteps[i].isType(TestStepType::Meter))
        return;
    TestStepRecord& s = mDoc.mSteps[i];
    s.Parameter = parameter;
    if (!std::isnan(seconds))
        s.Seconds = seconds;
    // The list rebuild writes the value text and the duration, shows the
    // panel again from the new text and updates the caption.
    RefreshStepRow();
}

void frmTestSequence::AddMeterItem(const QString& name)
{
    meterPanel->AddMeterItem(name);
}

void frmTestSequence::DeleteMeterItem()
{
    meterPanel->DeleteMeterItem();
}

bool frmTestSequence::meterCommand(int command)
{
    if (command >= kMeterAddFirst && command < kMeterAddFirst + MeterParameter::MeterItems().size()) {
        AddMeterItem(MeterParameter::MeterItems().at(command - kMeterAddFirst));
        return true;
    }
    if (command == kMeterDelete) {
        DeleteMeterItem();
        return true;
    }
    if (command >= kHarmonicAddFirst && command <= kHarmonicAddFirst + 2) {
        AddMeterItem(MeterParameter::HarmonicItemName(command - kHarmonicAddFirst));
        return true;
    }
    if (command >= kMagnitudeFirst && command <= kPhaseLast) {
        AddMeterItem(MeterParameter::HarmonicItemName(command - 24669));
        return true;
    }
    return false;
}

void frmTestSequence::meterGridReleased(Qt::MouseButton button, const QPoint& globalPos)
{
    const MeterParameter::MeterTable& t = meterPanel->table();
    // An item in the table is not offered again.
    for (int i = 0; i < MeterParameter::MeterItems().size(); ++i)
        if (QAction* a = menuAction(kMeterAddFirst + i))
            a->setEnabled(!t.hasItem(MeterParameter::MeterItems().at(i)));
    for (int n = 0; n < MeterParameter::kHarmonicItems; ++n)
        if (QAction* a = menuAction(harmonicCommand(n)))
            a->setEnabled(!t.hasItem(MeterParameter::HarmonicItemName(n)));
    const bool canDelete = meterPanel->currentColumn() >= 1;
    for (const char* name : {"MeterMenu", "HarmonicMenu"})
        if (QMenu* m = popupMenus.value(QLatin1String(name)))
            for (QAction* a : m->actions())
                if (a->data().toInt() == kMeterDelete)
                    a->setEnabled(canDelete);
    if (button != Qt::RightButton)
        return;
    QMenu* menu = popupMenus.value(t.type != 0 ? QStringLiteral("HarmonicMenu") : QStringLiteral("MeterMenu"));
    DoMenuCommand(menu, mapFromGlobal(globalPos));
}

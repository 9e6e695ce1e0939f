// Step 15 (Factory Reset): the controller back to its factory defaults,
// then the unit's own calibration written back from the session's cache
// (the kFactors of each form and the impedance calibration), and for the
// small family its hardware values and program 1; program 1 executed and
// the session connected afresh.
//
// The reset wipes the unit's calibration on the controller: until it is
// written back it lives only in the cache. So both tables go into the data
// document, and the document is saved, before the reset is sent; a document
// that cannot be saved stops the step with the unit untouched. The waits
// for the controller's restart and for master mode run their full time even
// when the run is cancelled: a write into a controller that is still
// restarting would leave it without its calibration.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "SessionLink.h"
#include "ZadCalibrationTables.h"
#include "ZadKivProgram.h"
#include "ZadMasterSlaveList.h"
#include "ZadModelsFile.h"
#include "ZadProgZoCal.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString kKiv = QStringLiteral("KIV");

void rawWrite(ZadEngine& engine, const QString& command)
{
    SessionLink* link = engine.Kiv().link();
    if (!link)
        throw KivError(KivErr::BadData, kKiv, QStringLiteral("KIV Not Connected"));
    link->WrRaw(command);
}

ZadKFactorPage& kFactorPage(ZadEngine& engine)
{
    ZadKFactorPage* page = engine.wiring().kFactors;
    if (!page)
        throw KivError(KivErr::BadData, kKiv, QStringLiteral("The kFactors page is not available."));
    return *page;
}

void writeKFactors(ZadEngine& engine, ZadKFactorPage& grid, DocumentTarget target)
{
    engine.SetTabStops(400, 800, target);
    engine.WriteBold(CrLf + QStringLiteral("kFactors:") + CrLf, target);
    engine.SetTabStops(800, 800, target);
    engine.WriteTable(grid, target);
}

} // namespace

void ZadEngine::StepFactoryReset()
{
    ControllerEngine& kiv = Kiv();
    ZadKFactorPage& grid = kFactorPage(*this);
    const bool hasProgZo = kiv.identity().mHasProgZo;

    LoadOff(0);
    if (hasProgZo) {
        ShowStepStatus(QStringLiteral("Refresh ProgZo Cal"));
        CheckInstrumentErrors();
        ZadProgZoCal::Refresh(kiv);
        CheckInstrumentErrors();
    }

    // The calibration the write-back restores, kept on disk first.
    ShowStepStatus(QStringLiteral("Save KIV calibration"));
    grid.selectTab();
    CheckInstrumentErrors();
    SetTabStops(400, 800, 1);
    WriteBold(CrLf + QStringLiteral("Calibration before Reset KIV defaults:") + CrLf, 1);
    writeKFactors(*this, grid, 1);
    if (hasProgZo)
        ZadCalibrationTables::WriteProgZoTables(*this, 1, true);
    {
        ZadDocument* data = wiring().data;
        QString error;
        if (!data || data->mFileName().isEmpty())
            error = QStringLiteral("the data document has no file.");
        else if (!data->SaveFile(&error, true) && error.isEmpty())
            error = QStringLiteral("the data document could not be saved.");
        if (!error.isEmpty())
            throw KivError(KivErr::BadData, QStringLiteral("ZAD Data File"),
                           QStringLiteral("The KIV was not reset: its calibration could not be kept before the reset, ") +
                               error);
    }

    ShowStepStatus(QStringLiteral("Reset KIV defaults"));
    rawWrite(*this, QStringLiteral("PROG:DEL:ALL"));
    WaitSeconds(QStringLiteral("Wait for KIV to reboot..."), 30, false);

    try {
        rawWrite(*this, QStringLiteral("*CLS"));
        WaitSeconds(QStringLiteral("Clear interface..."), 2);
    } catch (const KivError&) {
        // The controller may not listen yet: the checked clear follows.
    }
    KivWrite(QStringLiteral("*CLS"));

    const ControllerIdentity& id = kiv.identity();
    if (IsFamilyLarge(id.mModel) && !id.mMOD.isEmpty()) {
        const QString list = ZadMasterSlaveList::path(ZadModelsFile::path());
        if (ZadMasterSlaveList::find(list, id.mMOD) == ZadMasterSlaveList::Match::Match) {
            ShowStepStatus(QStringLiteral("Switching to Master mode"));
            KivWrite(QStringLiteral(":SYST:STAT 1"));
            WaitSeconds(QStringLiteral("Waiting for Master Mode..."), 20, false);
        }
    }

    kiv.RefreshStatus();
    CheckInstrumentErrors();
    ZadKivProgram::SelectManualMode(*this, kKiv);
    SetKivOutput(false);
    SetKivCoupling(true);

    // Every form, even after a Cancel: the unit must get its calibration
    // back.
    for (short form = 1; form <= 3; ++form) {
        if (!FormSupported(kiv.identity().mSupportedForms, form))
            continue;
        SetKivFormVolts(form, ModelNumber(FormField(form, QStringLiteral("Volt Set"))));
        ShowStepStatus(QStringLiteral("Select Form %1 kFactors").arg(form));
        // The page learns the controller's form as its tab is selected.
        grid.selectTab();
        grid.ReadKFactors(true);
        CheckInstrumentErrors();
        ShowStepStatus(QStringLiteral("Update Form %1 kFactors").arg(form));
        grid.UpdatekFactors(true);
    }
    writeKFactors(*this, grid, 3);

    if (hasProgZo) {
        ShowStepStatus(QStringLiteral("Select ProgZo Cal"));
        ZadProgZoCal::UpdateDirect(kiv, 1, ZadProgZoGrid(kiv, 1).cellText(1, 1));
        ZadCalibrationTables::WriteProgZoTables(*this, 3, true);
    }

    if (IsFamilySmall(kiv.identity().mModel)) {
        // Each value is checked before its own command: a text that is no
        // number never reaches the controller.
        QString avr;
        ZadCalibrationTables::SetupNumber(*this, 12, QStringLiteral("Amps Volts Ratio"), &avr);
        ShowStepStatus(QStringLiteral("Set AVR  = ") + kiv.setup().text(12));
        KivWrite(QStringLiteral(":CAL:VAL:AVR ") + avr);

        const float amplifiers = ZadCalibrationTables::SetupNumber(*this, 13, QStringLiteral("Amplifiers"));
        const std::optional<std::int16_t> pas = KivText::toInt16(KivText::roundHalfEven(double(amplifiers)));
        if (!pas)
            throw KivError(KivErr::BadData, QStringLiteral("Amplifiers"),
                           QStringLiteral("The Amplifiers \"%1\" is no whole number, so nothing was sent.").arg(kiv.setup().text(13)));
        ShowStepStatus(QStringLiteral("Set PAs  = ") + QString::number(*pas));
        KivWrite(QStringLiteral(":CAL:VAL:AMPLIFIERS ") + QString::number(*pas));

        const int ct = kiv.setup().current(6);
        if (ct < 0)
            throw KivError(KivErr::BadData, QStringLiteral("CT Location"),
                           QStringLiteral("No CT Location is chosen, so nothing was sent."));
        ShowStepStatus(QStringLiteral("Set CT  = ") + kiv.setup().currentText(6));
        KivWrite(QStringLiteral(":CAL:VAL:CTLOC ") + QString::number(ct));

        QString ratio;
        ZadCalibrationTables::SetupNumber(*this, 11, QStringLiteral("Xfmr Ratio"), &ratio);
        const QString ratioShown = kiv.setup().text(11);
        ShowStepStatus(QStringLiteral("Set XFMR Ratio = ") + ratioShown);
        KivWrite(QStringLiteral(":CAL:VAL:XFMRRATIO ") + ratio);
        ShowStepStatus(QStringLiteral("Set Program #1 XFMR Ratio = ") + ratioShown);
        KivWrite(QStringLiteral(":PROG:NAME 1;:PROG:DEF XFMRRATIO,") + ratio + QStringLiteral(";:PROG EXEC"));
    } else {
        KivWrite(QStringLiteral(":PROG:NAME 1;:PROG EXEC"));
    }
    CheckInstrumentErrors();

    ZadStationPanel* station = wiring().station;
    if (!station)
        throw KivError(KivErr::BadData, QStringLiteral("ZAD"), QStringLiteral("The ZAD window is not available."));
    ShowStepStatus(QStringLiteral("Disconnect from KIV"));
    station->setConnectButton(ZadInstrumentKind::Kiv, false);
    ShowStepStatus(QStringLiteral("Reconnect to KIV"));
    station->setConnectButton(ZadInstrumentKind::Kiv, true);
}

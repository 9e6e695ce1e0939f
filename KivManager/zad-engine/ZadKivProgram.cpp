#include "ZadKivProgram.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramEditing.h"
#include "ProgramView.h"
#include "SessionReads.h"
#include "SetupMap.h"
#include "ZadEngine.h"

namespace {

QString fieldOf(const Recordset& row, const QString& field)
{
    try {
        return row.hasField(field) ? row.textOr(field) : QString();
    } catch (const KivError&) {
        return QString();
    }
}

[[noreturn]] void raiseKiv(const QString& text)
{
    throw KivError(KivErr::BadData, QStringLiteral("KIV"), text);
}

int formOf(const ControllerEngine& kiv)
{
    const int form = kiv.setup().current(0) + 1;
    return form >= 1 && form <= 3 ? form : 3;
}

} // namespace

void ZadKivProgram::Show(ControllerEngine& kiv, bool read)
{
    try {
        if (read) {
            SessionReader* reader = kiv.reader();
            if (!reader || !kiv.connected())
                raiseKiv(QStringLiteral("No controller session is open."));
            reader->SaveProgram(0, false);
        }
        kiv.programs().selected = 0;
        kiv.programs().hasSegments = false;
        Recordset row = ProgramEditing(kiv, kiv.link()).ProgramRow(0);
        if (!row.isOpen() || row.isEmpty())
            raiseKiv(QStringLiteral("The controller's manual-mode program could not be read."));
        SetupValues& values = kiv.setup();
        const std::optional<double> form = KivText::parseInvariant(fieldOf(row, QStringLiteral("FORM")));
        const QStringList forms{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        values.setItems(0, forms, form && *form >= 1 && *form <= 3 ? int(*form) - 1 : -1);
        const QString coupling = fieldOf(row, QStringLiteral("COUPL"));
        values.setItems(1, {QStringLiteral("DIRECT"), QStringLiteral("XFMR")},
                        coupling.isEmpty() ? -1 : coupling == QLatin1String("DIRECT") ? 0 : 1);
        for (int field : {0, 1, 2, 3, 4, 14}) {
            const SetupControl* sc = FindSetupControl(ControlKind::Num, field);
            const QString stored = fieldOf(row, QLatin1String(sc->field));
            values.setText(field, stored.isEmpty() ? stored : SetupDisplayText(stored, sc->format));
        }
        kiv.shown().segment.close();
        kiv.shown().program = std::move(row);
        kiv.cells().Show(formOf(kiv), kiv.shown().program, nullptr);
        kiv.ShowSetupValue(QString(), QString());
    } catch (const KivError& e) {
        if (e.number() == KivErr::BadData && e.source() == QLatin1String("KIV"))
            throw;
        raiseKiv(e.description());
    }
}

QString ZadKivProgram::Description(const ControllerEngine& kiv)
{
    const SetupValues& values = kiv.setup();
    const ControllerIdentity& id = kiv.identity();
    ProgramView::ProgramFields f;
    f.coupling = values.currentText(1);
    f.xfmrRatio = values.text(2);
    f.freq = values.text(0);
    f.currentLimit = values.text(1);
    f.hasCurrProt = id.mHasCurrProt;
    f.protectLevel = values.text(3);
    f.protectTime = values.text(4);
    f.hasSegments = kiv.programs().hasSegments;
    f.events = values.text(14);
    f.showAutoRms = id.mTransRmsMode == 1;
    f.autoRms = values.checked(6);
    return kiv.cells().texts().program + ProgramView::ProgramTextTail(f);
}

void ZadKivProgram::Redraw(ControllerEngine& kiv)
{
    if (kiv.shown().program.isOpen() && !kiv.shown().program.eof())
        kiv.cells().Show(formOf(kiv), kiv.shown().program, nullptr);
}

void ZadKivProgram::SelectManualMode(ZadEngine& engine, const QString& source)
{
    ControllerEngine& kiv = engine.Kiv();
    if (!kiv.connected())
        throw KivError(KivErr::BadData, source, QStringLiteral("KIV Not Connected"));
    // The controller meter's cursor and the Programs page belong to windows
    // this engine has none of.
    engine.CheckInstrumentErrors();
    engine.ShowStepStatus(QStringLiteral("Select KIV Manual Mode"));
    Show(kiv, true);
    engine.CheckInstrumentErrors();
    engine.ShowStepStatus(QStringLiteral("Refresh Manual Mode Values"));
    Show(kiv, true);
    engine.CheckInstrumentErrors();
}

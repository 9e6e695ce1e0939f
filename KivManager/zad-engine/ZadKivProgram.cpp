#include "ZadKivProgram.h"

#include "ControllerEngine.h"
#include "DbRevision.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramEditing.h"
#include "ProgramView.h"
#include "SessionReads.h"
#include "SetupMap.h"
#include "ZadEngine.h"

#include <array>
#include <iterator>

namespace {

QString fieldOf(const Recordset& row, const QString& field)
{
    try {
        return row.hasField(field) ? row.textOr(field) : QString();
    } catch (const KivError&) {
        return QString();
    }
}

// The program fields a show of P0 fills in.
constexpr int kShownFields[] = {0, 1, 2, 3, 4, 14};

[[noreturn]] void raiseKiv(const QString& text)
{
    throw KivError(KivErr::BadData, QStringLiteral("KIV"), text);
}

int formOf(const ControllerEngine& kiv)
{
    const int form = kiv.setup().current(0) + 1;
    return form >= 1 && form <= 3 ? form : 3;
}

// Runs `work`; a failure of the link or of the settings file comes out as
// -123 "KIV" with its text.
template <class Work>
void asKivError(Work work)
{
    try {
        work();
    } catch (const KivError& e) {
        if (e.number() == KivErr::BadData && e.source() == QLatin1String("KIV"))
            throw;
        raiseKiv(e.description());
    }
}

// Reads P0 from the controller into the settings file.
void readManualProgram(ControllerEngine& kiv)
{
    SessionReader* reader = kiv.reader();
    if (!reader || !kiv.connected())
        raiseKiv(QStringLiteral("No controller session is open."));
    reader->SaveProgram(0, false);
}

// Selects P0 and shows the settings file's row of it.
void showManualProgram(ControllerEngine& kiv)
{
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
    for (int field : kShownFields) {
        const SetupControl* sc = FindSetupControl(ControlKind::Num, field);
        const QString stored = fieldOf(row, QLatin1String(sc->field));
        values.setText(field, stored.isEmpty() ? stored : SetupDisplayText(stored, sc->format));
    }
    kiv.shown().segment.close();
    kiv.shown().program = std::move(row);
    kiv.cells().Show(formOf(kiv), kiv.shown().program, nullptr);
    kiv.ShowSetupValue(QString(), QString());
}

// Whether two phase grids hold the same texts, gray cells, hidden rows and
// link states.
bool sameGrid(const PhaseGrid& a, const PhaseGrid& b)
{
    if (a.columns() != b.columns())
        return false;
    for (int row = 0; row <= a.lastRow(); ++row) {
        if (a.rowHidden(row) != b.rowHidden(row))
            return false;
        for (int col = 0; col < a.columns(); ++col)
            if (a.text(row, col) != b.text(row, col) || a.gray(row, col) != b.gray(row, col)
                || a.checkBoxState(row, col) != b.checkBoxState(row, col)
                || (row == 0 && a.columnMark(col) != b.columnMark(col)))
                return false;
    }
    return true;
}

// Everything a show of P0 leaves in the engine, with the settings file's
// mark. While all of it stays, a show of P0 again would find the same row
// and set every one of these to what it holds already.
struct ShownManualProgram {
    DbRevision file;
    int selected = -1;
    bool hasSegments = false;
    bool programRow = false; // a row of the program is shown, no segment
    std::array<QStringList, 2> items;
    std::array<int, 2> current{};
    std::array<QString, std::size(kShownFields)> texts;
    PhaseGrid program{3, 4}, segment{4, 3};
    QString programText, segmentText;

    static ShownManualProgram of(ControllerEngine& kiv)
    {
        ShownManualProgram s;
        s.file = revisionOf(kiv.database());
        s.selected = kiv.programs().selected;
        s.hasSegments = kiv.programs().hasSegments;
        const ControllerEngine::ShownRows& rows = kiv.shown();
        s.programRow = rows.program.isOpen() && !rows.program.eof() && !rows.segment.isOpen();
        for (int list = 0; list < 2; ++list) {
            s.items[size_t(list)] = kiv.setup().items(list);
            s.current[size_t(list)] = kiv.setup().current(list);
        }
        for (size_t i = 0; i < std::size(kShownFields); ++i)
            s.texts[i] = kiv.setup().text(kShownFields[i]);
        s.program = kiv.cells().program();
        s.segment = kiv.cells().segment();
        s.programText = kiv.cells().texts().program;
        s.segmentText = kiv.cells().texts().segment;
        return s;
    }
    bool operator==(const ShownManualProgram& o) const
    {
        return file == o.file && selected == o.selected && hasSegments == o.hasSegments && programRow == o.programRow
               && items == o.items && current == o.current && texts == o.texts && sameGrid(program, o.program)
               && sameGrid(segment, o.segment) && programText == o.programText && segmentText == o.segmentText;
    }
};

} // namespace

void ZadKivProgram::Show(ControllerEngine& kiv, bool read)
{
    asKivError([&] {
        if (read)
            readManualProgram(kiv);
        showManualProgram(kiv);
    });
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
    ShownManualProgram shown;
    asKivError([&] { shown = ShownManualProgram::of(kiv); });
    engine.ShowStepStatus(QStringLiteral("Refresh Manual Mode Values"));
    // The refresh reads P0 again. When neither the read nor anything else
    // changed the settings file or what the show left, showing it again
    // would change nothing: the windows over the engine show it already.
    asKivError([&] {
        readManualProgram(kiv);
        if (!(ShownManualProgram::of(kiv) == shown && shown.programRow))
            showManualProgram(kiv);
    });
    engine.CheckInstrumentErrors();
}

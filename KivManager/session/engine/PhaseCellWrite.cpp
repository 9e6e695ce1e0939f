// Writing a phase cell of the shown program or segment: the value goes into
// the cell and every linked cell of its column, out to the controller of a
// live session, and into the shown row once the controller's read-back
// confirms it.
#include "ControllerEngine.h"

#include "CalTables.h"
#include "FieldEditing.h"
#include "KivError.h"
#include "PhaseCellEdit.h"
#include "SessionLink.h"
#include "SettingsDatabase.h"
#include "SetupMap.h"

#include <map>

Recordset* ControllerEngine::ShownRows::record(const QString& table)
{
    Recordset* rs = table == QLatin1String("Setup")     ? &setup
                    : table == QLatin1String("Program") ? &program
                    : table == QLatin1String("Segment") ? &segment
                                                        : nullptr;
    return rs && rs->isOpen() && !rs->eof() && !rs->bof() ? rs : nullptr;
}

SetupEditing ControllerEngine::setupEditing()
{
    SetupEditing::Hooks h = controls() ? controls()->editingHooks() : SetupEditing::Hooks();
    if (!h.record)
        h.record = [this](const QString& table) { return mShown.record(table); };
    return SetupEditing(*this, mLink, std::move(h));
}

namespace {
const QString kSource = QStringLiteral("UpdateTableField");

// The output form of the shown program: the setup's form list, else the
// program row's FORM, else three phases.
int shownForm(const SetupValues& setup, const Recordset& program)
{
    if (setup.current(0) >= 0)
        return setup.current(0) + 1;
    if (!program.eof() && program.hasField(QStringLiteral("FORM"))) {
        const auto form = CellNumberText(program.textOr(QStringLiteral("FORM")));
        if (form && (*form == QLatin1String("1") || *form == QLatin1String("2")))
            return form->toInt();
    }
    return 3;
}
} // namespace

void ControllerEngine::UpdateTableField(int index, int row, int col, const QString& value)
{
    PhaseGrid* g = mCells.grid(index);
    const QString key = PhaseCellEdit::columnKey(index, col);
    if (!g || key.isEmpty() || row < 1 || row > g->lastRow())
        return;
    SetupEditing::Hooks hooks = controls() ? controls()->editingHooks() : SetupEditing::Hooks();
    auto report = [this, &hooks](const KivError& e) {
        const QString text = FailureText(QStringLiteral("Command Failed."), e.description());
        if (hooks.report)
            hooks.report(text, e.number());
        else
            LogError(text, e.number());
    };
    auto record = [this, &hooks](const QString& table) {
        Recordset* rs = hooks.record ? hooks.record(table) : mShown.record(table);
        return rs && rs->isOpen() && !rs->eof() && !rs->bof() ? rs : nullptr;
    };
    // The rows the edit writes, known before the cell changes.
    const QList<int> rows = PhaseCellEdit::writtenRows(*g, row, col);
    g->setText(row, col, value);
    mCells.Refresh();

    Recordset* rec = record(index == 3 ? QStringLiteral("Program") : QStringLiteral("Segment"));
    const bool editable = mSession.editable;
    const std::optional<QString> number = CellNumberText(value);
    std::map<int, QString> confirmed;
    int prog = 0;
    std::optional<QString> problem;
    if (number && rec && editable)
        problem = ValueCheck(SettingsDb::ValueLimitsOf(mDatabase))
                      .problem(key + QString::number(row), key + QString::number(row), *number);
    if (!rec || !editable) {
        // Nothing shown to write to, or a session that changes nothing.
    } else if (!number) {
        report(KivError(KivErr::BadData, kSource, QStringLiteral("\"%1\" is not a number.").arg(value)));
    } else if (problem) {
        // Outside the controller's range: nothing is sent or stored.
        report(KivError(KivErr::BadData, kSource, *problem));
    } else if (mSession.mode != 2) {
        for (int r : rows)
            confirmed[r] = *number;
    } else {
        const int seg = index == 4 ? rec->toInteger16(QStringLiteral("SEG")) : 0;
        Recordset* program = record(QStringLiteral("Program"));
        prog = program ? program->toInteger16(QStringLiteral("Program")) : mPrograms.selected;
        bool silent = false;
        try {
            setupEditing().ProgDefField(prog, PhaseCellEdit::sendKey(*g, row, col, *number, seg), *number, QString());
        } catch (const KivError& e) {
            silent = ControllerGone(e.number(), mLink);
            report(e);
        }
        // The read-back runs after a refused write too: the cells and the
        // settings file then show what the controller holds. A controller
        // that did not answer is not asked again (one time-out an edit).
        if (!silent) {
            try {
                if (!mLink)
                    throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"),
                                   QStringLiteral("No controller session is open."));
                mLink->Wr(index == 3
                              ? QStringLiteral(":PROG:NAME %1;:PROG:DEF?").arg(prog)
                              : QStringLiteral(":PROG:NAME %1;:PROG:DEF SEG,%2;:PROG:DEF?").arg(prog).arg(seg));
                const QString reply = mLink->Rd();
                for (int r : rows) {
                    const QString v = PageListValue(reply, key + QString::number(r));
                    if (!v.isEmpty())
                        confirmed[r] = v;
                }
                if (confirmed.empty())
                    throw KivError(KivErr::BadData, kSource,
                                   QStringLiteral("The program's definition holds no %1%2.").arg(key).arg(row));
            } catch (const KivError& e) {
                report(e);
            }
        }
    }
    // Only a value the controller confirmed (or, in a file, the typed one)
    // is stored; every other cell shows its stored value again.
    if (!confirmed.empty()) {
        try {
            rec->edit();
            for (const auto& [r, v] : confirmed)
                rec->setValue(key + QString::number(r), v);
            rec->update();
        } catch (const KivError& e) {
            if (rec->isEditing())
                rec->cancelUpdate();
            confirmed.clear();
            report(e);
        }
    }
    if (mShown.program.isOpen()) {
        try {
            mCells.Show(shownForm(mSetup, mShown.program), mShown.program,
                        mShown.segment.isOpen() ? &mShown.segment : nullptr);
        } catch (const KivError& e) {
            report(e);
        }
    }
    emit PhaseCellWritten(prog, !confirmed.empty());
}

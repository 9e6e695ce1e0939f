/*
 * Holds the state of the transient view and the adjust panel without drawing. The view reads one
 * program's row and its segment count from the database; the panel stores limits by setup name,
 * plus the mode and segment it was last given. ShowAdjust has to clear the hidden flag before it
 * refreshes, since an unforced refresh of a hidden panel is dropped.
 */
#include "SeqMinimalParts.h"

#include "KivError.h"

// ---- transient view ---------------------------------------------------------

void MinimalTransientView::UpdateGrid(Database& db, int program, Recordset*, bool)
{
    // Clearing first leaves the map empty when the program has no record.
    programRow.clear();
    Recordset p = db.openRecordset(Query("Program").where("Program", program));
    if (!p.eof())
        for (int i = 0; i < p.fieldCount(); ++i)
            programRow[p.fieldName(i)] = p.isNull(p.fieldName(i)) ? QString() : p.text(p.fieldName(i));
    segmentCount = db.tableExists("Segment") ? db.countRows(Query("Segment").where("Program", program)) : 0;
}

// ---- adjust panel -------------------------------------------------------------------------

void MinimalAdjustPanel::SetupChanged(const QString& name, const QString& value)
{
    if (name == QLatin1String("Volt Lim Min"))
        VoltLimMin = value;
    else if (name == QLatin1String("Volt Lim Max"))
        VoltLimMax = value;
    else if (name == QLatin1String("Freq Lim Min"))
        FreqLimMin = value;
    else if (name == QLatin1String("Freq Lim Max"))
        FreqLimMax = value;
    else if (name == QLatin1String("Volt Ramp"))
        Ramp = value;
}

void MinimalAdjustPanel::RefreshControls(int mode, bool force, int index)
{
    if (!force && hidden)
        return;
    // Mode 0 keeps the mode and segment already stored.
    if (mode != 0) {
        mMode = mode;
        mSeg = index;
    }
}

void MinimalAdjustPanel::ShowAdjust(int, int, int mode, bool force, int index)
{
    hidden = false;
    RefreshControls(mode, force, index);
}

/*
 * Keeps the check state of each step row and the instruments' error texts, and forms strings shown
 * with them. A click goes through toggle(), which reads with CheckBoxState() and writes with
 * setCheckState(), so their range checks cover it too. Load errors gather in one string until
 * ClearInstrumentErrors() empties all five texts.
 */
#include "ZadConsoleState.h"

#include "NumberText.h"

#include <QLocale>

ZadConsoleState::ZadConsoleState()
{
    // Row 1 starts at 4, which toggle() leaves alone, so a click cannot skip it. Row 0 and rows 17
    // to 20 keep 0.
    mStates[1] = CheckedFirst;
    for (int row = 2; row <= kLastStep; ++row)
        mStates[row] = Checked;
}

QString ZadConsoleState::stepCellText(int step) const
{
    return mCellIndent + KivText::formatLocale(step, u"#.0");
}

int ZadConsoleState::CheckBoxState(int row) const
{
    return row >= 0 && row < kRows ? mStates[row] : 0;
}

bool ZadConsoleState::setCheckState(int row, int state)
{
    if (row < 0 || row >= kRows)
        return false;
    mStates[row] = state;
    return true;
}

int ZadConsoleState::toggle(int row)
{
    const int s = CheckBoxState(row);
    // A row outside the range reads 0 here, so nothing is written and 0 comes back.
    if (s == Skipped || s == Checked)
        setCheckState(row, s == Skipped ? Checked : Skipped);
    return CheckBoxState(row);
}

void ZadConsoleState::addLoadError(const QString& message)
{
    mLoadError = mLoadError.isEmpty() ? message : mLoadError + QStringLiteral("\r\n") + message;
}

void ZadConsoleState::ClearInstrumentErrors()
{
    mDaqError.clear();
    mHpError.clear();
    mKivError.clear();
    mLoadError.clear();
    mKivOscError.clear();
}

QString ZadConsoleState::kivErrorTitle(const QDateTime& when)
{
    const QLocale l;
    return QStringLiteral("KIV Error - ") + l.toString(when.date(), QLocale::LongFormat) + QStringLiteral("  ") +
           l.toString(when.time(), QLocale::LongFormat);
}

QString ZadConsoleState::entryProblem(const QString& what, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Enter the %1.").arg(what);
    // The length counts UTF-16 units after trimming: 64 pass, 65 are refused.
    if (t.size() > kLongestEntry)
        return QStringLiteral("The %1 is too long (%2 characters; at most %3).").arg(what).arg(t.size()).arg(kLongestEntry);
    for (const QChar c : t)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::ReplacementCharacter)
            return QStringLiteral("The %1 holds characters that cannot be written into a result file name.").arg(what);
    return {};
}

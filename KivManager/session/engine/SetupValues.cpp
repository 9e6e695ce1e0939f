/*
 * Keeps a session's setup values and announces each real change. A setter ignores a number out of
 * range and a value equal to the held one, so writing a value back from a signal handler does not
 * signal again. The new value is stored before the signal goes out, so handlers read the current
 * state.
 */
#include "SetupValues.h"

namespace {
template <size_t N>
bool inRange(int i)
{
    return i >= 0 && i < int(N);
}
} // namespace

QString SetupValues::text(int field) const { return inRange<FieldCount>(field) ? mText[size_t(field)] : QString(); }

bool SetupValues::checked(int sw) const { return inRange<SwitchCount>(sw) && mChecked[size_t(sw)]; }

QStringList SetupValues::items(int list) const
{
    return inRange<ListCount>(list) ? mLists[size_t(list)].items : QStringList();
}

int SetupValues::current(int list) const { return inRange<ListCount>(list) ? mLists[size_t(list)].current : -1; }

QString SetupValues::currentText(int list) const
{
    if (!inRange<ListCount>(list))
        return QString();
    const List& l = mLists[size_t(list)];
    // An index of -1 gives an empty string here.
    return l.items.value(l.current);
}

void SetupValues::setText(int field, const QString& text)
{
    if (!inRange<FieldCount>(field) || mText[size_t(field)] == text)
        return;
    mText[size_t(field)] = text;
    emit textChanged(field, text);
}

void SetupValues::setChecked(int sw, bool on)
{
    if (!inRange<SwitchCount>(sw) || mChecked[size_t(sw)] == on)
        return;
    mChecked[size_t(sw)] = on;
    emit checkedChanged(sw, on);
}

void SetupValues::setItems(int list, const QStringList& items, int current)
{
    if (!inRange<ListCount>(list))
        return;
    List& l = mLists[size_t(list)];
    // An index that names no item becomes -1 before the comparison, so repeating an invalid choice
    // emits nothing.
    const int c = current >= 0 && current < items.size() ? current : -1;
    if (l.items == items && l.current == c)
        return;
    l.items = items;
    l.current = c;
    emit listChanged(list);
}

void SetupValues::setCurrent(int list, int current)
{
    if (!inRange<ListCount>(list))
        return;
    setItems(list, mLists[size_t(list)].items, current);
}

void SetupValues::clear()
{
    // Goes through the setters, so only values that were not already empty or off are signalled.
    for (int i = 0; i < FieldCount; ++i)
        setText(i, QString());
    for (int i = 0; i < SwitchCount; ++i)
        setChecked(i, false);
    for (int i = 0; i < ListCount; ++i)
        setItems(i, {}, -1);
}

/*
 * Keeps the button's text and style in step with its checked and pending state through refresh().
 * A toggle refreshes the look before ValueChanged goes out, so handlers see the button in its new
 * state.
 */
#include "ToggleButton.h"

ToggleButton::ToggleButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), mOffText(text)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPushButton::toggled, this, [this](bool on) {
        refresh();
        emit ValueChanged(on);
    });
}

void ToggleButton::setPending(bool pending)
{
    if (mPending == pending)
        return;
    // Set before refresh(), which reads it to pick the look.
    mPending = pending;
    refresh();
    emit PendingChanged(pending);
}

void ToggleButton::nextCheckState()
{
    if (acceptClick && !acceptClick())
        return;
    // Qt calls this for clicks but not for setChecked, so acceptClick can't hold back a change
    // made by the program.
    QPushButton::nextCheckState();
}

void ToggleButton::refresh()
{
    const bool on = isChecked();
    const QString text = on && !mOnText.isEmpty() ? mOnText : mOffText;
    if (mPending) {
        // Neither the on nor the off look: amber, with the text marked.
        setText(text + QStringLiteral(" ?"));
        setStyleSheet(QStringLiteral("QPushButton { background-color: #f0b030; font-style: italic; }"));
        return;
    }
    setText(text);
    if (on && mOnColor.isValid())
        setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(mOnColor.name()));
    else
        setStyleSheet(QString());
}

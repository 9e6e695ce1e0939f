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

void ToggleButton::refresh()
{
    const bool on = isChecked();
    setText(on && !mOnText.isEmpty() ? mOnText : mOffText);
    if (on && mOnColor.isValid())
        setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(mOnColor.name()));
    else
        setStyleSheet(QString());
}

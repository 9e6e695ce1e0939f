#pragma once

#include <QColor>
#include <QPushButton>
#include <functional>

// A front-panel toggle button: a Boolean Value whose change handler runs on
// every change, whether the user clicked or the program set it, with an
// "on" text and colour. A free Tag text carries requests between handlers.
class ToggleButton : public QPushButton {
    Q_OBJECT
public:
    explicit ToggleButton(const QString& text = QString(), QWidget* parent = nullptr);

    bool Value() const { return isChecked(); }
    void setValue(bool on) { setChecked(on); }

    // Text and colour shown while the value is on (empty/invalid: unchanged).
    void setOnText(const QString& text) { mOnText = text; refresh(); }
    void setOffText(const QString& text) { mOffText = text; refresh(); }
    void setOnColor(const QColor& c) { mOnColor = c; refresh(); }
    QColor onColor() const { return mOnColor; }

    QString Tag;

    // Pending: the state is being changed and not yet known; the button shows
    // a look of its own (neither on nor off) until it is cleared.
    void setPending(bool pending);
    bool pending() const { return mPending; }

    // Decides whether a user's click may change the value; a refused click
    // changes nothing (the program's setValue always does).
    std::function<bool()> acceptClick;

signals:
    // Every change of Value.
    void ValueChanged(bool value);
    // Every change of the pending look.
    void PendingChanged(bool pending);

protected:
    void nextCheckState() override;

private:
    void refresh();
    bool mPending = false;

    QString mOffText;
    QString mOnText;
    QColor mOnColor;
};

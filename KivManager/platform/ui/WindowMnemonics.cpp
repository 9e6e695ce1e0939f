#include "WindowMnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

// The letter a caption marks ("File &Type:" -> 't'), or a null char.
QChar markedLetter(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return {};
}

QChar letterOf(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::AltModifier)
        return {};
    if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QChar(u'a' + (e->key() - Qt::Key_A));
    if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9)
        return QChar(u'0' + (e->key() - Qt::Key_0));
    return {};
}

bool usable(const QWidget* w, const QWidget* window)
{
    return w && w->isVisible() && w->isEnabled() && (w == window || window->isAncestorOf(w));
}

// Swallows the press of one key after it was taken. Its release goes on:
// whoever watches the keys (the menu bar, which opens its keyboard mode on
// an Alt pressed and released alone) sees that another key came between.
class KeySwallower : public QObject {
public:
    explicit KeySwallower(int key) : mKey(key) { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        const bool press = e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == mKey;
        if (!press) {
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return press;
    }

private:
    int mKey;
};

QPointer<KeySwallower>& swallower()
{
    static QPointer<KeySwallower> s;
    return s;
}

// Every control the letter reaches in the window, in Tab order.
QList<QWidget*> candidates(QWidget* window, QChar letter)
{
    // Every control the letter reaches, in Tab order (labels take no focus
    // and may sit outside the chain: their controls count in its place).
    QList<QWidget*> found;
    auto add = [&](QWidget* candidate) {
        if (usable(candidate, window) && !found.contains(candidate))
            found << candidate;
    };
    QHash<QWidget*, QList<QWidget*>> byBuddy;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() && markedLetter(label->text()) == letter && usable(label, window))
            byBuddy[label->buddy()] << label;
    QWidget* w = window;
    do {
        if (byBuddy.contains(w))
            add(w);
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && markedLetter(button->text()) == letter)
            add(button);
        w = w->nextInFocusChain();
    } while (w && w != window);
    for (auto it = byBuddy.cbegin(); it != byBuddy.cend(); ++it)
        add(it.key());
    return found;
}

} // namespace

namespace WindowMnemonics {

QWidget* target(QWidget* window, const QKeyEvent* e)
{
    const QChar letter = letterOf(e);
    if (!window || letter.isNull())
        return nullptr;
    const QList<QWidget*> found = candidates(window, letter);
    if (found.isEmpty())
        return nullptr;
    // The same letter twice in one window: each press goes on to the next.
    QWidget* focus = QApplication::focusWidget();
    for (qsizetype i = 0; i < found.size(); ++i)
        if (focus && (found[i] == focus || found[i]->isAncestorOf(focus)))
            return found[(i + 1) % found.size()];
    return found.first();
}

QString markedLetters(const QList<QAction*>& actions)
{
    QString letters;
    for (const QAction* a : actions) {
        const QChar c = markedLetter(a->text());
        if (a->isVisible() && !c.isNull())
            letters += c;
    }
    return letters;
}

bool take(QWidget* window, QEvent* e, const QString& reserved)
{
    if (e->type() != QEvent::ShortcutOverride || !window)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != window && !window->isAncestorOf(focus)))
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const QChar letter = letterOf(k);
    if (letter.isNull() || reserved.contains(letter))
        return false;
    QWidget* to = target(window, k);
    if (!to)
        return false;
    // A button whose letter another control shares only takes the keyboard.
    const bool alone = candidates(window, letter).size() == 1;
    e->accept();
    if (swallower())
        swallower()->deleteLater();
    swallower() = new KeySwallower(k->key());
    if (auto* button = qobject_cast<QAbstractButton*>(to)) {
        if (button->focusPolicy() & Qt::TabFocus)
            button->setFocus(Qt::ShortcutFocusReason);
        if (alone)
            button->click();
        return true;
    }
    to->setFocus(Qt::ShortcutFocusReason);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(to))
        spin->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(to))
        edit->selectAll();
    return true;
}

} // namespace WindowMnemonics

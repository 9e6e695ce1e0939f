/*
 * Puts mnemonics into captions through an event filter on the whole application, which passes
 * menus and menu bars to give. From there giveAll collects the letters already taken and asks
 * withMnemonic for a free one for each caption that lacks one. Both work on the same string of
 * used letters, which is what keeps new letters distinct within a menu.
 */
#include "MenuMnemonics.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// The mnemonic letter a caption carries ("&File" -> 'f'), or a null char.
QChar mnemonicOf(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        // A doubled ampersand is a literal one, so both are skipped: "R&&D &x" yields 'x'.
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QChar();
}

void giveAll(const QList<QAction*>& actions)
{
    // All existing letters are gathered first, or an early item could take one that a later item
    // already carries.
    QString used;
    for (QAction* a : actions) {
        const QChar m = mnemonicOf(a->text());
        if (!m.isNull())
            used += m;
    }
    for (QAction* a : actions) {
        if (a->isSeparator() || a->text().isEmpty() || !mnemonicOf(a->text()).isNull())
            continue;
        const QString text = MenuMnemonics::withMnemonic(a->text(), used);
        if (text != a->text())
            a->setText(text);
    }
}

class EveryMenu : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(watched))
                MenuMnemonics::give(menu);
            else if (auto* bar = qobject_cast<QMenuBar*>(watched))
                MenuMnemonics::give(bar);
        } else if (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionChanged) {
            // Menus that join the bar later (a child window's) get theirs too.
            if (auto* bar = qobject_cast<QMenuBar*>(watched); bar && !mBusy) {
                // Setting a title's text sends ActionChanged back to the bar, which would enter
                // this branch again from within give.
                mBusy = true;
                MenuMnemonics::give(bar);
                mBusy = false;
            }
        }
        // The event still goes on to the menu, which handles it with its letters already in place.
        return false;
    }

private:
    bool mBusy = false;
};

} // namespace

namespace MenuMnemonics {

// With 's' used, "Save" becomes "S&ave" and 'a' joins the used letters.
QString withMnemonic(const QString& caption, QString& used)
{
    if (!mnemonicOf(caption).isNull())
        return caption;
    auto take = [&](qsizetype i) {
        used += caption[i].toLower();
        QString out = caption;
        out.insert(i, QLatin1Char('&'));
        return out;
    };
    // The first letter of a word first, then any letter.
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i].isLetterOrNumber() && (i == 0 || !caption[i - 1].isLetterOrNumber()) &&
            !used.contains(caption[i].toLower()))
            return take(i);
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i].isLetterOrNumber() && !used.contains(caption[i].toLower()))
            return take(i);
    return caption;
}

void give(QMenu* menu)
{
    if (menu)
        giveAll(menu->actions());
}

void give(QMenuBar* bar)
{
    if (!bar)
        return;
    // Hidden titles neither receive a letter nor reserve the one they carry.
    QList<QAction*> visible;
    for (QAction* a : bar->actions())
        if (a->isVisible())
            visible << a;
    giveAll(visible);
}

void installEverywhere()
{
    // Clears itself when the filter is destroyed with the application object, so it never dangles.
    static QPointer<QObject> every;
    if (every || !qApp)
        return;
    every = new EveryMenu(qApp);
    qApp->installEventFilter(every);
}

} // namespace MenuMnemonics

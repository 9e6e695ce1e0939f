#include "Reachability.h"

#include "GridKeys.h"
#include "KeyedStatusBar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <cmath>

namespace {

bool isControl(const QWidget* w)
{
    if (qobject_cast<const QScrollBar*>(w))
        return false;  // part of its scroll area
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w)
           || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractItemView*>(w)
           || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
           || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const StatusPanel*>(w);
}

// A control inside another control (the line edit of a combo box or spin
// box, the scroll buttons of a tab strip) is a part of the outer one; so is
// what an MDI frame draws for itself (its title bar buttons).
bool isPartOfAnotherControl(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (isControl(p))
            return true;
        if (qobject_cast<const QMdiSubWindow*>(p) && w->parentWidget() == p)
            return true;
    }
    return false;
}

// The buttons that Tab treats as one stop with `w`: the checkable buttons
// of its exclusive group (or of its parent, for auto-exclusive buttons
// without a group), which pass the Tab focus among themselves as one gets
// the focus; any other control alone.
QList<const QWidget*> oneStopWith(const QWidget* w)
{
    auto* b = qobject_cast<const QAbstractButton*>(w);
    if (!b || !b->isCheckable())
        return {w};
    QList<const QWidget*> out;
    if (QButtonGroup* g = b->group(); g && g->exclusive()) {
        for (QAbstractButton* m : g->buttons())
            if (m->isCheckable())
                out << m;
    } else if (b->autoExclusive() && !b->group() && b->parentWidget()) {
        for (QAbstractButton* m : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (m->autoExclusive() && !m->group() && m->isCheckable())
                out << m;
    }
    return out.isEmpty() ? QList<const QWidget*>{w} : out;
}

QString nameOf(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            name = QLatin1Char('"') + b->text() + QLatin1Char('"');
        else if (auto* l = qobject_cast<const QLabel*>(w))
            name = QLatin1Char('"') + l->text() + QLatin1Char('"');
        else if (auto* g = qobject_cast<const QGroupBox*>(w))
            name = QLatin1Char('"') + g->title() + QLatin1Char('"');
        else
            name = QStringLiteral("(unnamed)");
    }
    return name + QStringLiteral(" [") + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(']');
}

bool takesTabItself(const QWidget* m)
{
    return (m->focusPolicy() & Qt::TabFocus) || (m->focusProxy() && (m->focusProxy()->focusPolicy() & Qt::TabFocus));
}

bool inChain(const QWidget* m, const QList<QWidget*>& chain)
{
    return takesTabItself(m)
           && (chain.contains(const_cast<QWidget*>(m)) || (m->focusProxy() && chain.contains(m->focusProxy())));
}

// A command's words as a menu and a tool button both show them: no access
// key mark, no dots, no shortcut text, no case, in any order.
QSet<QString> commandWords(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    text.remove(QLatin1Char('.'));
    const QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(words.begin(), words.end());
}

// A menu item carries a button's command when all its words are among the
// words of one thing the button shows ("Read KIV Settings..." for a button
// that tells "Read Settings From KIV").
bool sameCommand(const QSet<QString>& item, const QList<QSet<QString>>& button)
{
    if (item.isEmpty())
        return false;
    for (const QSet<QString>& b : button)
        if (b.contains(item))
            return true;
    return false;
}

// Whether a menu under `menu` (its submenus too) holds `action` itself or an
// item of the button's command (its text or its tool tip).
bool menuCarries(const QMenu* menu, const QAction* action, const QList<QSet<QString>>& words, int depth = 0)
{
    if (!menu || depth > 8)
        return false;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        if (item == action)
            return true;
        if (item->menu()) {
            if (menuCarries(item->menu(), action, words, depth + 1))
                return true;
            continue;
        }
        if (item->isEnabled() && sameCommand(commandWords(item->text()), words))
            return true;
    }
    return false;
}

// A tool button whose command has a shortcut of its own or an item in a
// menu of the window's menu bar, which the keyboard opens.
bool keyOrMenuReaches(const QWidget* c, const QWidget* window)
{
    auto* b = qobject_cast<const QToolButton*>(c);
    if (!b)
        return false;
    const QAction* a = b->defaultAction();
    if (!b->shortcut().isEmpty() || (a && !a->shortcut().isEmpty()))
        return true;
    // A window may name the menu item that carries a button's command in
    // other words (the property "menuItem" of the button's action).
    const QAction* item = a ? qobject_cast<const QAction*>(a->property("menuItem").value<QObject*>()) : nullptr;
    QList<QSet<QString>> words;
    for (const QString& t : {b->text(), b->toolTip(), a ? a->text() : QString(), a ? a->toolTip() : QString()})
        if (!commandWords(t).isEmpty())
            words << commandWords(t);
    for (const QMenuBar* bar : window->window()->findChildren<QMenuBar*>()) {
        if (!bar->isVisible())
            continue;
        for (const QAction* top : bar->actions())
            if (top->isVisible() && top->menu()
                && (menuCarries(top->menu(), a, words) || (item && item->isEnabled() && menuCarries(top->menu(), item, {}))))
                return true;
    }
    return false;
}

// What a control draws itself with and the texts it may show, which Qt
// keeps to the control and its subclasses.
struct ComboOption : QComboBox {
    static QStyleOptionComboBox of(const QComboBox* c)
    {
        QStyleOptionComboBox o;
        (c->*(&ComboOption::initStyleOption))(&o);
        return o;
    }
};
struct EditOption : QLineEdit {
    static QStyleOptionFrame of(const QLineEdit* e)
    {
        QStyleOptionFrame o;
        (e->*(&EditOption::initStyleOption))(&o);
        return o;
    }
};
struct SpinText : QSpinBox {
    static QString of(const QSpinBox* s, int v) { return (s->*(&SpinText::textFromValue))(v); }
};
struct DoubleSpinText : QDoubleSpinBox {
    static QString of(const QDoubleSpinBox* s, double v) { return (s->*(&DoubleSpinText::textFromValue))(v); }
};
struct DateTimeText : QDateTimeEdit {
    static QString of(const QDateTimeEdit* s, const QDateTime& v) { return (s->*(&DateTimeText::textFromDateTime))(v); }
};

// How much wider and higher a line edit must be to show `text` whole on
// its line, as it draws it: within its contents less its text margins, on
// a line two pixels in from each side. A text as wide as the line shows
// whole: Qt keeps a pixel after it for the cursor and scrolls the text by
// that pixel, but it only moves into the line's blank margin. An empty
// text needs only the line's height: the few characters Qt gives an empty
// field are no words.
QSize lineShort(const QLineEdit* e, const QString& text)
{
    const QStyleOptionFrame o = EditOption::of(e);
    const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e).marginsRemoved(e->textMargins());
    const QFontMetrics fm = e->fontMetrics();
    const int margin = 2;
    const int width = text.isEmpty() ? 0 : fm.horizontalAdvance(text) + 2 * margin - room.width();
    return {width, fm.height() - room.height()};
}

// The widest value a line edit is made to hold, where it says: the wider
// end of its validator's range (whole numbers, or numbers with a set count
// of decimals), no longer than the length it takes; else that length in
// "x"s. Any other field holds what the user types, which scrolls: it has no
// least width of its own.
QString widestValue(const QLineEdit* e)
{
    if (e->echoMode() != QLineEdit::Normal)
        return {};
    QString widest;
    const QFontMetrics fm = e->fontMetrics();
    const auto wider = [&](const QString& a, const QString& b) {
        return fm.horizontalAdvance(a) >= fm.horizontalAdvance(b) ? a : b;
    };
    if (auto* v = qobject_cast<const QIntValidator*>(e->validator()))
        widest = wider(QString::number(v->bottom()), QString::number(v->top()));
    else if (auto* d = qobject_cast<const QDoubleValidator*>(e->validator());
             d && d->decimals() <= 15 && std::isfinite(d->bottom()) && std::isfinite(d->top()))
        widest = wider(QString::number(d->bottom(), 'f', d->decimals()), QString::number(d->top(), 'f', d->decimals()));
    else if (e->maxLength() < 32767)   // Qt's own, for no limit
        widest = QString(e->maxLength(), QLatin1Char('x'));
    return widest.left(e->maxLength());
}

// The widest text a spin box shows: its least and greatest values (with
// its prefix and suffix) and what it shows now (words shown in place of the
// least value count only while they show).
QString widestValue(const QAbstractSpinBox* s)
{
    QStringList texts{s->text()};
    if (auto* i = qobject_cast<const QSpinBox*>(s))
        for (int v : {i->minimum(), i->maximum()})
            texts << i->prefix() + SpinText::of(i, v) + i->suffix();
    else if (auto* d = qobject_cast<const QDoubleSpinBox*>(s))
        for (double v : {d->minimum(), d->maximum()})
            texts << d->prefix() + DoubleSpinText::of(d, v) + d->suffix();
    else if (auto* t = qobject_cast<const QDateTimeEdit*>(s))
        for (const QDateTime& v : {t->minimumDateTime(), t->maximumDateTime()})
            texts << DateTimeText::of(t, v);
    QString widest;
    for (const QString& t : texts)
        if (s->fontMetrics().horizontalAdvance(t) > s->fontMetrics().horizontalAdvance(widest))
            widest = t;
    return widest;
}

// The room a combo box, spin box or line edit needs for what it shows, as
// it draws it; an invalid size for other widgets.
// - A list that the user picks from: the item it shows now (its text and
//   icon in the field its style leaves beside the arrow), not the size hint
//   it keeps from when it was first laid out.
// - A list the user types in, and a field without a widest value: a line's
//   height; what the user types scrolls.
// - A spin box: its widest value in its field, as the user steps through
//   its range.
QSize roomForValue(const QWidget* w)
{
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        if (c->isEditable())
            return c->lineEdit() ? c->size() + lineShort(c->lineEdit(), {}).expandedTo({0, 0}) : QSize();
        const QStyleOptionComboBox o = ComboOption::of(c);
        // The style draws the item's words a pixel in from each side of the
        // field beside the arrow, moved right past the item's icon and four
        // pixels, and clips them at the field's edge. They show whole when
        // their ink does: the last letter's blank right side may be cut.
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        QRect words = field.adjusted(1, 0, -1, 0);
        if (!o.currentIcon.isNull())
            words.translate(o.iconSize.width() + 4, 0);
        words = words.intersected(field);
        const QFontMetrics fm = c->fontMetrics();
        const int width = o.currentText.isEmpty()
                              ? 0
                              : fm.horizontalAdvance(o.currentText) - std::max(0, fm.rightBearing(o.currentText.back()));
        const int height = std::max(o.currentText.isEmpty() ? 0 : fm.height(),
                                    o.currentIcon.isNull() ? 0 : o.iconSize.height());
        const QSize room = words.isEmpty() ? QSize(0, field.height()) : words.size();
        return c->size() + QSize(width - room.width(), height - room.height()).expandedTo({0, 0});
    }
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
        const QLineEdit* e = s->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        return e ? s->size() + lineShort(e, widestValue(s)).expandedTo({0, 0}) : QSize();
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->size() + lineShort(e, widestValue(e)).expandedTo({0, 0});
    return {};
}

// The room a control that shows words needs to show them all; an invalid
// size for one that shows none. A push button's words need the text and
// icon inside the button's frame (a style's least button width is no part
// of that); a tool button's, radio button's and check box's their size
// hint; a label's the size of the text it shows, a wrapping label's the
// height of its lines at its width, one its layout gives any width its
// height; a group box's its least size (its title and what it holds).
QSize roomForWords(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty())
            return {};
        if (l->wordWrap() || l->hasHeightForWidth())
            return {0, l->heightForWidth(l->width())};
        // A label whose width its layout takes no account of (a path that
        // the window shortens to the label's width) needs only its height.
        if (l->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            return {0, l->QLabel::sizeHint().height()};
        // The words it shows: a label that ends a long text with "..." by
        // design hints the whole text's size.
        QSize need = l->QLabel::sizeHint();
        // A framed label without an indent of its own draws its text half an
        // "x" in from the edge it is aligned to, but its size hint counts a
        // whole "x".
        const int x = l->fontMetrics().horizontalAdvance(QLatin1Char('x'));
        if (l->indent() < 0 && l->frameWidth() > 0 && (l->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
            need.rwidth() -= x - x / 2;
        return need;
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title().isEmpty() ? QSize() : g->minimumSizeHint();
    auto* b = qobject_cast<const QAbstractButton*>(w);
    if (!b || b->text().isEmpty())
        return {};
    if (auto* t = qobject_cast<const QToolButton*>(b))
        return t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull() ? QSize() : t->sizeHint();
    if (qobject_cast<const QRadioButton*>(b) || qobject_cast<const QCheckBox*>(b))
        return b->sizeHint();
    if (!qobject_cast<const QPushButton*>(b))
        return {};
    QSize words = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    if (!b->icon().isNull())
        words += QSize(b->iconSize().width() + 4, 0);
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    return {words.width() + 2 * frame, words.height()};
}

// The ancestor (below `window`, or `window` itself) whose visible rectangle
// cuts `w` off; nullptr when all of `w` shows. Contents of a scroll area
// scroll into view, so the area's view does not cut them.
const QWidget* cutBy(const QWidget* w, const QWidget* window)
{
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            break;
        const QRect pr(p->mapTo(window, QPoint(0, 0)), p->size());
        if (!pr.contains(r))
            return p;
        if (p == window)
            break;
    }
    return nullptr;
}

// Controls and labels whose words do not show whole: smaller than the room
// their words need, or cut off by a frame or the window. Controls the check
// above already finds cut off are not named twice.
QStringList cutWords(QWidget* window, const QList<QWidget*>& checked)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || w->window() != window->window() || isPartOfAnotherControl(w, window))
            continue;
        const QSize words = roomForWords(w);
        const QSize need = words.isValid() ? words : roomForValue(w);
        if (!need.isValid())
            continue;
        if (w->width() < need.width() || w->height() < need.height())
            out << nameOf(w) + QStringLiteral(" is too small for its ")
                       + (words.isValid() ? QStringLiteral("words") : QStringLiteral("value"))
                       + QStringLiteral(": %1x%2 of %3x%4").arg(w->width()).arg(w->height()).arg(need.width()).arg(need.height());
        if (checked.contains(w))
            continue;
        if (const QWidget* p = cutBy(w, window))
            out << nameOf(w) + QStringLiteral(" is cut off by ") + nameOf(p);
    }
    return out;
}

// A grid's column titles show whole: each visible section is at least as
// wide as its title, its picture, the sort mark it shows and the header's
// margins need, in the font it draws the title with. A column the user can
// drag wider counts too: the width a window gives a column is what a user
// first meets.
QStringList cutHeaderTitles(QWidget* window)
{
    QStringList out;
    for (QHeaderView* h : window->findChildren<QHeaderView*>()) {
        if (!h->isVisible() || h->window() != window->window() || h->orientation() != Qt::Horizontal || !h->model())
            continue;
        const QAbstractItemModel* model = h->model();
        for (int visual = 0; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            if (h->isSectionHidden(logical))
                continue;
            QStyleOptionHeader o;
            o.initFrom(h);
            o.orientation = Qt::Horizontal;
            o.section = logical;
            o.text = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
            const QVariant picture = model->headerData(logical, Qt::Horizontal, Qt::DecorationRole);
            o.icon = qvariant_cast<QIcon>(picture);
            if (o.icon.isNull())
                o.icon = qvariant_cast<QPixmap>(picture);
            if (o.text.isEmpty() && o.icon.isNull())
                continue;
            const QVariant font = model->headerData(logical, Qt::Horizontal, Qt::FontRole);
            o.fontMetrics = QFontMetrics(font.canConvert<QFont>() ? qvariant_cast<QFont>(font) : h->font());
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == logical)
                o.sortIndicator = QStyleOptionHeader::SortDown;
            const int need = h->style()->sizeFromContents(QStyle::CT_HeaderSection, &o, QSize(), h).width();
            if (h->sectionSize(logical) < need)
                out << nameOf(h->parentWidget() ? h->parentWidget() : h) + QStringLiteral("'s column %1 (\"%2\") is too small for its title: %3 of %4")
                                       .arg(logical).arg(o.text).arg(h->sectionSize(logical)).arg(need);
        }
    }
    return out;
}

} // namespace

namespace Reachability {

QList<QWidget*> controls(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || !w->isEnabled() || !isControl(w)
            || isPartOfAnotherControl(w, window))
            continue;
        if (!w->window() || (w->window() != window->window()))
            continue;
        out << w;
    }
    return out;
}

QStringList problems(QWidget* window)
{
    QStringList out;
    // The focus chain, from the window round to itself.
    QList<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window && chain.size() < 100000;
         w = w->nextInFocusChain())
        chain << w;

    const QRect inside = window->rect();
    for (QWidget* c : controls(window)) {
        const QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
        if (r.width() <= 0 || r.height() <= 0) {
            out << nameOf(c) + QStringLiteral(" has no size");
            continue;
        }
        if (!inside.contains(r)) {
            out << nameOf(c)
                       + QStringLiteral(" lies outside the window: %1,%2 %3x%4 in %5x%6")
                             .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                             .arg(inside.width()).arg(inside.height());
            continue;
        }
        // Clipped by a parent smaller than the control (a frame too small
        // for its contents) counts as cut off.
        for (QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget()) {
            const QRect pr(p->mapTo(window, QPoint(0, 0)), p->size());
            if (!pr.contains(r)) {
                out << nameOf(c) + QStringLiteral(" is cut off by ") + nameOf(p);
                break;
            }
        }
        const QPoint centre = r.center();
        QWidget* hit = window->childAt(centre);
        if (hit != c && !(hit && c->isAncestorOf(hit)))
            out << nameOf(c) + QStringLiteral(" is covered by ") + (hit ? nameOf(hit) : QStringLiteral("nothing"));
        // A tool bar's button is reached from the keyboard by Tab, by its
        // own shortcut, or by a menu item of the menu bar that carries its
        // command.
        bool onToolBar = false;
        for (QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget())
            onToolBar = onToolBar || qobject_cast<QToolBar*>(p);
        if (onToolBar && c->inherits("QToolBarExtension")) {
            // The arrow that lists the buttons a narrow tool bar has no room
            // for is a mouse's way to them: a key must reach each of those.
            if (auto* bar = qobject_cast<QToolBar*>(c->parentWidget()))
                for (QAction* a : bar->actions()) {
                    QWidget* hidden = bar->widgetForAction(a);
                    if (qobject_cast<QToolButton*>(hidden) && !hidden->isVisible() && a->isVisible() && a->isEnabled()
                        && !keyOrMenuReaches(hidden, window))
                        out << nameOf(hidden) + QStringLiteral(" lies behind the tool bar's arrow and no key reaches it");
                }
            continue;
        }
        if (onToolBar) {
            if (!inChain(c, chain) && !keyOrMenuReaches(c, window))
                out << nameOf(c) + QStringLiteral(" is a tool button no key reaches (no Tab stop, shortcut or menu item)");
            continue;
        }
        // Of an exclusive group of buttons Tab stops at one, the one that
        // last had the focus (the others give up their Tab focus to it).
        bool reached = false;
        for (const QWidget* m : oneStopWith(c)) {
            const bool tabs = (m->focusPolicy() & Qt::TabFocus)
                              || (m->focusProxy() && (m->focusProxy()->focusPolicy() & Qt::TabFocus));
            reached = reached
                      || (tabs && (chain.contains(m) || (m->focusProxy() && chain.contains(m->focusProxy()))));
        }
        if (!reached)
            out << nameOf(c) + QStringLiteral(" cannot be reached with Tab");
    }
    // Controls laid over one another (a layout squeezed below what its
    // fixed-size parts need draws one over the edge of the next) hide a
    // part of one even when its centre is free. Controls of two different
    // MDI children may overlap: the user moves those.
    const QList<QWidget*> shown = controls(window);
    const auto subWindowOf = [](const QWidget* w) -> const QWidget* {
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<const QMdiSubWindow*>(p))
                return p;
        return nullptr;
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect a(shown[i]->mapTo(window, QPoint(0, 0)), shown[i]->size());
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QWidget* x = shown[i];
            QWidget* y = shown[j];
            if (x->isAncestorOf(y) || y->isAncestorOf(x) || subWindowOf(x) != subWindowOf(y))
                continue;
            const QRect b(y->mapTo(window, QPoint(0, 0)), y->size());
            const QRect both = a.intersected(b);
            if (!both.isEmpty())
                out << nameOf(x) + QStringLiteral(" overlaps ") + nameOf(y)
                           + QStringLiteral(" by %1x%2").arg(both.width()).arg(both.height());
        }
    }
    out << cutWords(window, shown);
    out << cutHeaderTitles(window);
    // Reading order: within one group of controls, Tab never goes back up
    // to a control that is not in a column further right.
    const QList<QWidget*> all = controls(window);
    QWidget* previous = nullptr;
    for (QWidget* w : chain) {
        QWidget* c = w;
        for (QWidget* o : all)
            if (o->focusProxy() == w)
                c = o;
        if (!all.contains(c))
            continue;
        if (previous && previous->parentWidget() == c->parentWidget()) {
            const QRect a(previous->mapTo(window, QPoint(0, 0)), previous->size());
            const QRect b(c->mapTo(window, QPoint(0, 0)), c->size());
            if (b.bottom() < a.top() && b.left() < a.right())
                out << nameOf(c) + QStringLiteral(" follows ") + nameOf(previous)
                           + QStringLiteral(" with Tab but lies above it");
        }
        previous = c;
    }
    return out;
}

namespace {

bool takesTab(const QWidget* c)
{
    for (const QWidget* m : oneStopWith(c))
        if ((m->focusPolicy() & Qt::TabFocus) || (m->focusProxy() && (m->focusProxy()->focusPolicy() & Qt::TabFocus)))
            return true;
    return false;
}

// The stop of a control: the first button of its exclusive group, else
// itself.
const QWidget* stopOf(const QWidget* c)
{
    return oneStopWith(c).first();
}

// Whether a widget of `window` other than `c` (and its parts) takes the focus
// with Tab.
bool otherTabStop(QWidget* window, const QWidget* c)
{
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w != c && !c->isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy()
            && (w->focusPolicy() & Qt::TabFocus))
            return true;
    return false;
}

// Controls laid over a grid's cells (a list over a Waveform cell) that are
// controls of their own, not the grid's open editor: visible, enabled and
// taking Tab, directly in the grid's viewport.
QList<QWidget*> laidOverCells(QWidget* root)
{
    QList<QWidget*> out;
    for (QAbstractItemView* grid : root->findChildren<QAbstractItemView*>()) {
        if (!grid->isVisible() || !grid->isEnabled())
            continue;
        const GridKeys* keys = GridKeys::of(grid);
        for (QWidget* w : grid->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isWindow() || !w->isVisible() || !w->isEnabled() || !isControl(w) || !takesTab(w))
                continue;
            if (keys ? keys->isPartOfGrid(w) : grid->focusWidget() == w)
                continue;
            out << w;
        }
    }
    return out;
}

} // namespace

QStringList tabWalkProblems(QWidget* root)
{
    QStringList out;
    QList<QWidget*> wanted;
    for (QWidget* c : controls(root->window()))
        if ((c == root || root->isAncestorOf(c)) && takesTab(c))
            wanted << c;
    for (QWidget* c : laidOverCells(root))
        if (!wanted.contains(c))
            wanted << c;
    if (wanted.isEmpty())
        return out;
    // The control a focus widget belongs to (a combo box's line edit, a
    // grid's item editor count as their control); nullptr outside root.
    auto controlOf = [&](QWidget* f) -> QWidget* {
        for (QWidget* w = f; w; w = w->parentWidget()) {
            if (wanted.contains(w))
                return w;
            for (QWidget* c : wanted)
                if (c->focusProxy() == w)
                    return c;
            if (w == root)
                break;
        }
        return nullptr;
    };
    // Start at the first wanted control in the focus chain.
    QWidget* start = nullptr;
    for (QWidget* w = root->nextInFocusChain(); w && w != root && !start; w = w->nextInFocusChain())
        if (QWidget* c = controlOf(w); c && wanted.contains(c))
            start = c;
    if (!start)
        start = wanted.first();
    root->window()->activateWindow();
    (start->focusProxy() ? start->focusProxy() : start)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    if (controlOf(QApplication::focusWidget()) != start) {
        out << nameOf(start) + QStringLiteral(" does not take the focus");
        return out;
    }
    QList<const QWidget*> visited;   // stops, in order
    QWidget* at = start;
    bool back = false;
    // Tab may pass through controls outside root (the main window's others)
    // on its way round.
    const int limit = 2 * int(root->window()->findChildren<QWidget*>().size()) + 20;
    for (int step = 0; step < limit; ++step) {
        if (at) {
            if (visited.contains(stopOf(at)))
                out << nameOf(at) + QStringLiteral(" is visited twice in one round of Tab");
            visited << stopOf(at);
        }
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget* next = controlOf(QApplication::focusWidget());
        // The one control of a window that takes Tab keeps it: that is the
        // whole round.
        if (at && next == at && at == start && !otherTabStop(root->window(), at)) {
            back = true;
            break;
        }
        if (at && next == at && qobject_cast<QAbstractItemView*>(at)) {
            out << nameOf(at) + QStringLiteral(" keeps the focus on Tab (a grid must be left with Tab)");
            break;
        }
        if (at && next == at) {
            out << nameOf(at) + QStringLiteral(" keeps the focus on Tab");
            break;
        }
        if (next && stopOf(next) == stopOf(start)) {
            back = true;
            break;
        }
        at = next;   // nullptr: the focus is outside root for now
    }
    if (!back)
        out << QStringLiteral("Tab does not come back to ") + nameOf(start) + QStringLiteral(" after ")
                   + QString::number(limit) + QStringLiteral(" presses");
    QList<const QWidget*> missed;   // one line for a group that is one stop
    for (QWidget* c : wanted)
        if (!visited.contains(stopOf(c)) && !missed.contains(stopOf(c))) {
            missed << stopOf(c);
            out << nameOf(c) + QStringLiteral(" is never reached by Tab");
        }
    return out;
}

} // namespace Reachability

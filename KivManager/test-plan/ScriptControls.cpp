/*
 * Wraps Qt widgets so that a script can create and drive them through one common set of properties
 * and read back what the operator did. ControlArray makes the widgets of one kind, wraps each in a
 * ScriptControl and, in forward(), ties its signals or events to raise(), which adds a record to
 * that element's tag. Property calls go the other way, through read() and apply(), which pick a
 * handler by widget class. The widgets are children of the prompt's area and not of their
 * wrappers, so a wrapper can outlive its widget and tests for that.
 */
#include "ScriptControls.h"

#include "PromptEvents.h"
#include "Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <functional>
#include <optional>
#include <type_traits>

namespace {

// A surface that reports clicks (the image and picture arrays).
class ClickSurface : public QLabel {
public:
    using QLabel::QLabel;
    // Set by ControlArray::forward after construction; until then a click does nothing.
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLabel::mouseReleaseEvent(e);
        // A press that is dragged off the surface and released outside is no click, as with a push
        // button.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked)
            clicked();
    }
};

// The graph of the graph array: a plot area from 0 to 10 on both axes that
// reports presses and moves of the mouse in plot coordinates.
class PlotArea : public QFrame {
public:
    explicit PlotArea(QWidget* parent) : QFrame(parent)
    {
        setFrameShape(QFrame::Box);
        // Without tracking, Qt sends moves only while a button is down; with it, plain hovering is
        // reported too.
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }
    std::function<void(bool down, QMouseEvent* e, double x, double y)> mouse;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.setPen(QColor(200, 200, 200));
        for (int i = 1; i < 10; ++i) {
            p.drawLine(width() * i / 10, 0, width() * i / 10, height());
            p.drawLine(0, height() * i / 10, width(), height() * i / 10);
        }
    }
    void mousePressEvent(QMouseEvent* e) override { report(true, e); }
    void mouseMoveEvent(QMouseEvent* e) override { report(false, e); }

private:
    void report(bool down, QMouseEvent* e)
    {
        // An area without width or height has no plot coordinates, and the divisions below would
        // divide by zero.
        if (!mouse || width() <= 0 || height() <= 0)
            return;
        const QPointF p = e->position();
        // Pixels count down from the top while the plot's y axis runs up, so y is turned over: in
        // an area of 200 by 100 pixels the point (50, 25) is x 2.5 and y 7.5. A drag that leaves
        // the area can give values below 0 or above 10.
        mouse(down, e, 10.0 * p.x() / width(), 10.0 * (height() - p.y()) / height());
    }
};

// The widget classes that script controls are made of answer the same
// members in their own ways: read() and apply() call the first of their
// handlers whose parameter (a pointer to a widget class) the widget is.
template <class F>
struct HandlerArg : HandlerArg<decltype(&F::operator())> {};
// Takes the parameter type out of a lambda's const call operator, so a handler must be a lambda
// with exactly one parameter, neither generic nor mutable.
template <class C, class R, class A>
struct HandlerArg<R (C::*)(A) const> {
    using type = A;
};

// What the handler for the widget answers; no value when none fits.
template <class R, class... F>
std::optional<R> read(QWidget* w, F&&... handlers)
{
    // Stays empty when no class fits, which includes a null widget; callers add their default with
    // value_or.
    std::optional<R> out;
    const auto one = [&](auto& handler) {
        // Handlers are tried in the order given and the first fit ends the search, so a base class
        // listed before its subclass would take the subclass's widgets.
        auto* x = qobject_cast<typename HandlerArg<std::decay_t<decltype(handler)>>::type>(w);
        if (x)
            out = R(handler(x));
        return x != nullptr;
    };
    (void)(one(handlers) || ...);
    return out;
}

// Calls the handler for the widget; false when none fits, or when the one
// that fits answers false (it did not take the value).
template <class... F>
bool apply(QWidget* w, F&&... handlers)
{
    const auto one = [&](auto& handler) {
        using Handler = std::decay_t<decltype(handler)>;
        auto* x = qobject_cast<typename HandlerArg<Handler>::type>(w);
        if (!x)
            return std::optional<bool>();
        // A handler that returns bool can decline the value; one that returns nothing counts as
        // having taken it.
        if constexpr (std::is_same_v<decltype(handler(x)), bool>)
            return std::optional<bool>(handler(x));
        else
            return handler(x), std::optional<bool>(true);
    };
    // The search ends at the first handler that fits, even one that declines: whether there is a
    // value tells the fit, and the bool inside tells whether the value was taken.
    std::optional<bool> done;
    (void)((done = one(handlers)).has_value() || ...);
    return done.value_or(false);
}

int buttonCode(Qt::MouseButtons b)
{
    // One bit for each button held: left and middle together give 1 + 4 = 5.
    int code = 0;
    if (b & Qt::LeftButton)
        code |= 1;
    if (b & Qt::RightButton)
        code |= 2;
    if (b & Qt::MiddleButton)
        code |= 4;
    return code;
}

int shiftCode(Qt::KeyboardModifiers m)
{
    // The codes add up: Ctrl with Alt gives 2 + 4 = 6.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// The character code of a typed key, empty for a key that types nothing.
QString charCode(const QKeyEvent* k)
{
    const QString t = k->text();
    // The first UTF-16 unit of the text counts, as a decimal number: typing A gives "65".
    return t.isEmpty() ? QString() : QString::number(t.at(0).unicode());
}

// Queues the focus and key events of one control of an element.
class EventTap : public QObject {
public:
    // The tap is a child of the control, so it is deleted with it and its pointer does not outlast
    // the control.
    EventTap(ScriptControl* control, QString prefix, bool focus, bool keys, bool keyCode)
        : QObject(control), mControl(control), mPrefix(std::move(prefix)), mFocus(focus), mKeys(keys),
          mKeyCode(keyCode)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        (void)watched;
        switch (e->type()) {
        case QEvent::FocusIn:
            if (mFocus)
                mControl->raise(mPrefix + QStringLiteral("_GotFocus"));
            break;
        case QEvent::FocusOut:
            if (mFocus)
                mControl->raise(mPrefix + QStringLiteral("_LostFocus"));
            break;
        case QEvent::KeyPress:
            if (mKeys) {
                auto* k = static_cast<QKeyEvent*>(e);
                const QString code = charCode(k);
                if (!code.isEmpty())
                    mControl->raise(mPrefix + QStringLiteral("_KeyPress"), mKeyCode ? code : QString());
            }
            break;
        default:
            break;
        }
        // The tap just watches. The event goes on to the widget, so a key is queued before the
        // widget has acted on it.
        return false;
    }

private:
    ScriptControl* mControl;
    QString mPrefix;
    bool mFocus, mKeys, mKeyCode;
};

} // namespace

// ---------------------------------------------------------------- element

ScriptControl::ScriptControl(ControlArray* array, int index, QWidget* widget)
    : QObject(array), mArray(array), mIndex(index), mWidget(widget)
{
    widget->setObjectName(QStringLiteral("%1(%2)").arg(array->name()).arg(index));
}

QPoint ScriptControl::origin() const
{
    QWidget* area = mArray->area();
    QWidget* window = mArray->window();
    if (!area || !window)
        return {};
    // QWidget::mapTo needs the window to be an ancestor of the area.
    return area->mapTo(window, QPoint(0, 0));
}

// The widget's place in the area plus the area's place in the window: 5 pixels into an area that
// starts 10 pixels into the window reads as 15 pixels, in twips. The setters take the same offset
// off again.
int ScriptControl::left() const { return mWidget ? Twips::fromPixels(mWidget->x() + origin().x()) : 0; }
int ScriptControl::top() const { return mWidget ? Twips::fromPixels(mWidget->y() + origin().y()) : 0; }
int ScriptControl::width() const { return mWidget ? Twips::fromPixels(mWidget->width()) : 0; }
int ScriptControl::height() const { return mWidget ? Twips::fromPixels(mWidget->height()) : 0; }

void ScriptControl::setLeft(int twips)
{
    if (mWidget)
        mWidget->move(Twips::toPixels(twips) - origin().x(), mWidget->y());
}

void ScriptControl::setTop(int twips)
{
    if (mWidget)
        mWidget->move(mWidget->x(), Twips::toPixels(twips) - origin().y());
}

void ScriptControl::setWidth(int twips)
{
    // A negative size is cut to 0.
    if (mWidget)
        mWidget->resize(std::max(0, Twips::toPixels(twips)), mWidget->height());
}

void ScriptControl::setHeight(int twips)
{
    if (mWidget)
        mWidget->resize(mWidget->width(), std::max(0, Twips::toPixels(twips)));
}

void ScriptControl::Move(int left, int top)
{
    setLeft(left);
    setTop(top);
}

QString ScriptControl::caption() const
{
    // Push buttons and check boxes both answer as QAbstractButton. A widget that fits none of the
    // three has an empty caption.
    return read<QString>(mWidget, [](QAbstractButton* b) { return b->text(); },
                         [](QGroupBox* g) { return g->title(); }, [](QLabel* l) { return l->text(); })
        .value_or(QString());
}

void ScriptControl::setCaption(const QString& caption)
{
    apply(mWidget, [&](QAbstractButton* b) { b->setText(caption); }, [&](QGroupBox* g) { g->setTitle(caption); },
          [&](QLabel* l) { l->setText(caption); });
}

QString ScriptControl::text() const
{
    // A list answers its current item, or an empty text when no item is current.
    const auto current = [](QListWidget* l) { return l->currentItem() ? l->currentItem()->text() : QString(); };
    return read<QString>(mWidget, [](QLineEdit* e) { return e->text(); }, [](QComboBox* c) { return c->currentText(); },
                         current, [](QTextEdit* t) { return t->toPlainText(); },
                         [](QDoubleSpinBox* n) { return n->text(); })
        .value_or(caption());
}

void ScriptControl::setText(const QString& text)
{
    // A combo box takes the text into its edit field without choosing an item. Classes with no
    // handler here are offered it as a caption.
    if (!apply(mWidget, [&](QLineEdit* e) { e->setText(text); }, [&](QComboBox* c) { c->setEditText(text); },
               [&](QTextEdit* t) { t->setPlainText(text); }))
        setCaption(text);
}

QVariant ScriptControl::value() const
{
    // A sticky button answers its state, a check box 1 or 0.
    const auto sticky = [](QPushButton* s) { return s->isCheckable() ? QVariant(s->isChecked()) : QVariant(); };
    const QVariant v = read<QVariant>(mWidget, sticky, [](QCheckBox* c) { return QVariant(c->isChecked() ? 1 : 0); },
                                      [](QDoubleSpinBox* n) { return QVariant(n->value()); },
                                      [](QProgressBar* p) { return QVariant(p->value()); })
                           .value_or(QVariant());
    // An invalid value means the control has no state or number of its own, as with a plain push
    // button; then its text is the value.
    return v.isValid() ? v : QVariant(text());
}

void ScriptControl::setValue(const QVariant& value)
{
    // A plain push button declines, so apply() answers false and the value becomes its caption by
    // way of setText.
    const auto sticky = [&](QPushButton* s) {
        if (s->isCheckable())
            s->setChecked(value.toBool());
        return s->isCheckable();
    };
    if (!apply(mWidget, sticky, [&](QCheckBox* c) { c->setChecked(value.toInt() != 0); },
               [&](QDoubleSpinBox* n) { n->setValue(value.toDouble()); },
               [&](QProgressBar* p) { p->setValue(value.toInt()); }))
        setText(value.toString());
}

// isHidden reads the element's own flag, so an element that was shown counts as visible even while
// the prompt window is not on screen.
bool ScriptControl::visible() const { return mWidget && !mWidget->isHidden(); }
void ScriptControl::setVisible(bool visible)
{
    if (mWidget)
        mWidget->setVisible(visible);
}
// isEnabled takes the parents into account: inside a disabled area it answers false even after
// setEnabled(true).
bool ScriptControl::enabled() const { return mWidget && mWidget->isEnabled(); }
void ScriptControl::setEnabled(bool enabled)
{
    if (mWidget)
        mWidget->setEnabled(enabled);
}

// The list members reach the combo boxes and the lists alike.
int ScriptControl::listIndex() const
{
    // -1 stands both for nothing chosen and for a control that has no list.
    return read<int>(mWidget, [](QComboBox* c) { return c->currentIndex(); },
                     [](QListWidget* l) { return l->currentRow(); })
        .value_or(-1);
}

void ScriptControl::setListIndex(int index)
{
    apply(mWidget, [=](QComboBox* c) { c->setCurrentIndex(index); }, [=](QListWidget* l) { l->setCurrentRow(index); });
}

int ScriptControl::listCount() const
{
    return read<int>(mWidget, [](QComboBox* c) { return c->count(); }, [](QListWidget* l) { return l->count(); })
        .value_or(0);
}

void ScriptControl::AddItem(const QString& item)
{
    apply(mWidget, [&](QComboBox* c) { c->addItem(item); }, [&](QListWidget* l) { l->addItem(item); });
}

void ScriptControl::Clear()
{
    apply(mWidget, [](QComboBox* c) { c->clear(); }, [](QListWidget* l) { l->clear(); },
          [](QTextEdit* t) { t->clear(); }, [](QLineEdit* e) { e->clear(); });
}

void ScriptControl::SetFocus()
{
    if (mWidget)
        mWidget->setFocus(Qt::OtherFocusReason);
}

void ScriptControl::raise(const QString& handler, const QString& argument)
{
    // The queue is the Tag property itself, so a script that writes Tag replaces the records
    // waiting in it.
    PromptEvents::queue(mTag, PromptEvents::record(handler, mIndex, argument));
}

// ---------------------------------------------------------------- array

ControlArray::ControlArray(const QString& name, Kind kind, QWidget* area, QWidget* window, QObject* parent)
    : QObject(parent), mName(name), mKind(kind), mArea(area), mWindow(window)
{
    setObjectName(name);
    // Element 0 has to exist before add() can run, because each clone copies from it. Its events
    // are connected like those of the clones.
    QWidget* w = make(area);
    w->hide();
    auto* c = new ScriptControl(this, 0, w);
    mItems.append(c);
    forward(c);
}

QObject* ControlArray::Item(int index) const
{
    return at(index);
}

ScriptControl* ControlArray::at(int index) const
{
    // An index outside the array answers null, also through Item().
    return index >= 0 && index < mItems.size() ? mItems[index] : nullptr;
}

bool ControlArray::forwardsEvents() const
{
    // This list has to agree with forward(): the kinds named here are the ones that reach its
    // default case and connect nothing.
    switch (mKind) {
    case Kind::Label: case Kind::Frame: case Kind::Progress: case Kind::Rtf:
        return false;
    default:
        return true;
    }
}

QWidget* ControlArray::make(QWidget* parent) const
{
    QWidget* w = nullptr;
    switch (mKind) {
    case Kind::Button: w = new QPushButton(QStringLiteral("Button"), parent); break;
    case Kind::Check: w = new QCheckBox(QStringLiteral("CheckBox"), parent); break;
    case Kind::Combo: {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        // Otherwise pressing Enter in the text field would add the typed text to the list.
        c->setInsertPolicy(QComboBox::NoInsert);
        w = c;
        break;
    }
    case Kind::Img: w = new ClickSurface(parent); break;
    case Kind::List: w = new QListWidget(parent); break;
    case Kind::Number: {
        auto* n = new QDoubleSpinBox(parent);
        // Qt holds values to this range and rounds them to the three decimals set below: 1.23456
        // becomes 1.235.
        n->setRange(-1e9, 1e9);
        n->setDecimals(3);
        w = n;
        break;
    }
    case Kind::Pict: {
        auto* p = new ClickSurface(parent);
        p->setFrameShape(QFrame::Box);
        w = p;
        break;
    }
    case Kind::SButton: {
        auto* b = new QPushButton(QStringLiteral("Button"), parent);
        // Being checkable is what sets this kind apart from Button, and what value() and
        // setValue() test for.
        b->setCheckable(true);
        w = b;
        break;
    }
    case Kind::Text: w = new QLineEdit(QStringLiteral("Text"), parent); break;
    case Kind::Graph: w = new PlotArea(parent); break;
    case Kind::Label: w = new QLabel(QStringLiteral("Label"), parent); break;
    case Kind::Frame: w = new QGroupBox(QStringLiteral("Frame"), parent); break;
    case Kind::Progress: w = new QProgressBar(parent); break;
    case Kind::Rtf: w = new QTextEdit(parent); break;
    }
    // The templates' sizes in twips, in the order of the kinds.
    static constexpr int kSizes[][2] = {{1100, 420}, {2025, 330}, {1100, 315}, {450, 375},  {1425, 840},
                                        {1095, 315}, {975, 450},  {945, 390},  {1100, 285}, {1425, 915},
                                        {390, 225},  {720, 285},  {870, 300},  {1500, 750}};
    // The table is indexed by the kind's number, so List, the fifth kind, gets the fifth pair,
    // 1425 by 840 twips. The check relies on Rtf staying the last kind.
    static_assert(std::size(kSizes) == std::size_t(Kind::Rtf) + 1);
    const auto& size = kSizes[std::size_t(mKind)];
    w->resize(Twips::toPixels(size[0]), Twips::toPixels(size[1]));
    return w;
}

ScriptControl* ControlArray::add()
{
    const ScriptControl* tmpl = mItems.first();
    QWidget* w = make(mArea);
    if (QWidget* t = tmpl->widget()) {
        // The template is copied as it stands now, so what a script changed on element 0 before
        // the call carries over. The items of a combo box or list are not copied.
        w->setGeometry(t->geometry());
        w->setFont(t->font());
        w->setStyleSheet(t->styleSheet());
    }
    auto* c = new ScriptControl(this, int(mItems.size()), w);
    c->setCaption(tmpl->caption());
    // The text of these two is no caption, so the setCaption above does not reach it.
    if (mKind == Kind::Text || mKind == Kind::Combo)
        c->setText(tmpl->text());
    w->hide();
    mItems.append(c);
    // Connected after the text is set; otherwise a new combo box would start with a _Change record
    // in its queue.
    forward(c);
    return c;
}

void ControlArray::forward(ScriptControl* c)
{
    QWidget* w = c->widget();
    // The records name the graph array "Graph".
    const QString n = mKind == Kind::Graph ? QStringLiteral("Graph") : mName;
    // In the signal connections c is also the context object, so Qt cuts them when the element is
    // deleted.
    switch (mKind) {
    case Kind::Button:
        connect(static_cast<QPushButton*>(w), &QPushButton::clicked, c, [c, n] { c->raise(n + QStringLiteral("_Click")); });
        break;
    case Kind::Check:
        // clicked comes from the operator's action; a script that sets Value does not cause it.
        connect(static_cast<QCheckBox*>(w), &QCheckBox::clicked, c, [c, n] { c->raise(n + QStringLiteral("_Click")); });
        break;
    case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(w);
        // activated follows the operator's choice alone, while editTextChanged also fires when a
        // script changes the text.
        connect(combo, &QComboBox::activated, c, [c, n] { c->raise(n + QStringLiteral("_Click")); });
        connect(combo, &QComboBox::editTextChanged, c, [c, n] { c->raise(n + QStringLiteral("_Change")); });
        // The combo's text field passes the focus and the keys to the combo.
        combo->installEventFilter(new EventTap(c, n, true, true, false));
        break;
    }
    case Kind::Img:
    case Kind::Pict:
        static_cast<ClickSurface*>(w)->clicked = [c, n] { c->raise(n + QStringLiteral("_Click")); };
        break;
    case Kind::List: {
        auto* list = static_cast<QListWidget*>(w);
        // This signal also fires when a script moves the row through ListIndex, so that queues a
        // _Click as well.
        connect(list, &QListWidget::currentRowChanged, c, [c, n] { c->raise(n + QStringLiteral("_Click")); });
        connect(list, &QListWidget::itemChanged, c, [c, n, list](QListWidgetItem* item) {
            c->raise(n + QStringLiteral("_ItemCheck"), QString::number(list->row(item)));
        });
        list->installEventFilter(new EventTap(c, n, true, true, true));
        break;
    }
    case Kind::Number:
        connect(static_cast<QDoubleSpinBox*>(w), &QDoubleSpinBox::valueChanged, c,
                [c, n] { c->raise(n + QStringLiteral("_ValueChanged")); });
        break;
    case Kind::SButton: {
        auto* b = static_cast<QPushButton*>(w);
        connect(b, &QPushButton::clicked, c, [c, n] { c->raise(n + QStringLiteral("_Click")); });
        // toggled also follows a script's change of Value. It comes before clicked, so one press
        // by the operator queues _ValueChanged and then _Click.
        connect(b, &QPushButton::toggled, c, [c, n](bool on) {
            c->raise(n + QStringLiteral("_ValueChanged"), on ? QStringLiteral("1") : QStringLiteral("0"));
        });
        break;
    }
    case Kind::Text:
        w->installEventFilter(new EventTap(c, n, true, true, true));
        break;
    case Kind::Graph:
        static_cast<PlotArea*>(w)->mouse = [c, n](bool down, QMouseEvent* e, double x, double y) {
            const QLocale locale;
            // Four fields parted by tabs: a left press with Ctrl held at (2.5, 7.5) gives 1, 2,
            // 2.5 and 7.5, with the decimal sign of the default locale.
            const QString args = QStringLiteral("%1\t%2\t%3\t%4")
                                     .arg(buttonCode(down ? e->buttons() | e->button() : e->buttons()))
                                     .arg(shiftCode(e->modifiers()))
                                     .arg(locale.toString(x), locale.toString(y));
            c->raise(n + (down ? QStringLiteral("_PlotAreaMouseDown") : QStringLiteral("_PlotAreaMouseMove")), args);
        };
        break;
    default:
        break;
    }
}

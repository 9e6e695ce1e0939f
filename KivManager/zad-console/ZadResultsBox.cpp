#include "ZadResultsBox.h"

#include "ResultDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <climits>
#include <optional>

namespace {

// A scroll bar that repaints for a change of its range or steps only when
// the change moves or resizes its slider, or brings its value to an end of
// the range or away from it: what a style draws of a scroll bar follows
// from these and from the bar's own state, size and value, whose changes
// repaint it as ever.
class LengthScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // The bar stands at the top and would look the same for a range of
    // any greater maximum (its slider is as short as it gets).
    bool sameForLonger() const
    {
        if (value() != minimum() || sliderPosition() != minimum() || isSliderDown() || maximum() == minimum())
            return false;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect now = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        option.maximum = option.minimum + INT_MAX / 2;
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this) == now;
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if ((change == SliderRangeChange || change == SliderStepsChange) && mPainted && *mPainted == look())
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* e) override
    {
        mPainted = look();
        QScrollBar::paintEvent(e);
    }

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    // What the last paint drew.
    std::optional<Look> mPainted;
};

} // namespace

ZadResultsBox::ZadResultsBox(ResultDocument& content, QWidget* parent)
    : QTextEdit(parent), mContent(content)
{
    setVerticalScrollBar(new LengthScrollBar(Qt::Vertical));
    setDocument(&content.textDocument());
    setObjectName(QStringLiteral("rtfResults"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
    mContent.setUnseen([this](int widestPicture) { return unseen(widestPicture); });
}

ZadResultsBox::~ZadResultsBox()
{
    mContent.setUnseen({});
}

bool ZadResultsBox::unseen(int widestPicture) const
{
    if (!isVisible() || QAccessible::isActive())
        return false;
    // A picture that may not fit the width could make the document wider.
    if (widestPicture > viewport()->width() / 2)
        return false;
    // A run asks at every turn of its event loop: the answer is kept while
    // the view, its scroll bar and the shown document stay as they were.
    const auto* bar = static_cast<const LengthScrollBar*>(verticalScrollBar());
    const View now{bar->value(),     bar->minimum(),  bar->maximum(),          bar->pageStep(),
                   bar->sliderPosition(), bar->isSliderDown(), bar->isVisible(), bar->size(),
                   viewport()->size(), document()->characterCount(), document()->blockCount(), style()};
    if (mAsked && mAsked->view == now)
        return mAsked->unseen;
    bool unseen = false;
    if (bar->isVisible() && bar->sameForLonger()) {
        // What is held goes into the last paragraph and after it.
        const QTextDocument* doc = document();
        const QRectF last = doc->documentLayout()->blockBoundingRect(doc->lastBlock());
        unseen = last.top() >= bar->value() + viewport()->height();
    }
    mAsked = Asked{now, unseen};
    return unseen;
}

void ZadResultsBox::showAllFor(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::FocusIn:
    case QEvent::InputMethod:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
        mContent.showAll();
        break;
    default:
        break;
    }
}

bool ZadResultsBox::event(QEvent* e)
{
    showAllFor(e);
    return QTextEdit::event(e);
}

bool ZadResultsBox::viewportEvent(QEvent* e)
{
    showAllFor(e);
    return QTextEdit::viewportEvent(e);
}

bool ZadResultsBox::eventFilter(QObject* o, QEvent* e)
{
    // The scroll bars' own events.
    if (o == verticalScrollBar() || o == horizontalScrollBar())
        showAllFor(e);
    return QTextEdit::eventFilter(o, e);
}

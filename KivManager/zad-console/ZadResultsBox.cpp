#include "ZadResultsBox.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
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

ZadResultsBox::ZadResultsBox(QTextDocument* document, QWidget* parent)
    : QTextEdit(parent)
{
    setVerticalScrollBar(new LengthScrollBar(Qt::Vertical));
    setDocument(document);
    setObjectName(QStringLiteral("rtfResults"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
}

#include "KeyedStatusBar.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>

StatusPanel::StatusPanel(KeyedStatusBar* bar, const QString& key)
    : QLabel(bar), mBar(bar), mKey(key)
{
    setObjectName(key);
    setAlignment(Qt::AlignCenter);
    setMargin(1);
    // Disabled panels take no focus; enabled ones are reached with Tab.
    setFocusPolicy(Qt::TabFocus);
    refresh();
}

void StatusPanel::setPicture(const QString& imageKey)
{
    mPicture = imageKey;
    refresh();
}

void StatusPanel::setBevel(Bevel b)
{
    mBevel = b;
    refresh();
}

void StatusPanel::setPanelText(const QString& text)
{
    mText = text;
    refresh();
}

void StatusPanel::reset()
{
    mPicture.clear();
    mBevel = Bevel::Inset;
    setEnabled(false);
    refresh();
}

void StatusPanel::refresh()
{
    // A panel told what it already shows changes nothing: its label's
    // contents are only rebuilt when they change.
    int style = QFrame::NoFrame;
    switch (mBevel) {
    case Bevel::None: break;
    case Bevel::Inset: style = QFrame::Panel | QFrame::Sunken; break;
    case Bevel::Raised: style = QFrame::Panel | QFrame::Raised; break;
    }
    if (frameStyle() != style)
        setFrameStyle(style);
    if (!mPicture.isEmpty() && mBar && mBar->hasImage(mPicture)) {
        const QPixmap picture = mBar->image(mPicture);
        if (pixmap().cacheKey() != picture.cacheKey())
            setPixmap(picture);
    } else {
        if (!pixmap().isNull())
            setPixmap(QPixmap());
        if (mDesignWidth > 0)
            showFittedText();
        else
            setText(mText);
    }
}

void StatusPanel::fitToText(int designWidth)
{
    mDesignWidth = std::max(1, designWidth);
    mDesignTip = toolTip();
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    refresh();
    updateGeometry();
}

namespace {

// Everything a panel's size hints are made from: what its label measures
// (text or picture, font, style, frame and margins, least size) and the
// whole text a panel that follows its text makes room for; then the
// screen's resolution, the frame's width, the margin and indent, the
// alignment, the text's format and handling, the focus policy, the layout
// direction and the design width.
struct HintInputs {
    QString shown, whole;
    QFont font;
    qint64 picture = 0;
    const QStyle* style = nullptr;
    QMargins contents;
    QSize least;
    std::array<int, 10> numbers{};
    bool operator==(const HintInputs&) const = default;
};

size_t qHash(const HintInputs& k, size_t seed = 0)
{
    return qHashMulti(seed, k.shown, k.whole, k.font, k.picture, k.least.width(), k.least.height(), k.numbers[1],
                      k.numbers[2], k.numbers[9]);
}

// The size hint and least size hint of a panel.
using Hints = std::pair<QSize, QSize>;

// Measuring a text lays it out (a panel that takes the focus measures it
// with a text document), and a bar asks again after each change of any of
// its panels: the hints measured are kept for every panel, for as long as
// what they are made from is the same.
Hints measuredHints(const StatusPanel& p, const QString& whole, int designWidth)
{
    // Never destroyed: the fonts it holds are not freed after the
    // application and its font cache are gone.
    static auto& kept = *new QHash<HintInputs, Hints>;
    p.ensurePolished();
    const QPixmap picture = p.pixmap();
    const HintInputs in{p.text(), designWidth > 0 ? whole : QString(), p.font(),
                        picture.isNull() ? 0 : picture.cacheKey(), p.style(), p.contentsMargins(), p.minimumSize(),
                        {p.logicalDpiY(), p.frameWidth(), p.margin(), p.indent(), int(p.alignment()),
                         int(p.textFormat()), int(p.textInteractionFlags()), int(p.focusPolicy()),
                         int(p.layoutDirection()), designWidth}};
    if (const auto found = kept.constFind(in); found != kept.cend())
        return *found;
    Hints h{p.QLabel::sizeHint(), p.QLabel::minimumSizeHint()};
    if (designWidth > 0) {
        const int chrome = 2 * (p.margin() + p.frameWidth()) + p.fontMetrics().averageCharWidth();
        h.first.setWidth(std::max(designWidth, p.fontMetrics().horizontalAdvance(whole) + chrome));
        h.second.setWidth(designWidth);
    }
    if (kept.size() >= 512)
        kept.clear();
    kept.insert(in, h);
    return h;
}

} // namespace

QSize StatusPanel::sizeHint() const
{
    return measuredHints(*this, mText, mDesignWidth).first;
}

QSize StatusPanel::minimumSizeHint() const
{
    return measuredHints(*this, mText, mDesignWidth).second;
}

void StatusPanel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    if (mDesignWidth > 0 && (mPicture.isEmpty() || !mBar || !mBar->hasImage(mPicture)))
        showFittedText();
}

void StatusPanel::showFittedText()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(mText, Qt::ElideRight, std::max(0, room));
    setText(shown);
    setToolTip(shown == mText ? mDesignTip : mText);
}

void StatusPanel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()))
        emit clicked(this);
}

void StatusPanel::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    if (isEnabled() && (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter)) {
        e->accept();
        emit clicked(this);
        return;
    }
    QLabel::keyPressEvent(e);
}

void StatusPanel::paintEvent(QPaintEvent* e)
{
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    QPainter p(this);
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.rect = rect().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
}

KeyedStatusBar::KeyedStatusBar(QWidget* parent) : QFrame(parent)
{
    mLayout = new QHBoxLayout(this);
    mLayout->setContentsMargins(1, 1, 1, 1);
    mLayout->setSpacing(2);
    // Fixed-width panels stay packed at the left when no panel takes the
    // space left (the panels go in before this stretch).
    mLayout->addStretch(0);
}

StatusPanel* KeyedStatusBar::addPanel(const QString& key, const QString& toolTip,
                                      const QString& text, int width)
{
    auto* p = new StatusPanel(this, key);
    p->setToolTip(toolTip);
    p->setPanelText(text);
    p->setEnabled(false);
    if (width > 0)
        p->setFixedWidth(width);
    else
        p->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    mLayout->insertWidget(mLayout->count() - 1, p, width > 0 ? 0 : 1);
    mPanels.append(p);
    connect(p, &StatusPanel::clicked, this, &KeyedStatusBar::panelClicked);
    return p;
}

StatusPanel* KeyedStatusBar::panel(const QString& key) const
{
    for (auto* p : mPanels)
        if (p->key() == key)
            return p;
    return nullptr;
}

QProgressBar* KeyedStatusBar::addProgressBar(const QString& key, int insetX, int insetY)
{
    StatusPanel* host = panel(key);
    if (!host)
        return nullptr;
    auto* bar = new QProgressBar(host);
    bar->setObjectName(QStringLiteral("prgStatus"));
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    auto* overlay = new QHBoxLayout(host);
    overlay->setContentsMargins(insetX, insetY, insetX, insetY);
    overlay->addWidget(bar);
    return bar;
}

bool KeyedStatusBar::mirror(const StatusPanel& from)
{
    StatusPanel* own = panel(from.key());
    if (!own)
        return false;
    own->setPicture(from.picture());
    own->setBevel(from.bevel());
    own->setPanelEnabled(from.panelEnabled());
    own->setToolTip(from.toolTip());
    own->setTag(from.tag());
    return true;
}

namespace {

QPixmap drawIndicatorImage(const QColor& face, const QString& label, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(face);
    p.setPen(face.darker(160));
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 3, 3);
    QFont f = p.font();
    f.setPixelSize(std::max(6, size / 2));
    f.setBold(true);
    p.setFont(f);
    p.setPen(face.lightness() > 140 ? Qt::black : Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, label);
    return pm;
}

} // namespace

QPixmap KeyedStatusBar::indicatorImage(const QColor& face, const QString& label, int size)
{
    // Drawn once per face, label, size and font: the same picture is shared
    // by every later request (grids ask for theirs at each repaint).
    const QString key = QStringLiteral("KeyedStatusBar:%1:%2:%3:").arg(face.rgba()).arg(size).arg(label)
                        + QGuiApplication::font().key();
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = drawIndicatorImage(face, label, size);
    QPixmapCache::insert(key, pm);
    return pm;
}

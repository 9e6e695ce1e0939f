/*
 * Draws an AdjustPanel with Qt widgets and turns what the user does to them into calls on it. A
 * gesture goes from a widget's signal to mPanel, which changes its own state and calls changed;
 * showState then copies that state back to the widgets with their signals blocked, so drawing is
 * not taken for a gesture. The controls are made by build() when the panel first shows or is about
 * to be placed, while the title and the 100 ms timer exist from the constructor. mShowing marks a
 * draw in progress: it stops a nested draw and tells hideEvent that the window itself is doing the
 * hiding.
 */
#include "frmAdjust.h"

#include "MarkerSlider.h"
#include "Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// The low byte is red, the next green, the third blue, the reverse of Qt's #rrggbb: 0xFF8000 gives
// red 0, green 128, blue 255. The two button colours are caught first because they follow the
// desktop palette and hold no fixed red, green and blue.
QColor qtColour(VbColour c, const QPalette& palette)
{
    if (c == vbButtonText)
        return palette.color(QPalette::ButtonText);
    if (c == vbButtonFace)
        return palette.color(QPalette::Button);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The wanted colour is looked up in the application's palette, not the widget's. Once Stop has
// been coloured, its own palette holds that colour under Button, and vbButtonFace looked up there
// would never lead back to the normal face. An equal colour is not set again, since showState runs
// at each change and a new palette costs a repaint.
void setTextColour(QWidget* w, QPalette::ColorRole role, VbColour c)
{
    QPalette p = w->palette();
    const QColor q = qtColour(c, QApplication::palette());
    if (p.color(role) != q) {
        p.setColor(role, q);
        w->setPalette(p);
    }
}

} // namespace

frmAdjust::frmAdjust(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmAdjust"));
    setWindowTitle(QStringLiteral("Adjust"));
    // The controls are made when the panel first opens (see showState):
    // most panels are never opened, and their state lives in mPanel.
    mPanel.changed = [this] { showState(); };
    // Qt stacks override cursors, so each call with true needs one with false, or the hourglass
    // stays.
    mPanel.waitCursor = [](bool wait) {
        if (wait)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // The panel's three events leave as signals of the same names, so an owner connects to the
    // window and leaves these functions alone.
    mPanel.CheckBoxChanged = [this](int phase, int mode, int state) { emit CheckBoxChanged(phase, mode, state); };
    mPanel.PhaseChanged = [this](int phase, int mode, const QString& data) { emit PhaseChanged(phase, mode, data); };
    mPanel.AdjustChanged = [this](const QString& field, const QString& data) { emit AdjustChanged(field, data); };
    // The report tick runs from the window's creation, shown or hidden.
    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(100);
    connect(tmrRefresh, &QTimer::timeout, this, [this] { mPanel.tmrRefresh_Timer(); });
    tmrRefresh->start();
    showState();
}

frmAdjust::~frmAdjust()
{
    // Both are cleared before the widgets go, so that nothing that happens during destruction
    // draws into a window half taken down.
    mPanel.changed = nullptr;
    mPanel.waitCursor = nullptr;
}

// Makes the controls and connects them; run it once only, behind isBuilt(). The handlers change no
// widget themselves: they tell mPanel, and the result comes back through showState.
void frmAdjust::build()
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(6);

    lblSlew = new QLabel(QStringLiteral("Slew"), this);
    lblSlew->setAlignment(Qt::AlignCenter);
    grid->addWidget(lblSlew, 0, 0);
    slideSlew = new MarkerSlider(Qt::Vertical, this);
    slideSlew->setObjectName(QStringLiteral("slideSlew"));
    // Full deflection is 5, the default scaleMax of AdjustPanel::slewStep.
    slideSlew->setRange(-5, 5);
    slideSlew->showValue(0);
    slideSlew->setMarkerVisible(false);
    slideSlew->setEndLabels(QStringLiteral("-5"), QStringLiteral("+5"));
    slideSlew->setStepButtonsVisible(false);
    slideSlew->setToolTip(QStringLiteral("Hold off centre to slew the linked phases"));
    grid->addWidget(slideSlew, 1, 0);
    connect(slideSlew, &MarkerSlider::mousePressed, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint&) {
                if (b == Qt::LeftButton)
                    mPanel.slewPressed();
            });
    // The pointer number is ignored here: the marker is hidden, so the value is the only thing
    // that moves.
    connect(slideSlew, &MarkerSlider::pointerValueChanged, this,
            [this](int, double v) { mPanel.setSlewValue(v); });
    connect(slideSlew, &MarkerSlider::mouseReleased, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint&) {
                if (b == Qt::LeftButton)
                    mPanel.slewReleased();
            });

    for (int k = 0; k < 3; ++k) {
        ckb[k] = new QCheckBox(this);
        ckb[k]->setObjectName(QStringLiteral("ckb%1").arg(k));
        ckb[k]->setToolTip(QStringLiteral("Link this phase"));
        grid->addWidget(ckb[k], 0, k + 1, Qt::AlignHCenter);
        // clicked comes only from the user; the setChecked in showState does not emit it. k is
        // captured by value because the loop variable is gone when the handler runs.
        connect(ckb[k], &QCheckBox::clicked, this, [this, k] { mPanel.ckbClicked(k); });

        slide[k] = new MarkerSlider(Qt::Vertical, this);
        slide[k]->setObjectName(QStringLiteral("slide%1").arg(k));
        grid->addWidget(slide[k], 1, k + 1);
        // Pointer 1 is the value; movement of any other pointer, such as the marker, is not a
        // gesture for the panel.
        connect(slide[k], &MarkerSlider::pointerValueChanged, this, [this, k](int pointer, double v) {
            if (pointer == 1)
                mPanel.slideMoved(k, v);
        });
        // Kept apart from the movement because the panel holds back its report until a drag is
        // committed.
        connect(slide[k], &MarkerSlider::valueCommitted, this, [this, k](double) { mPanel.slideCommitted(k); });
        connect(slide[k], &MarkerSlider::mouseReleased, this,
                [this, k](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint& pos) {
                    if (mPanel.menuOpensFor(b))
                        openSliderMenu(k, pos);
                });
    }
    // There is no box 5: num[5] stays null, so a loop over the boxes must use this list and not
    // count from 0 to 6.
    for (int k : {0, 1, 2, 3, 4, 6}) {
        num[k] = new QLineEdit(this);
        num[k]->setObjectName(QStringLiteral("num%1").arg(k));
        num[k]->setAlignment(Qt::AlignRight);
        num[k]->setMinimumWidth(60);
        // Esc and the loss of focus reach the panel through eventFilter.
        num[k]->installEventFilter(this);
        // textEdited is not emitted by setText, so text written by showState does not count as
        // typing.
        connect(num[k], &QLineEdit::textEdited, this, [this, k](const QString& t) { mPanel.boxTyped(k, t); });
        connect(num[k], &QLineEdit::returnPressed, this, [this, k] { mPanel.boxEnter(k); });
    }
    for (int k = 0; k < 3; ++k)
        grid->addWidget(num[k], 2, k + 1);

    lblMax = new QLabel(QStringLiteral("Limit Max:"), this);
    lblMin = new QLabel(QStringLiteral("Limit Min:"), this);
    lblRamp = new QLabel(QStringLiteral("Ramp:"), this);
    lblSec = new QLabel(QStringLiteral("Sec"), this);
    cmdCancel = new QPushButton(QStringLiteral("Stop"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Fills the button with the palette's Button colour, the role through which showState applies
    // cancelColour.
    cmdCancel->setAutoFillBackground(true);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { mPanel.cmdCancel_Click(); });

    auto* limits = new QGridLayout;
    limits->addWidget(lblMax, 0, 0, Qt::AlignRight);
    limits->addWidget(num[3], 0, 1);
    limits->addWidget(lblMin, 1, 0, Qt::AlignRight);
    limits->addWidget(num[4], 1, 1);
    limits->addWidget(lblRamp, 2, 0, Qt::AlignRight);
    limits->addWidget(num[6], 2, 1);
    limits->addWidget(lblSec, 2, 2);
    limits->addWidget(cmdCancel, 3, 1);
    limits->setColumnStretch(3, 1);
    grid->addLayout(limits, 3, 0, 1, 4);
    grid->setRowStretch(1, 1);

    mPopupMenu = new QMenu(this);
    // The number stored in an action is what popupMenuChosen receives; showState also finds the
    // step item by its 24578, so the two places must agree.
    mPopupMenu->addAction(QStringLiteral("Edit Inc/Dec..."))->setData(24576);
    mPopupMenu->addSeparator()->setData(24577);
    QAction* stepItem = mPopupMenu->addAction(QStringLiteral("1"));
    stepItem->setData(24578);
    stepItem->setCheckable(true);
    stepItem->setChecked(true);

    // The layout sets the smallest size; the default leaves the sliders room.
    resize(builtSizeHint().expandedTo(QSize(Twips::toPixels(5400), Twips::toPixels(5200))));
}

QSize frmAdjust::builtSizeHint() const
{
    // Every panel is built with the same controls and texts, so the hint
    // of one just built depends only on what they are drawn with: the
    // fonts, the style and the screen. It is measured once for each such
    // set; a style sheet on the panel, an owner or the program is not
    // taken into account, and such a panel is measured itself.
    bool sheet = !qApp->styleSheet().isEmpty();
    for (const QWidget* w = this; w && !sheet; w = w->parentWidget())
        sheet = !w->styleSheet().isEmpty();
    if (sheet)
        return sizeHint();
    // The key fields and the hint measured for them. The style's name stands beside its address
    // because a new style may be given the address of a deleted one.
    struct Measured {
        QString font, appFont;
        const QStyle* style;
        QString styleName;
        qreal dpi, ratio;
        QSize hint;
    };
    // Shared by all panels and kept until the program ends.
    static std::vector<Measured> measured;
    const QScreen* s = screen();
    const Measured now{font().key(),
                       QApplication::font().key(),
                       style(),
                       style()->name(),
                       s ? s->logicalDotsPerInchY() : 0.0,
                       s ? s->devicePixelRatio() : 0.0,
                       {}};
    for (const Measured& m : measured)
        if (m.font == now.font && m.appFont == now.appFont && m.style == now.style && m.styleName == now.styleName
            && m.dpi == now.dpi && m.ratio == now.ratio)
            return m.hint;
    measured.push_back(now);
    measured.back().hint = sizeHint();
    return measured.back().hint;
}

void frmAdjust::setOwner(AdjustOwner* owner)
{
    mPanel.setOwner(owner);
}

// An open panel keeps the place the user gave it; only a hidden one is placed. The move comes
// before RefreshControls, which shows the window, so it does not appear at its old place first.
void frmAdjust::ShowAdjust(int centreY, int rightX, int mode, bool force, int index)
{
    // The panel is placed by its built height.
    ensureBuilt();
    if (!isVisible()) {
        int top = 0, left = 0;
        AdjustPanel::placement(centreY, rightX, Twips::fromPixels(frameGeometry().height()), top, left);
        QPoint p(Twips::toPixels(left), Twips::toPixels(top));
        // mContainer is a QPointer: a deleted container reads as null and the twips then count
        // from the screen's origin.
        if (mContainer)
            p = mContainer->mapToGlobal(p);
        // Keep the panel on the screen it opens on.
        if (QScreen* s = mContainer ? mContainer->screen() : screen()) {
            const QRect avail = s->availableGeometry();
            // The upper bound is applied first and the lower last, so a panel too large for the
            // screen keeps its left and top edges in view. With 0 to 1919 available and a width of
            // 300, an x of 1800 becomes 1619.
            p.setX(std::max(avail.left(), std::min(p.x(), avail.right() - frameGeometry().width())));
            p.setY(std::max(avail.top(), std::min(p.y(), avail.bottom() - frameGeometry().height())));
        }
        move(p);
    }
    mPanel.RefreshControls(mode, force, index);
}

bool frmAdjust::isBuilt() const
{
    return slideSlew != nullptr;
}

// Does not open the window by itself: showState fills the new controls but shows them only if the
// panel is visible.
void frmAdjust::ensureBuilt()
{
    if (isBuilt())
        return;
    build();
    showState();
}

void frmAdjust::showState()
{
    // Showing, hiding or disabling widgets can move the focus, which may change the panel and ask
    // for another draw in the middle of this one.
    if (mShowing)
        return;
    const AdjustPanel& s = mPanel;
    if (windowTitle() != s.caption && !s.caption.isEmpty())
        setWindowTitle(s.caption);
    // A panel that has not opened yet has nothing else to draw; it draws
    // its whole state when it opens.
    if (!isBuilt()) {
        if (!s.visible)
            return;
        build();
    }
    mShowing = true;
    for (int k = 0; k < 3; ++k) {
        const auto& st = s.slide[k];
        MarkerSlider* w = slide[k];
        // Without the blocker, a signal sent while the range or value is written would come back
        // as a drag.
        QSignalBlocker block(w);
        w->setRange(st.min, st.max);
        w->showValue(st.value);
        w->setMarker(st.marker);
        w->setStep(st.step);
        w->setCaption(st.caption);
        w->setToolTip(st.toolTip);
        w->setVisible(st.visible);
        w->setEnabled(st.enabled);
        QSignalBlocker blockBox(ckb[k]);
        ckb[k]->setChecked(s.ckb[k].checked);
        ckb[k]->setVisible(s.ckb[k].visible);
        ckb[k]->setEnabled(s.ckb[k].enabled);
    }
    for (int k : {0, 1, 2, 3, 4, 6}) {
        const auto& st = s.num[k];
        QLineEdit* w = num[k];
        QSignalBlocker block(w);
        // setText moves the cursor to the end, which would disturb a user typing in the middle of
        // the text.
        if (w->text() != st.text)
            w->setText(st.text);
        w->setVisible(st.visible);
        w->setEnabled(st.enabled);
        setTextColour(w, QPalette::Text, st.colour);
    }
    num[0]->setAlignment(s.num0Aligned ? Qt::AlignRight : Qt::AlignHCenter);
    slideSlew->setVisible(s.slewVisible);
    lblSlew->setVisible(s.slewVisible);
    {
        QSignalBlocker block(slideSlew);
        slideSlew->showValue(s.slewValue());
    }
    // Comes after the loop over the boxes on purpose: for num[6], rampRowVisible overrides the
    // box's own visible.
    for (QWidget* w : std::initializer_list<QWidget*>{lblRamp, num[6], lblSec, cmdCancel})
        w->setVisible(s.rampRowVisible);
    cmdCancel->setEnabled(s.cancelEnabled);
    setTextColour(cmdCancel, QPalette::Button, s.cancelColour);
    setTextColour(lblMin, QPalette::WindowText, s.lblMinColour);
    setTextColour(lblMax, QPalette::WindowText, s.lblMaxColour);
    setTextColour(lblRamp, QPalette::WindowText, s.lblRampColour);
    for (QAction* a : mPopupMenu->actions())
        if (a->data().toInt() == 24578)
            a->setText(s.menuStepCaption);
    if (s.visible && !isVisible())
        show();
    else if (!s.visible && isVisible())
        hide();
    // The request is dropped before it is carried out, so it raises the window once and not at
    // each later draw.
    if (mPanel.raiseRequested) {
        mPanel.raiseRequested = false;
        raise();
        activateWindow();
    }
    mShowing = false;
}

void frmAdjust::openSliderMenu(int k, const QPoint& trackPos)
{
    const QPoint global = slide[k]->track()->mapToGlobal(trackPos);
    // exec runs its own event loop, so the report tick goes on while the menu is open; it returns
    // null when the menu is dismissed.
    QAction* chosen = mPopupMenu->exec(global);
    if (chosen)
        mPanel.popupMenuChosen(chosen->data().toInt());
}

int frmAdjust::boxIndex(QObject* o) const
{
    for (int k : {0, 1, 2, 3, 4, 6})
        if (num[k] == o)
            return k;
    return -1;
}

bool frmAdjust::eventFilter(QObject* watched, QEvent* e)
{
    const int k = boxIndex(watched);
    if (k >= 0) {
        // Esc stops here and goes no further, while the loss of focus below is still passed on
        // because the line edit needs it too.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            mPanel.boxEscape(k);
            return true;
        }
        if (e->type() == QEvent::FocusOut)
            mPanel.boxLeft(k);
    }
    return QWidget::eventFilter(watched, e);
}

void frmAdjust::closeEvent(QCloseEvent* e)
{
    // The close button only hides the panel; its owner unloads it.
    e->ignore();
    // Clearing the panel's flag is enough: its notification makes showState hide the window.
    mPanel.hide();
}

void frmAdjust::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Catches a hide that did not come from showState, such as a direct call of hide(). If the
    // panel still counted as visible, the next draw would open the window again.
    if (!mShowing && mPanel.visible)
        mPanel.hide();
}

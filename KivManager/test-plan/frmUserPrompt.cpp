/*
 * Shows the operator prompt of a test run: a formatted message, a grid of input rows, or a timed
 * wait with a clock. ShowPrompt arranges the window for its mode, restores the stored size and
 * brings it up. The answer buttons, the clock and the window's own closing lead to ClosePrompt,
 * which reports the result by signal and hides the window for its next use. Scripts can add
 * controls in the free area and collect their events. An adapter at the end offers the prompt to
 * the runs through a factory.
 */
#include "frmUserPrompt.h"
#include "ProgressValue.h"

#include "HiddenChild.h"
#include "AppSettings.h"
#include "ExchangeWait.h"
#include "KivError.h"
#include "PromptEvents.h"
#include "PromptStatusBar.h"
#include "ProgramValues.h"
#include "RunPrompt.h"
#include "RichText.h"
#include "TransientSlide.h"
#include "Twips.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The message mode has a pair of size keys of its own; the input and timed modes share the second
// pair. ShowPrompt and ClosePrompt must choose between the pairs in the same way, or a size is
// stored where it is not read.
const char* const kPromptHeight = "User Prompt Height";
const char* const kPromptWidth = "User Prompt Width";
const char* const kInputHeight = "Input Prompt Height";
const char* const kInputWidth = "Input Prompt Width";

// A check box's face as the grid shows a check box value.
QPixmap checkPicture(bool on)
{
    QStyleOptionButton opt;
    const int size = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    QPixmap pm(size, size);
    // A new pixmap holds undefined content, so it is cleared before the style draws on it.
    pm.fill(Qt::transparent);
    opt.rect = QRect(0, 0, size, size);
    opt.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    QPainter p(&pm);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
    return pm;
}

// The default case serves the timed mode, the one remaining mode for which ShowPrompt asks for an
// icon.
QIcon modeIcon(int mode)
{
    QStyle* s = QApplication::style();
    switch (mode) {
    case frmUserPrompt::Prompt: return s->standardIcon(QStyle::SP_MessageBoxInformation);
    case frmUserPrompt::Input: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return s->standardIcon(QStyle::SP_BrowserReload);
    }
}

// The free area of the script controls: it takes what room the layout
// leaves it and asks for none.
class ScriptArea : public QWidget {
public:
    using QWidget::QWidget;
    // Zero hints keep this area out of the minimum size that holdMinimumSize works out.
    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// The input grid: as high as its rows need, no higher.
class InputGrid : public QTableView {
public:
    using QTableView::QTableView;
    QSize sizeHint() const override
    {
        QSize s = QTableView::sizeHint();
        s.setHeight(rowsHeight());
        return s;
    }
    QSize minimumSizeHint() const override
    {
        QSize s = QTableView::minimumSizeHint();
        // A long form may shrink to about two rows and scroll, while a short one asks for no more
        // than its rows. With rows of 24 pixels and a frame of 1, ten rows prefer 244 pixels but
        // can be squeezed to 50.
        s.setHeight(std::min(rowsHeight(), 2 * verticalHeader()->defaultSectionSize() + 2 * frameWidth()));
        return s;
    }
    // The header keeps the rows' total height, so a long form costs
    // nothing here.
    int rowsHeight() const { return 2 * frameWidth() + 2 + verticalHeader()->length(); }
};

// The active window of the document area that holds `frame` (none when
// the frame is not a document window).
QWidget* activeFrame(QWidget* frame)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(frame);
    return sub && sub->mdiArea() ? sub->mdiArea()->activeSubWindow() : nullptr;
}

} // namespace

frmUserPrompt::frmUserPrompt(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUserPrompt"));
    // The controls come first because buildArrays hands picUser to the arrays it makes.
    buildControls();
    buildArrays();
    resize(Twips::toPixels(7200), Twips::toPixels(5100));
    // Paired with the remove call in the destructor, so that the registry does not keep a pointer
    // to a deleted prompt.
    WindowRegistry::add(this);
}

frmUserPrompt::~frmUserPrompt()
{
    WindowRegistry::remove(this);
}

void frmUserPrompt::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* page = new QVBoxLayout;
    page->setContentsMargins(Twips::toPixels(105), Twips::toPixels(195), Twips::toPixels(105), Twips::toPixels(105));
    root->addLayout(page, 1);

    auto* body = new QHBoxLayout;
    page->addLayout(body, 1);
    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    imgIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    imgIcon->setFixedWidth(Twips::toPixels(870) - Twips::toPixels(105) - 6);
    // The background parts are watched so that a click on them returns the focus to the default
    // control, as eventFilter does.
    imgIcon->installEventFilter(this);
    body->addWidget(imgIcon, 0, Qt::AlignTop);

    auto* content = new QVBoxLayout;
    body->addLayout(content, 1);
    rtfMessage = new QTextEdit(this);
    rtfMessage->setObjectName(QStringLiteral("rtfMessage"));
    rtfMessage->setReadOnly(true);
    rtfMessage->setTabChangesFocus(true);
    rtfMessage->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    rtfMessage->setFocusPolicy(Qt::StrongFocus);
    content->addWidget(rtfMessage, 10);

    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(12);
    f.setBold(true);
    lblPrompt->setFont(f);
    lblPrompt->setWordWrap(true);
    lblPrompt->installEventFilter(this);
    content->addWidget(lblPrompt);

    grid = new InputGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    gridModel = new InputGridModel(grid);
    const QPixmap on = checkPicture(true), off = checkPicture(false);
    // Both pictures are drawn once and captured by value, so the callback stays valid after this
    // method returns. An unknown key gives an invalid value.
    gridModel->setPictures([on, off](const QString& key) -> QVariant {
        if (key == QLatin1String("CHECK_ON"))
            return on;
        if (key == QLatin1String("CHECK_OFF"))
            return off;
        return {};
    });
    grid->setModel(gridModel);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setColumnHidden(2, true);
    // The label and the value share the width.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    // The Maximum policy makes the size hint an upper limit, so the grid does not grow past the
    // height of its rows.
    grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // The grid's height hint depends on its rows, and layouts keep the hints they have read.
    // updateGeometry makes the layout ask again after the model is reset.
    connect(gridModel, &QAbstractItemModel::modelReset, this, [this] { grid->updateGeometry(); });
    content->addWidget(grid, 10);
    gridEditors = new InputGridEditors(grid, gridModel, [this] { SetDefaultFocus(); });

    picUser = new ScriptArea(this);
    picUser->setObjectName(QStringLiteral("picUser"));
    picUser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content->addWidget(picUser, 1);

    fraTransient = new QGroupBox(this);
    fraTransient->setObjectName(QStringLiteral("fraTransient"));
    fraTransient->installEventFilter(this);
    auto* fl = new QVBoxLayout(fraTransient);
    prg = new TransientSlide(fraTransient);
    fl->addWidget(prg);
    content->addWidget(fraTransient);

    fraLine = new QFrame(this);
    fraLine->setObjectName(QStringLiteral("fraLine"));
    fraLine->setFrameShape(QFrame::HLine);
    fraLine->setFrameShadow(QFrame::Sunken);
    fraLine->installEventFilter(this);
    page->addSpacing(Twips::toPixels(105));
    page->addWidget(fraLine);
    page->addSpacing(Twips::toPixels(150));

    // Stop under the start of the message, Fail in the middle, Pass at the right.
    struct Def {
        const char* caption;
        QStyle::StandardPixmap icon;
        const char* name;
    };
    // Each answer has an access key of its own; Alt+F stays the File menu's.
    const Def defs[] = {{"    &Pass", QStyle::SP_DialogApplyButton, "cmdPass"},
                        {"    F&ail", QStyle::SP_MessageBoxCritical, "cmdFail"},
                        {"    &Stop", QStyle::SP_BrowserStop, "cmdStop"}};
    // The index is the answer that pressButton receives: 0 for pass, 1 for fail and 2 for stop.
    // The layout below places the buttons in the reverse order, so the definitions cannot be
    // sorted by position.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QApplication::style()->standardIcon(defs[i].icon),
                                  QString::fromLatin1(defs[i].caption), this);
        b->setObjectName(QString::fromLatin1(defs[i].name));
        b->setAutoDefault(false);
        b->setMinimumSize(Twips::toPixels(945), Twips::toPixels(390));
        connect(b, &QPushButton::clicked, this, [this, i] { pressButton(i); });
        // The operator's answer is taken while the controller is busy (an
        // endless transient's exchange may wait for it).
        b->setProperty(ExchangeWait::kTakesClicksWhileWaiting, true);
        cmdButton[i] = b;
    }
    auto* buttons = new QHBoxLayout;
    // The space equals the icon's width plus the gap beside it, which brings the first button in
    // line with the message.
    buttons->addSpacing(imgIcon->width() + body->spacing());
    buttons->addWidget(cmdButton[2]);
    buttons->addStretch(1);
    buttons->addWidget(cmdButton[1]);
    buttons->addStretch(1);
    buttons->addWidget(cmdButton[0]);
    page->addLayout(buttons);
    // Tab follows the buttons as they stand from left to right, not their order in the array.
    setTabOrder(cmdButton[2], cmdButton[1]);
    setTabOrder(cmdButton[1], cmdButton[0]);

    staStatus = new PromptStatusBar(this);
    prgStatus = staStatus->progressBar();
    root->addWidget(staStatus);

    // The parts start hidden; ShowPrompt brings out those its mode needs.
    rtfMessage->hide();
    lblPrompt->hide();
    grid->hide();
    fraTransient->hide();
}

void frmUserPrompt::buildArrays()
{
    using K = ControlArray::Kind;
    const struct {
        const char* name;
        K kind;
    } arrays[] = {{"Button", K::Button}, {"Check", K::Check},     {"Combo", K::Combo},       {"Img", K::Img},
                  {"List", K::List},     {"Number", K::Number},   {"Pict", K::Pict},         {"SButton", K::SButton},
                  {"Text", K::Text},     {"graph", K::Graph},     {"Label", K::Label},       {"Frame", K::Frame},
                  {"progress", K::Progress}, {"rtf", K::Rtf}};
    for (const auto& a : arrays) {
        auto* array = new ControlArray(QString::fromLatin1(a.name), a.kind, picUser, this, this);
        // Names are stored in lower case, and array and element lower the name they look up, so
        // scripts may write them in either case.
        mArrays.insert(array->name().toLower(), array);
        // mEventOrder keeps the order of the table above, which is the order in which Events
        // gathers the arrays. A label takes a click like the background instead; AddControl
        // installs the same filter on labels added later.
        if (array->forwardsEvents())
            mEventOrder.append(array);
        else if (a.kind == K::Label)
            array->at(0)->widget()->installEventFilter(this);
    }
}

QObject* frmUserPrompt::array(const QString& name) const
{
    return mArrays.value(name.toLower());
}

QObject* frmUserPrompt::element(const QString& name, int index) const
{
    // An unknown array name and an index without an element both end in the same error, so the
    // caller gets a usable control or an exception, not null.
    ControlArray* a = mArrays.value(name.toLower());
    ScriptControl* c = a ? a->at(index) : nullptr;
    if (!c)
        throw KivError(340, QStringLiteral("frmUserPrompt"),
                       QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    return c;
}

void frmUserPrompt::placeHidden()
{
    PlaceHiddenChild(this);
}

QWidget* frmUserPrompt::frame() const
{
    // The window that is moved, sized and hidden: the frame around the prompt, or the prompt
    // itself where it has none. Callers compare the result with this to tell the two apart.
    return WindowRegistry::frameOf(const_cast<frmUserPrompt*>(this));
}

// ---------------------------------------------------------------- prompts

void frmUserPrompt::ShowPrompt(const QString& caption, int mode, const QString& message, double minimum,
                               double total)
{
    // Stop stands as the answer until a button or the clock sets another, so a prompt that ends
    // without an answer does not count as passed.
    mResult = kStop;
    setWindowTitle(caption);
    mMode = mode;
    // An earlier timed prompt may have left Pass disabled through showClock.
    cmdButton[0]->setEnabled(true);
    if (mode == Prompt || mode == Input || mode == Transient) {
        setWindowIcon(modeIcon(mode));
        frame()->setWindowIcon(windowIcon());
        // The message, the heading, the grid and the clock, each in its mode.
        rtfMessage->setVisible(mode == Prompt);
        lblPrompt->setVisible(mode != Prompt);
        fraTransient->setVisible(mode == Transient);
        // Hidden in the other modes and, for input, until the rows are known; a form without rows
        // then shows no empty grid.
        grid->hide();
        HelpContextID = mode == Prompt ? 1377 : mode == Input ? 1386 : 1376;
    }
    switch (mode) {
    case Prompt:
        SetRichTextRtf(rtfMessage, message);
        break;
    case Input: {
        const InputDefinition def = ParseInputDefinition(message);
        lblPrompt->setText(def.heading);
        // If filling fails part of the way, the rows made so far are made visible before the error
        // goes on to the caller. The rest of this method is skipped in that case.
        try {
            gridModel->fill(def);
        } catch (...) {
            grid->setVisible(gridModel->rowCount() > 0);
            throw;
        }
        grid->setVisible(gridModel->rowCount() > 0);
        break;
    }
    case Transient:
        lblPrompt->setText(message);
        mClock.setUp(minimum, total);
        // The clock is drawn at once because it also decides whether Pass is enabled before the
        // first progress update arrives.
        showClock();
        break;
    default:
        break;
    }
    // These steps build on each other: the minimum size is set first, the stored size is then
    // applied within it, and centre needs the final size to work out the position.
    holdMinimumSize();
    if (mode == Prompt)
        applyStoredSize(QString::fromLatin1(kPromptHeight), QString::fromLatin1(kPromptWidth));
    else if (mode == Input || mode == Transient)
        applyStoredSize(QString::fromLatin1(kInputHeight), QString::fromLatin1(kInputWidth));
    centre();
    if (layout())
        layout()->activate();
    Form_Resize();
    // Has to come before ActivateForm, which makes the prompt the active window and would leave
    // nothing to note.
    noteActiveWindow();
    ActivateForm(this);
    WindowRegistry::takeKeyboard(this);
    SetDefaultFocus();
}

void frmUserPrompt::ClosePrompt()
{
    // mClosing stops a second pass when a slot connected to TransientResult calls ClosePrompt
    // again. A prompt that is not shown emits nothing and stores no size; just its mode is reset.
    if (IsWindowShown(this) && !mClosing) {
        mClosing = true;
        QString message;
        // For a timed prompt the clock gets the chosen answer and may return a different one, with
        // a message to go with it.
        if (mMode == Transient)
            mResult = mClock.verdict(mResult, &message);
        // A slot may delete the prompt while the signal is being handled. The guarded pointer
        // detects this, and the method leaves before touching a member.
        QPointer<frmUserPrompt> self(this);
        emit TransientResult(mResult, message);
        if (!self)
            return;
        QWidget* f = frame();
        // Read before hiding, since hiding makes the document area choose another active window.
        const bool wasActive = f->isVisible() && f == activeFrame(f);
        // Undoes a maximised state, so the sizes stored below are those of the normal window.
        f->showNormal();
        f->hide();
        giveBackActiveWindow(wasActive);
        const bool prompt = mMode == Prompt;
        const QString section = SettingsSection();
        // Sizes are stored in twips rather than pixels; applyStoredSize converts them back.
        SaveSetting(section, QString::fromLatin1(prompt ? kPromptHeight : kInputHeight),
                    QString::number(Twips::fromPixels(f->height())));
        SaveSetting(section, QString::fromLatin1(prompt ? kPromptWidth : kInputWidth),
                    QString::number(Twips::fromPixels(f->width())));
        mClosing = false;
    }
    // With no mode set, UpdateProgress ignores a tick that arrives after the prompt has closed.
    mMode = NoPrompt;
}

void frmUserPrompt::pressButton(int index)
{
    // The answer is set before ClosePrompt, which reports it. UpdateProgress calls this too, so an
    // answer given by the clock takes the same path as one from the operator.
    if (index == 0)
        mResult = kDone;
    else if (index == 1)
        mResult = kFailed;
    else if (index == 2)
        mResult = kStop;
    ClosePrompt();
}

void frmUserPrompt::UpdateProgress(double elapsed)
{
    if (mMode != Transient)
        return;
    // The clock says which button, if any, the elapsed time presses. Its new state is drawn first,
    // because pressing a button closes the prompt.
    const TransientClock::Press press = mClock.update(elapsed);
    showClock();
    if (press == TransientClock::Press::Pass)
        pressButton(0);
    else if (press == TransientClock::Press::Stop)
        pressButton(2);
}

void frmUserPrompt::noteActiveWindow()
{
    QWidget* f = frame();
    auto* sub = qobject_cast<QMdiSubWindow*>(activeFrame(f));
    // If the prompt is already the active window, or there is no active document window, the
    // earlier note is kept; otherwise the prompt would be noted as its own predecessor.
    if (!sub || sub == f)
        return;
    mActiveBefore = sub;
    mActiveBeforeMaximised = sub->isMaximized();
}

void frmUserPrompt::giveBackActiveWindow(bool wasActive)
{
    // The document area maximises the prompt when the window it comes up
    // over is maximised, and puts that window back to its normal size; a
    // prompt that closes leaves the windows as they were before it.
    QPointer<QMdiSubWindow> before = mActiveBefore;
    // The note serves one close. It is cleared ahead of the tests, so that a later close cannot
    // act on an old window.
    mActiveBefore.clear();
    // If the operator has gone to another window in the meantime, wasActive is false and that
    // window stays active. The noted window may also have been closed or hidden since.
    if (!wasActive || !before || !before->isVisible() || !before->mdiArea())
        return;
    before->mdiArea()->setActiveSubWindow(before);
    if (mActiveBeforeMaximised && !before->isMaximized())
        before->showMaximized();
}

void frmUserPrompt::showClock()
{
    prg->display(mClock);
    // Pass follows the clock at each redraw, so it is enabled or disabled as the time moves on.
    cmdButton[0]->setEnabled(mClock.passEnabled());
}

void frmUserPrompt::holdMinimumSize()
{
    // Lay out the mode's parts now: the window takes at least the room they
    // need, and the user cannot drag its border in further.
    layout()->activate();
    QWidget* f = frame();
    if (f == this)
        return;
    // The prompt's own layout has been activated above, so the frame's layout now works with
    // current hints and its minimum includes the parts of this mode.
    if (f->layout())
        f->layout()->activate();
    f->setMinimumSize(f->minimumSizeHint());
}

void frmUserPrompt::applyStoredSize(const QString& heightKey, const QString& widthKey)
{
    QWidget* f = frame();
    const QString section = SettingsSection();
    // A setting that gives no value leaves that one dimension at its present size; height and
    // width are decided independently.
    const std::optional<int> h = Twips::fromSetting(GetSetting(section, heightKey));
    const std::optional<int> w = Twips::fromSetting(GetSetting(section, widthKey));
    const int height = h ? Twips::toPixels(*h) : f->height();
    const int width = w ? Twips::toPixels(*w) : f->width();
    // A stored size too small for the present parts is raised to the minimum: a stored height of
    // 200 pixels against a hint of 260 gives 260.
    f->resize(std::max(width, f->minimumSizeHint().width()), std::max(height, f->minimumSizeHint().height()));
}

void frmUserPrompt::centre()
{
    QWidget* f = frame();
    QSize area;
    // A document window is centred in the visible part of its area, another window in the screen's
    // free area.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(f); sub && sub->mdiArea())
        area = sub->mdiArea()->viewport()->size();
    else if (QScreen* s = screen())
        area = s->availableGeometry().size();
    // A window larger than the area gets a negative place, as computed.
    QPoint at((area.width() - f->width()) / 2, (area.height() - f->height()) / 2);
    // Positions in a document area start at its own corner, but a window on the screen needs the
    // origin of the free area added. Where that begins at 1920, an offset of 300 becomes 2220.
    if (!qobject_cast<QMdiSubWindow*>(f) && screen())
        at += screen()->availableGeometry().topLeft();
    f->move(at);
}

// ---------------------------------------------------------------- closing and layout

void frmUserPrompt::Form_QueryUnload(int& cancel, int unloadMode)
{
    // The prompt is closed in the usual way first, with its signal and stored size. For mode 0 the
    // unload is then cancelled, which keeps the object for the next ShowPrompt.
    ClosePrompt();
    if (unloadMode == 0) {
        // Set after ClosePrompt, whose clock check can change the answer, so result() gives stop
        // once the window has been closed this way.
        mResult = kStop;
        cancel = 1;
    }
}

void frmUserPrompt::closeEvent(QCloseEvent* e)
{
    // During the final unload the event goes straight through, without another round of
    // ClosePrompt.
    if (mUnloading) {
        e->accept();
        return;
    }
    int cancel = 0;
    Form_QueryUnload(cancel, 0);
    // ClosePrompt has already hidden a shown prompt, so ignoring the event merely keeps the window
    // in existence.
    if (cancel)
        e->ignore();
    else
        e->accept();
}

void frmUserPrompt::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void frmUserPrompt::Form_Resize()
{
    // Events passes this tag on together with the queues of the script controls.
    mFormTag = QStringLiteral("Form.Resize");
    // ShowPrompt calls this before the window is up, and a hidden prompt must not take the focus.
    if (IsWindowShown(this))
        SetDefaultFocus();
}

void frmUserPrompt::SetDefaultFocus()
{
    // isHidden looks at the widget's own state, so the choice also works before the window is
    // shown, when isVisible would be false for the grid and the button alike. Without a grid the
    // focus goes to Stop.
    if (!grid->isHidden())
        grid->setFocus(Qt::OtherFocusReason);
    else if (cmdButton[2]->isEnabled() && !cmdButton[2]->isHidden())
        cmdButton[2]->setFocus(Qt::OtherFocusReason);
}

bool frmUserPrompt::eventFilter(QObject* watched, QEvent* e)
{
    // A click on the background parts only moves the focus.
    if (e->type() == QEvent::MouseButtonPress && watched != this)
        SetDefaultFocus();
    // The click is not used up here, so the part that was clicked still receives it.
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- status bar

void frmUserPrompt::StatusEvent(StatusPanel* panel)
{
    if (panel)
        staStatus->StatusEvent(*panel);
}

void frmUserPrompt::StatusMessage(const QString& text)
{
    staStatus->StatusMessage(text);
}

// ---------------------------------------------------------------- scripts

void frmUserPrompt::AddControl(QObject* baseControl)
{
    auto* array = qobject_cast<ControlArray*>(baseControl);
    // The array must also belong to this prompt; one from another prompt would put its control
    // into that window while the tab order below is set in this one.
    if (!array || array->parent() != this)
        throw KivError(13, QStringLiteral("frmUserPrompt"), QStringLiteral("Type mismatch: no control array"));
    ScriptControl* c = array->add();
    if (array->kind() == ControlArray::Kind::Label)
        c->widget()->installEventFilter(this);
    // Tab reaches the new control before the answers.
    setTabOrder(c->widget(), cmdButton[2]);
    // The chain to the answers is set again in full, so that Stop, Fail and Pass follow the new
    // control in that order.
    setTabOrder(cmdButton[2], cmdButton[1]);
    setTabOrder(cmdButton[1], cmdButton[0]);
}

QString frmUserPrompt::Events()
{
    QList<QList<PromptEvents::Element>> arrays;
    // The enabled and visible states are read afresh at each call, while the queue is passed by
    // address, so collect works on the controls' own queues and not on copies.
    for (ControlArray* a : mEventOrder) {
        QList<PromptEvents::Element> elements;
        for (ScriptControl* c : a->items())
            elements.append({c->enabled(), c->visible(), &c->queue()});
        arrays.append(elements);
    }
    return PromptEvents::collect(arrays, mFormTag);
}

int frmUserPrompt::UserTop() const
{
    // Measured from the prompt's top left corner and given in twips, as are the other three edges
    // and sizes below.
    return Twips::fromPixels(picUser->mapTo(this, QPoint(0, 0)).y());
}

int frmUserPrompt::UserLeft() const
{
    return Twips::fromPixels(picUser->mapTo(this, QPoint(0, 0)).x());
}

int frmUserPrompt::UserWidth() const
{
    return Twips::fromPixels(picUser->width());
}

int frmUserPrompt::UserBottom() const
{
    // Maps the point just below the area's last pixel row: a top of 100 pixels and a height of 50
    // give 150, which is then converted to twips.
    return Twips::fromPixels(picUser->mapTo(this, QPoint(0, picUser->height())).y());
}

// ---------------------------------------------------------------- the runs' prompt

namespace {

// A test sequence window's operator prompt: a hidden child of the main
// window until a step shows it, unloaded with the runs that own it.
class UserPromptRun : public RunPrompt {
public:
    UserPromptRun() : mPrompt(new frmUserPrompt)
    {
        mPrompt->placeHidden();
        // The prompt is also the context object, so the connection ends with it. The callback is
        // tested at the time of the signal because it may be set after construction or not at all.
        QObject::connect(mPrompt, &frmUserPrompt::TransientResult, mPrompt, [this](int code, const QString& text) {
            if (TransientResult)
                TransientResult(code, text);
        });
    }
    ~UserPromptRun() override
    {
        if (!mPrompt)
            return;
        mPrompt->setUnloading();
        // The frame of the main window's area that holds it, if any, goes too.
        QPointer<QWidget> frame = WindowRegistry::frameOf(mPrompt);
        // Where the prompt has no frame around it, the lookup gives the prompt itself. It is
        // dropped here so that it is not deleted a second time below.
        if (frame == mPrompt.data())
            frame = nullptr;
        // The prompt goes before its frame. The frame is held by a guarded pointer, so if it
        // disappears along the way the call below is skipped.
        delete mPrompt.data();
        if (frame)
            frame->deleteLater();
    }
    void ClosePrompt() override
    {
        if (mPrompt)
            mPrompt->ClosePrompt();
    }
    void UpdateProgress(double seconds) override
    {
        if (mPrompt)
            mPrompt->UpdateProgress(seconds);
    }
    void ShowPrompt(const QString& caption, int mode, const QString& message, double minTime, double maxTime) override
    {
        if (mPrompt)
            mPrompt->ShowPrompt(caption, mode, message, minTime, maxTime);
    }
    void StatusMessage(const QString& text) override
    {
        if (mPrompt)
            mPrompt->StatusMessage(text);
    }
    void progress(int percent) override
    {
        // The percentage is held within the bar's own limits, because QProgressBar ignores a value
        // outside them. On a bar from 0 to 100, a value of 120 is shown as 100.
        if (mPrompt && mPrompt->prgStatus)
            ShowProgressValue(mPrompt->prgStatus,
                              std::clamp(percent, mPrompt->prgStatus->minimum(), mPrompt->prgStatus->maximum()));
    }
    void copyStatusBar(const KeyedStatusBar& bar) override
    {
        if (!mPrompt || !mPrompt->staStatus)
            return;
        // Panels are matched by key, so the two bars may differ in order and number; a panel that
        // the prompt's bar lacks is passed over.
        for (const StatusPanel* from : bar.panels()) {
            StatusPanel* own = mPrompt->staStatus->panel(from->key());
            if (!own)
                continue;
            mPrompt->staStatus->mirror(*from);
            own->setPanelText(from->panelText());
            own->setPanelVisible(from->panelVisible());
        }
    }
    bool isShown() const override { return mPrompt && IsWindowShown(mPrompt); }
    void bringToFront() override
    {
        if (mPrompt)
            ActivateForm(mPrompt);
    }
    QObject* window() const override { return mPrompt; }
    // If the prompt is gone the answer is stop, so a run does not take a lost window for a pass.
    int result() const override { return mPrompt ? mPrompt->result() : frmUserPrompt::kStop; }
    QList<InputRow> inputRows() const override
    {
        // The rows are gathered into a list of their own, which does not change when the grid is
        // filled for a later prompt. Without a prompt the list is empty.
        QList<InputRow> rows;
        if (!mPrompt)
            return rows;
        for (int i = 0; i < mPrompt->gridModel->rowCount(); ++i) {
            const InputGridModel::Row& r = mPrompt->gridModel->row(i);
            rows.append(InputRow{r.label, r.type, r.shown, r.cellData, r.field});
        }
        return rows;
    }

private:
    // A guarded pointer, because the prompt can be destroyed before this object, for instance
    // together with a parent window. The methods above test it and then do nothing or return a
    // neutral value.
    QPointer<frmUserPrompt> mPrompt;
};

} // namespace

void RegisterRunPrompts()
{
    // Gives the runs a way to create prompts without knowing this window's class. It has to be
    // called before a run asks for a prompt; each call of the factory makes a new one, which the
    // receiver owns.
    SetRunPromptFactory([] { return std::make_unique<UserPromptRun>(); });
}

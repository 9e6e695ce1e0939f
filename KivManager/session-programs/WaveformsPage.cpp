/*
 * Runs the waveform buttons, the bank list and the graph's popup menu. A button's position in
 * optWave is the index that the signals and setters use, so buttons are added and removed only at
 * the end. A mouse press goes through eventFilter to buttonMouseDown first, and reaches the
 * button, and with it waveformClicked, only if no handler consumed it. Thumbnails are kept as
 * functions in mWaitingPictures and drawn at once on a visible page, otherwise at its next Show
 * event.
 */
#include "WaveformsPage.h"

#include "WaveGraph.h"

#include <algorithm>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QMouseEvent>
#include <QKeyEvent>

WaveformsPage::WaveformsPage(QWidget* parent)
    : SessionPage(QStringLiteral("Waveforms"), QStringLiteral("Waveforms"), parent)
{
    setObjectName(QStringLiteral("pageWaveforms"));
    fraWaveButtons = new QFrame(this);
    fraWaveButtons->setObjectName(QStringLiteral("fraWaveButtons"));
    mButtons = new QGridLayout(fraWaveButtons);
    mButtons->setContentsMargins(0, 0, 0, 0);
    mButtons->setSpacing(2);
    waveGraph = new WaveGraph(this);
    waveGraph->setObjectName(QStringLiteral("graph"));
    waveGraph->hide();
    graph = waveGraph;
    mnuWaveform = new QMenu(QStringLiteral("Waveform"), this);
    mnuWaveformCursor = mnuWaveform->addAction(QStringLiteral("Cursor"));
    mnuWaveformCursor->setCheckable(true);
    mnuWaveformDefault = mnuWaveform->addAction(QStringLiteral("Default"));
    mnuWaveformZoom = mnuWaveform->addAction(QStringLiteral("Zoom Rect"));
    mnuWaveformZoom->setCheckable(true);
    mnuWaveformZoom->setChecked(true);
    mnuWaveformPan = mnuWaveform->addAction(QStringLiteral("Pan"));
    mnuWaveformPan->setCheckable(true);
    connect(mnuWaveformDefault, &QAction::triggered, waveGraph, &WaveGraph::defaultAxes);
    // A click toggles a checkable action, so choosing the current mode again would uncheck it;
    // setting both marks keeps exactly one on. setChecked does not emit triggered, so the two
    // handlers do not call each other.
    connect(mnuWaveformZoom, &QAction::triggered, this, [this] {
        mnuWaveformZoom->setChecked(true);
        mnuWaveformPan->setChecked(false);
        waveGraph->setDrag(WaveGraph::Drag::Zoom);
    });
    connect(mnuWaveformPan, &QAction::triggered, this, [this] {
        mnuWaveformPan->setChecked(true);
        mnuWaveformZoom->setChecked(false);
        waveGraph->setDrag(WaveGraph::Drag::Pan);
    });
    // The buttons, with the bank list and its label below them.
    // The frame is as wide as its two button columns: with the graph
    // hidden the columns stay together at the left.
    fraWaveButtons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* side = new QVBoxLayout;
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(fraWaveButtons, 0, Qt::AlignLeft);
    // Takes the spare height, which keeps the buttons at the top and the bank list at the bottom.
    side->addStretch(1);
    lblBank = new QLabel(QStringLiteral("Bank:"), this);
    lblBank->setObjectName(QStringLiteral("lbl39"));
    cboViewBank = new QComboBox(this);
    cboViewBank->setObjectName(QStringLiteral("cboViewBank"));
    side->addWidget(lblBank);
    side->addWidget(cboViewBank);
    lblBank->hide();
    cboViewBank->hide();
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addLayout(side);
    l->addWidget(graph, 1);
    l->addStretch(0);   // takes the graph's room while it is hidden
    // Makes the first button right away, since designedHeight measures optWave.front().
    setWaveformCount(1, false);
}

void WaveformsPage::keyPressEvent(QKeyEvent* e)
{
    // Ctrl+A reaches the page from whichever of its controls has the focus.
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier)) {
        // Only Ctrl is required above, so Ctrl+Alt+A arrives here too and the argument tells the
        // two apart.
        emit selectAllWaveforms(e->modifiers() & Qt::AltModifier);
        e->accept();
        return;
    }
    SessionPage::keyPressEvent(e);
}

bool WaveformsPage::eventFilter(QObject* watched, QEvent* e)
{
    // The filter sees every event of the buttons, so others are passed on before the search; the
    // cast to QMouseEvent below also relies on this test.
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease)
        return SessionPage::eventFilter(watched, e);
    int index = -1;
    for (size_t i = 0; i < optWave.size(); ++i)
        if (optWave[i] == watched)
            index = int(i);
    if (index < 0)
        return SessionPage::eventFilter(watched, e);
    auto* m = static_cast<QMouseEvent*>(e);
    if (e->type() == QEvent::MouseButtonPress) {
        bool consumed = false;
        // The handler answers through a pointer to a local variable, so it must be connected
        // directly; a queued one would run after this function has returned.
        emit buttonMouseDown(index, m->button(), m->modifiers(), &consumed);
        // True keeps the press from the button: it does not go down, and the later release makes
        // no click.
        return consumed;
    }
    emit buttonMouseUp(index, m->button(), m->globalPosition().toPoint());
    // The button still gets the release and completes its click, so buttonMouseUp comes before
    // waveformClicked.
    return false;
}

void WaveformsPage::setButtonOn(int index, bool on)
{
    if (index < 0 || index >= int(optWave.size()))
        return;
    QSignalBlocker block(optWave[size_t(index)]);
    // Among several exclusive buttons Qt refuses to release the one that is down, so switching it
    // off works only after setExclusive(false).
    optWave[size_t(index)]->setChecked(on);
}

void WaveformsPage::setExclusive(bool exclusive)
{
    // Reaches only the buttons that exist now; setWaveformCount makes all of them exclusive again.
    for (QPushButton* b : optWave)
        b->setAutoExclusive(exclusive);
}

int WaveformsPage::designedHeight() const
{
    constexpr int kRows = 11;
    const int button = optWave.front()->minimumHeight();
    const int spacing = std::max(0, mButtons->verticalSpacing());
    const int sideSpacing = std::max(0, layout()->spacing());
    const QMargins m = contentsMargins();
    // Buttons 34 pixels high with a spacing of 2 take 11 * 34 + 10 * 2 = 394; the two side
    // spacings, the label and the list are added to that. The result does not depend on how many
    // buttons there are now.
    return m.top() + kRows * button + (kRows - 1) * spacing + 2 * sideSpacing + lblBank->sizeHint().height() +
           cboViewBank->sizeHint().height() + m.bottom();
}

void WaveformsPage::setWaveformCount(int count, bool firstDown)
{
    count = std::max(1, count);
    while (int(optWave.size()) > count) {
        // Deleting the widget also takes it out of the grid and ends its connections; its waiting
        // thumbnail is dropped at the next drawing.
        delete optWave.back();
        optWave.pop_back();
    }
    while (int(optWave.size()) < count) {
        const int j = int(optWave.size());
        auto* b = new QPushButton(fraWaveButtons);
        b->setToolTip(QStringLiteral("Waveform %1").arg(j + 1));
        b->setAccessibleName(QString::number(j + 1));
        b->setObjectName(QStringLiteral("optWave%1").arg(j));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setIconSize(QSize(32, 26));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setFixedSize(32 + 10, 26 + 8);
        // j is captured by value and stays right because a button never changes its position.
        connect(b, &QPushButton::clicked, this, [this, j] { emit waveformClicked(j); });
        b->installEventFilter(this);
        // Two to a row: j = 4, the fifth button, goes to row 2, column 0.
        mButtons->addWidget(b, j / 2, j % 2);
        optWave.push_back(b);
    }
    // Every button released (an exclusive group keeps its pressed button,
    // so it is lifted for the moment).
    for (QPushButton* b : optWave) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
    if (firstDown)
        optWave[0]->setChecked(true);
}

void WaveformsPage::pressWaveform(int index)
{
    // Checking from code emits no clicked signal, so waveformClicked stays silent.
    if (index >= 0 && index < int(optWave.size()))
        optWave[size_t(index)]->setChecked(true);
}

void WaveformsPage::setBanks(int count)
{
    // Qt makes the first item added to an empty list current, so bank 1 is selected afterwards.
    // Listeners to the list's index can hear both the clearing and the filling.
    cboViewBank->clear();
    for (int b = 1; b <= count; ++b)
        cboViewBank->addItem(QString::number(b));
    cboViewBank->setVisible(count > 1);
    lblBank->setVisible(count > 1);
}

void WaveformsPage::selectBank(int index)
{
    if (index >= 0 && index < cboViewBank->count())
        cboViewBank->setCurrentIndex(index);
}

int WaveformsPage::checkedWaveform() const
{
    // With several buttons down the lowest index wins.
    for (size_t i = 0; i < optWave.size(); ++i)
        if (optWave[i]->isChecked())
            return int(i);
    return -1;
}

void WaveformsPage::setButtonPictures(int index, ButtonPictures draw)
{
    if (index < 0 || index >= int(optWave.size()) || !draw)
        return;
    optWave[size_t(index)]->show();
    // Only grows the list, so drawings waiting for other buttons keep their places.
    if (mWaitingPictures.size() < optWave.size())
        mWaitingPictures.resize(optWave.size());
    mWaitingPictures[size_t(index)] = std::move(draw);
    if (isVisible())
        drawWaitingPictures();
}

void WaveformsPage::drawWaitingPictures()
{
    // Buttons removed since (fewer waveforms) draw nothing.
    mWaitingPictures.resize(std::min(mWaitingPictures.size(), optWave.size()));
    for (size_t i = 0; i < mWaitingPictures.size(); ++i) {
        // The slot is emptied before the drawing runs, so each drawing is made once and a later
        // Show finds nothing left to do.
        const ButtonPictures draw = std::exchange(mWaitingPictures[i], nullptr);
        if (!draw)
            continue;
        const auto [off, on] = draw();
        QIcon icon;
        // Both states go into one icon, so the button changes its picture when it is pressed or
        // released without another drawing.
        icon.addPixmap(off, QIcon::Normal, QIcon::Off);
        icon.addPixmap(on, QIcon::Normal, QIcon::On);
        optWave[i]->setIcon(icon);
    }
}

bool WaveformsPage::event(QEvent* e)
{
    // Show comes when the page comes on screen: with its tab, or with its
    // window when that shows on this page.
    if (e->type() == QEvent::Show)
        drawWaitingPictures();
    // Show is passed on as well, so the base class still does its own handling.
    return SessionPage::event(e);
}

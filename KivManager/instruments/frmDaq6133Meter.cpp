/*
 * Builds the meter window in code and keeps its widgets a mirror of the DaqMeter it owns. Buttons,
 * menu actions and check boxes call the meter; the changed signal of the meter or of the set-up
 * then leads to sync(), which copies the meter's state back into the widgets. Measurements take
 * another path: refresh() picks the one for the view shown and measure() runs it, collecting an
 * error from the set-up for the status line. Since values flow both ways through the same widgets,
 * sync() must not let a shown value go back as a user's entry.
 */
#include "frmDaq6133Meter.h"

#include "DaqSetup.h"
#include "Twips.h"
#include "WaitCursor.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

// Keeps a reference, not a copy, so the graph must stay alive for as long as the view can be
// painted; here it belongs to the window's own mMeter.
DaqGraphView::DaqGraphView(const DaqGraph& graph, QWidget* parent) : QWidget(parent), mGraph(graph)
{
    setObjectName(QStringLiteral("graph"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DaqGraphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Draws the graph's state at the moment of painting, so a changed graph shows after an
    // update(), which sync() asks for.
    mGraph.paint(p, rect());
}

namespace {

// Sets both text roles because widget styles differ in which one they use for a check box's
// caption.
void colourText(QCheckBox* box, const QColor& colour)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    box->setPalette(pal);
}

// Shows a value that came from the meter. The blocker holds back toggled, which would otherwise
// call setVolts(), setAmps() or setSync() with the value the meter has just given.
void check(QCheckBox* box, bool on)
{
    if (box->isChecked() != on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
}

} // namespace

frmDaq6133Meter::frmDaq6133Meter(DaqSetup& setup, QWidget* parent) : InstrumentWindow(9, parent), mMeter(setup), mSetup(setup)
{
    setObjectName(QStringLiteral("frmDaq6133Meter"));
    setWindowTitle(QStringLiteral("NI-DAQ-6133 Meter"));

    auto* root = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    cmdVI = new QPushButton(QStringLiteral("V&I"), this);
    cmdVI->setObjectName(QStringLiteral("cmdVI"));
    cmdWave = new QPushButton(QStringLiteral("Wa&ve"), this);
    cmdWave->setObjectName(QStringLiteral("cmdWave"));
    cmdRefresh = new QPushButton(QStringLiteral("R&efresh"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdVI->setCheckable(true);
    cmdWave->setCheckable(true);
    for (QPushButton* b : {cmdVI, cmdWave, cmdRefresh})
        buttons->addWidget(b);
    buttons->addStretch(1);
    root->addLayout(buttons);

    gridVI = new QTableWidget(DaqMeter::kRows, DaqMeter::kColumns, this);
    gridVI->setObjectName(QStringLiteral("gridVI"));
    gridVI->horizontalHeader()->hide();
    gridVI->verticalHeader()->hide();
    gridVI->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridVI->setSelectionMode(QAbstractItemView::SingleSelection);
    gridVI->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    gridVI->verticalHeader()->setDefaultSectionSize(gridVI->fontMetrics().height() + 6);
    for (int r = 0; r < DaqMeter::kRows; ++r)
        for (int c = 0; c < DaqMeter::kColumns; ++c) {
            // A QTableWidget returns null for a cell without an item; filling the whole grid here
            // lets sync() use item(r, c) unchecked.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            if (r == 0 || c == 0) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            gridVI->setItem(r, c, item);
        }
    // The grid shows every row without scrolling.
    gridVI->setMinimumHeight(DaqMeter::kRows * gridVI->verticalHeader()->defaultSectionSize() +
                             2 * gridVI->frameWidth() + 2);
    // Without a scroll bar the minimum height above has to hold the rows: ten rows of 22 pixels
    // with a 1 pixel frame would need 220 + 2 + 2 = 224.
    gridVI->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(gridVI, 1);

    // The waveform view: the graph, and beside it the trace boxes.
    waveArea = new QWidget(this);
    auto* wave = new QHBoxLayout(waveArea);
    wave->setContentsMargins(0, 0, 0, 0);
    graph = new DaqGraphView(mMeter.graph(), waveArea);
    wave->addWidget(graph, 1);
    auto* side = new QVBoxLayout;
    fraVolts = new QGroupBox(QStringLiteral("Volts"), waveArea);
    fraAmps = new QGroupBox(QStringLiteral("Amps"), waveArea);
    auto* vg = new QGridLayout(fraVolts);
    auto* ag = new QGridLayout(fraAmps);
    // Only the volts captions carry Alt keys; the same letters on the amps boxes would make Alt+A,
    // Alt+B and Alt+C ambiguous.
    static const char* const kVolts[] = {"Phase &A", "Phase &B", "Phase &C"};
    static const char* const kAmps[] = {"Phase A", "Phase B", "Phase C"};
    for (int i = 0; i < 3; ++i) {
        ckbVolts[size_t(i)] = new QCheckBox(QString::fromLatin1(kVolts[i]), fraVolts);
        ckbVolts[size_t(i)]->setObjectName(QStringLiteral("ckbVolts%1").arg(i));
        colourText(ckbVolts[size_t(i)], DaqMeter::voltsColor(i));
        lblVoltPhase[size_t(i)] = new QLabel(fraVolts);
        lblVoltPhase[size_t(i)]->setObjectName(QStringLiteral("lblVoltPhase%1").arg(i));
        vg->addWidget(ckbVolts[size_t(i)], i, 0);
        vg->addWidget(lblVoltPhase[size_t(i)], i, 1);
        ckbAmps[size_t(i)] = new QCheckBox(QString::fromLatin1(kAmps[i]), fraAmps);
        ckbAmps[size_t(i)]->setObjectName(QStringLiteral("ckbAmps%1").arg(i));
        colourText(ckbAmps[size_t(i)], DaqMeter::ampsColor(i));
        lblAmpPhase[size_t(i)] = new QLabel(fraAmps);
        lblAmpPhase[size_t(i)]->setObjectName(QStringLiteral("lblAmpPhase%1").arg(i));
        ag->addWidget(ckbAmps[size_t(i)], i, 0);
        ag->addWidget(lblAmpPhase[size_t(i)], i, 1);
    }
    fraSync = new QGroupBox(QStringLiteral("Sync"), waveArea);
    auto* sg = new QHBoxLayout(fraSync);
    ckbSync = new QCheckBox(QStringLiteral("S&ync"), fraSync);
    ckbSync->setObjectName(QStringLiteral("ckbSync"));
    colourText(ckbSync, DaqMeter::syncColor());
    lblSync = new QLabel(fraSync);
    lblSync->setObjectName(QStringLiteral("lblSync"));
    sg->addWidget(ckbSync);
    sg->addWidget(lblSync, 1);
    for (QGroupBox* g : {fraVolts, fraAmps, fraSync})
        side->addWidget(g);
    side->addStretch(1);
    wave->addLayout(side);
    root->addWidget(waveArea, 1);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFrameShape(QFrame::StyledPanel);
    root->addWidget(lblStatus);

    mnuMeter = new QMenu(QStringLiteral("&Meter"), this);
    mnuMeterVoltsAmps = mnuMeter->addAction(QStringLiteral("&Volts and Amps"));
    mnuMeterWave = mnuMeter->addAction(QStringLiteral("&Waveforms"));
    mnuMeter->addSeparator();
    mnuWaveformCursor = mnuMeter->addAction(QStringLiteral("&Cursors"));
    mnuWaveformCursor->setCheckable(true);
    mnuMeterRefresh = mnuMeter->addAction(QStringLiteral("&Refresh"));
    mnuMeterRefresh->setShortcut(Qt::Key_F5);
    // F5 works while the focus is in this window or its children, so two meter windows under one
    // main window don't compete for the key. The action must also be added to the window itself,
    // or the shortcut would belong to the menu alone.
    mnuMeterRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(mnuMeterRefresh);

    DaqMeter* m = &mMeter;
    connect(m, &DaqMeter::changed, this, &frmDaq6133Meter::sync);
    connect(m, &DaqMeter::StatusMessage, this, [this](const QString& s) {
        lblStatus->setText(s);
        // Paints at once instead of at the next turn of the event loop, so a message sent in the
        // middle of a measurement can be read while that call still runs.
        lblStatus->repaint();
    });
    connect(m, &DaqMeter::sizeRequested, this, [this](int w, int h) {
        QWidget* frame = WindowRegistry::frameOf(this);
        const QSize inner(Twips::toPixels(w), Twips::toPixels(h));
        // The requested size is for the contents, so a surrounding frame gets its own margin
        // added: a 420 by 330 frame around a 400 by 300 window, asked for 500 by 400, becomes 520
        // by 430.
        if (frame && frame != this)
            frame->resize(inner + (frame->size() - size()));
        else
            resize(inner);
    });
    connect(&setup, &DaqSetup::changed, this, &frmDaq6133Meter::sync);
    connect(cmdVI, &QPushButton::clicked, m, &DaqMeter::mnuMeterVoltsAmps_Click);
    connect(cmdWave, &QPushButton::clicked, m, &DaqMeter::mnuMeterWave_Click);
    connect(mnuMeterVoltsAmps, &QAction::triggered, m, &DaqMeter::mnuMeterVoltsAmps_Click);
    connect(mnuMeterWave, &QAction::triggered, m, &DaqMeter::mnuMeterWave_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmDaq6133Meter::refresh);
    connect(mnuMeterRefresh, &QAction::triggered, this, &frmDaq6133Meter::refresh);
    // AnnotateWave() takes its argument by reference, hence the local copy. What it leaves there
    // is not read; sync() sets the check mark from cursorMenuChecked().
    connect(mnuWaveformCursor, &QAction::triggered, this, [this](bool on) {
        bool show = on;
        mMeter.AnnotateWave(show);
    });
    for (int i = 0; i < 3; ++i) {
        connect(ckbVolts[size_t(i)], &QCheckBox::toggled, m, [m, i](bool on) { m->setVolts(i, on); });
        connect(ckbAmps[size_t(i)], &QCheckBox::toggled, m, [m, i](bool on) { m->setAmps(i, on); });
    }
    connect(ckbSync, &QCheckBox::toggled, m, &DaqMeter::setSync);

    // Must come before sizeHint() is asked for: hidden widgets don't count in a layout's size, and
    // sync() decides which view is hidden.
    sync();
    resize(QSize(Twips::toPixels(mMeter.widthTwips), Twips::toPixels(mMeter.heightTwips)).expandedTo(sizeHint()));
    WindowRegistry::add(this);
    // The waveform view needs more room than the grid.
    WindowRegistry::growWithContents(this);
}

frmDaq6133Meter::~frmDaq6133Meter()
{
    WindowRegistry::remove(this);
    // mMeter is destroyed after this body, before QWidget's destructor frees the child widgets;
    // cutting its signals here keeps sync() from running in a half-destroyed window.
    disconnect(&mMeter, nullptr, this, nullptr);
}

QList<QMenu*> frmDaq6133Meter::barMenus() const
{
    // The menu stays a child of this window; the caller gets a pointer to show, not to delete.
    return {mnuMeter};
}

void frmDaq6133Meter::RefreshVoltsAmps()
{
    measure([this] { mMeter.RefreshVoltsAmps(); });
}

void frmDaq6133Meter::RefreshWaveforms()
{
    measure([this] { mMeter.RefreshWaveforms(); });
}

// Once the work ends, the status line says so, or names its failure.
void frmDaq6133Meter::measure(const std::function<void()>& work)
{
    const WaitCursor wait;
    QString failure;
    // Listens just for the length of the work. If several errors arrive, the last one is kept.
    const QMetaObject::Connection watch =
        connect(&mSetup, &DaqSetup::Error, this, [&failure](const QString& message) { failure = message; });
    work();
    // The lambda writes to the local failure by reference, so the connection must be gone before
    // this function returns.
    disconnect(watch);
    // Shows the first line alone, so "Timeout\r\nChannel 2" reads "Timeout". This replaces
    // whatever StatusMessage wrote during the work.
    lblStatus->setText(failure.isEmpty() ? QStringLiteral("Ready") : failure.section(QStringLiteral("\r\n"), 0, 0));
}

// The Refresh command measures for the view shown.
void frmDaq6133Meter::refresh()
{
    if (mMeter.view() == DaqMeter::View::VI)
        RefreshVoltsAmps();
    else
        RefreshWaveforms();
}

void frmDaq6133Meter::sync()
{
    // A setter below can set off a signal that leads back here; such a nested call is dropped, and
    // the running pass finishes.
    if (mSyncing)
        return;
    mSyncing = true;
    const bool vi = mMeter.view() == DaqMeter::View::VI;
    gridVI->setVisible(vi);
    waveArea->setVisible(!vi);
    // An action shows no check mark until it is checkable, so this comes before setChecked().
    mnuMeterVoltsAmps->setCheckable(true);
    mnuMeterWave->setCheckable(true);
    mnuMeterVoltsAmps->setChecked(vi);
    mnuMeterWave->setChecked(!vi);
    {
        const QSignalBlocker a(cmdVI), b(cmdWave);
        cmdVI->setChecked(vi);
        cmdWave->setChecked(!vi);
    }
    for (int r = 0; r < DaqMeter::kRows; ++r)
        for (int c = 0; c < DaqMeter::kColumns; ++c) {
            QTableWidgetItem* item = gridVI->item(r, c);
            const QString text = mMeter.gridVI(r, c);
            // Rewrites a cell only when its text differs, which spares the table an item change
            // and repaint for the others.
            if (item->text() != text)
                item->setText(text);
        }
    for (int i = 0; i < 3; ++i) {
        check(ckbVolts[size_t(i)], mMeter.ckbVolts(i));
        check(ckbAmps[size_t(i)], mMeter.ckbAmps(i));
        lblVoltPhase[size_t(i)]->setText(mMeter.lblVoltPhase(i));
        lblAmpPhase[size_t(i)]->setText(mMeter.lblAmpPhase(i));
    }
    check(ckbSync, mMeter.ckbSync());
    lblSync->setText(mMeter.lblSync());
    // setChecked() on an action emits toggled but not triggered, so the cursor handler isn't
    // called from here.
    mnuWaveformCursor->setChecked(mMeter.cursorMenuChecked());
    graph->update();
    mSyncing = false;
}

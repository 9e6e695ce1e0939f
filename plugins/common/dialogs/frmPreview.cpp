/*
 * Plots one channel of an outside waveform file and turns the stretch between two cursors into the
 * output waveform. Init parses the file and fills the channel list without selecting anything; the
 * first channel is read once the dialog is on screen, by the same index change that a user's
 * choice makes. Cursor positions live in mTag, and typing, clicks and drags reach it through
 * validateCursor, which brings boxes, graph lines and axis title into step. The dialog ends by
 * setting mResult and hiding, so the outcome is read from mResult and the samples from GetData.
 */
#include "frmPreview.h"

#include "PluginBridge.h"
#include "PreviewGraph.h"

#include "Cp1252.h"
#include "NumberText.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <cmath>

using PluginFormats::Format;

namespace {

// The zoom pointers: a magnifier with "+" (zoom in) or "-" (zoom out).
QCursor zoomPointer(bool out)
{
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::black, 2));
    g.setBrush(Qt::white);
    g.drawEllipse(QRectF(3, 3, 16, 16));
    g.drawLine(QPointF(17, 17), QPointF(28, 28));
    g.drawLine(QPointF(7, 11), QPointF(15, 11));
    if (!out)
        g.drawLine(QPointF(11, 7), QPointF(11, 15));
    // The hot spot is the centre of the lens: the circle starts at 3 and is 16 wide, so 3 + 8 =
    // 11.
    return QCursor(p, 11, 11);
}

} // namespace

frmPreview::frmPreview(Format format, QWidget* parent) : QDialog(parent), mFormat(format)
{
    setObjectName(QStringLiteral("frmPreview"));
    const PluginFormats::Info& info = PluginFormats::info(format);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* group = new QActionGroup(this);
    // Pressing the checked tool again releases it, so there may be no tool at all; plotMouse then
    // only records the anchor.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto tool = [&](const QString& key, const QString& caption, const QString& tip) {
        QAction* a = toolBar->addAction(caption);
        a->setObjectName(key);
        a->setCheckable(true);
        a->setToolTip(tip);
        group->addAction(a);
        // TabFocus lets the keyboard reach the button, while a click on it leaves the focus in the
        // box being typed in.
        if (QWidget* w = toolBar->widgetForAction(a))
            w->setFocusPolicy(Qt::TabFocus);
        return a;
    };
    actPan = tool(QStringLiteral("PAN"), QStringLiteral("Pan   "), QStringLiteral("Drag the graph sideways"));
    actZoom = tool(QStringLiteral("ZOOM"), QStringLiteral("Zoom "),
                   QStringLiteral("Click to zoom in, Shift+click to zoom out"));
    actCursor1 = tool(QStringLiteral("CURSOR1"), QStringLiteral("Cursor 1"), QStringLiteral("Click to place cursor 1"));
    txtCursor[0] = new QLineEdit(toolBar);
    txtCursor[0]->setObjectName(QStringLiteral("txtCursor0"));
    txtCursor[0]->setAccessibleName(QStringLiteral("Cursor 1 sample"));
    toolBar->addWidget(txtCursor[0])->setObjectName(QStringLiteral("NUM1"));
    actCursor2 = tool(QStringLiteral("CURSOR2"), QStringLiteral("Cursor 2"), QStringLiteral("Click to place cursor 2"));
    txtCursor[1] = new QLineEdit(toolBar);
    txtCursor[1]->setObjectName(QStringLiteral("txtCursor1"));
    txtCursor[1]->setAccessibleName(QStringLiteral("Cursor 2 sample"));
    toolBar->addWidget(txtCursor[1])->setObjectName(QStringLiteral("NUM2"));
    const QColor colours[2] = {QColor(0, 192, 0), QColor(255, 0, 0)};
    for (int b = 0; b < 2; ++b) {
        QPalette pal = txtCursor[b]->palette();
        pal.setColor(QPalette::Text, colours[b]);
        txtCursor[b]->setPalette(pal);
        txtCursor[b]->setMaximumWidth(txtCursor[b]->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
        txtCursor[b]->installEventFilter(this);
    }
    // The group reports presses by the user but not setChecked, which is why the constructor ends
    // with its own refreshPointer call.
    connect(group, &QActionGroup::triggered, this, &frmPreview::toolPressed);

    graph = new PreviewGraph(this);
    graph->setMinimumSize(320, 180);
    connect(graph, &PreviewGraph::plotAreaMouseDown, this,
            [this](int button, Qt::KeyboardModifiers m, double x, double) { plotMouse(button, m, x, true); });
    // A press reports one button, a move the mask of buttons held; only a move with the left
    // button (bit 1) continues a drag.
    connect(graph, &PreviewGraph::plotAreaMouseMove, this, [this](int buttons, Qt::KeyboardModifiers m, double x, double) {
        if (buttons & 1)
            plotMouse(1, m, x, false);
    });
    connect(graph, &PreviewGraph::viewKey, this, &frmPreview::viewKey);

    popup = new QMenu(this);
    actDefault = popup->addAction(QStringLiteral("Default"));
    actDefault->setData(24592);
    connect(actDefault, &QAction::triggered, this,
            [this] { graph->setSampleRange(0, double(std::max(0, mLayout.pointCount - 1))); });
    // Moving the focus first makes a cursor box being edited send its focus-out, so its text is
    // validated before the menu opens.
    connect(graph, &PreviewGraph::menuRequested, this, [this](const QPoint& at) {
        graph->setFocus(Qt::PopupFocusReason);
        popup->popup(at);
    });

    fraSeg = new QWidget(this);
    fraSeg->setObjectName(QStringLiteral("fraSeg"));
    auto* segRow = new QHBoxLayout(fraSeg);
    segRow->setContentsMargins(0, 0, 0, 0);
    cboSeg = new QComboBox(fraSeg);
    cboSeg->setObjectName(QStringLiteral("cboSeg"));
    cboSeg->setEditable(false);
    cboSeg->setMinimumContentsLength(format == Format::Ambrel ? 12 : 6);
    // Without a label there is no buddy to name the list, so it gets an accessible name of its
    // own.
    if (!info.listLabel.isEmpty()) {
        lblSegment = new QLabel(info.listLabel, fraSeg);
        lblSegment->setObjectName(QStringLiteral("lblSegment"));
        lblSegment->setBuddy(cboSeg);
        segRow->addWidget(lblSegment);
        cboSeg->setAccessibleName(info.listLabel);
    } else {
        cboSeg->setAccessibleName(QStringLiteral("Trace"));
    }
    segRow->addWidget(cboSeg);
    connect(cboSeg, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            readChannel(index);
    });

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // QDialog would otherwise let Return in another control press one of these buttons.
    for (QPushButton* b : {cmdOK, cmdCancel})
        b->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmPreview::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPreview::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(fraSeg);
    bottom->addStretch(1);
    bottom->addWidget(cmdCancel);
    bottom->addWidget(cmdOK);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 6, 6);
    // As the layout's menu bar the tools span the full width, outside the page margins.
    page->setMenuBar(toolBar);
    page->addWidget(graph, 1);
    page->addLayout(bottom);
    QWidget::setTabOrder(cboSeg, cmdCancel);
    QWidget::setTabOrder(cmdCancel, cmdOK);
    // 7230 x 4695 twips.
    resize(482, 313);

    // Polling shows Shift going down or up over a resting mouse, which sends the graph no move
    // event, so the zoom pointer can swap "+" and "-".
    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(100);
    connect(tmrRefresh, &QTimer::timeout, this, &frmPreview::refreshPointer);

    // Cursor 1 pressed on loading.
    actCursor1->setChecked(true);
    refreshPointer();
}

frmPreview::~frmPreview() = default;

// Must succeed before the dialog is shown, since showEvent picks its channel from the list filled
// here. Only the layout is examined; a channel whose numbers cannot be read still gives 0 here and
// fails later in readChannel.
int frmPreview::Init(const QString& path, QDateTime& dateTime, QString& comments)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -100;
    mLines = PluginFormats::splitLines(KivText::fromCp1252(file.readAll()));
    file.close();
    const std::optional<PluginFormats::Layout> layout = PluginFormats::readLayout(mFormat, mLines);
    if (!layout) {
        mLines.clear();
        PluginBridge::msgBox(PluginFormats::formatError(), vbCritical, PluginFormats::info(mFormat).errorTitle);
        return -123;
    }
    mLayout = *layout;
    dateTime = QFileInfo(path).lastModified();
    comments = mLayout.comments;
    const int n = mLayout.pointCount;
    graph->setSampleRange(0, double(std::max(0, n - 1)));
    mTag[0] = PluginFormats::cursorValue(QString::number(n / 3), 0, n);
    // The cursors start at one and two thirds: 2048 points give 682 and 1365. The product is taken
    // in 64 bits because n * 2 overflows an int above 1073741823.
    mTag[1] = PluginFormats::cursorValue(QString::number(qint64(n) * 2 / 3), 0, n);
    txtCursor[0]->setText(QString::number(mTag[0]));
    txtCursor[1]->setText(QString::number(mTag[1]));
    // Both tags must be set before either call, because each call works out the span from the two
    // of them.
    validateCursor(0);
    validateCursor(1);
    // Adding items to an empty combo box selects the first one, which would start a channel read
    // here. Blocking the signal and going back to -1 leaves the choice to showEvent.
    const QSignalBlocker quiet(cboSeg);
    cboSeg->clear();
    cboSeg->addItems(mLayout.channels);
    cboSeg->setCurrentIndex(-1);
    return 0;
}

void frmPreview::GetData(QList<float>& waveform) const
{
    waveform = QList<float>(mOutput.begin(), mOutput.end());
}

void frmPreview::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    tmrRefresh->start();
    // The zero timer puts the read off until the event loop runs, so a slow or failing channel
    // does not hold up or hide the dialog in the middle of show(). Showing it again with a channel
    // selected reads nothing anew.
    if (cboSeg->currentIndex() < 0 && cboSeg->count() > 0)
        QTimer::singleShot(0, this, [this] {
            // Tested again because the user may have chosen a channel or closed the dialog before
            // the timer ran. Setting the index is what starts readChannel.
            if (cboSeg->currentIndex() < 0 && isVisible())
                cboSeg->setCurrentIndex(std::min(mLayout.firstChannel, cboSeg->count() - 1));
        });
}

// Hands the samples to the graph, or reports the failure and ends the dialog as cancelled. Both
// ways out must restore the wait pointer and enable the form again.
void frmPreview::readChannel(int index)
{
    // The form is disabled while the channel is read; the keyboard stays
    // where it was (the channel list, when the user chose there).
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Enabling comes first, as a disabled widget cannot take the focus. The ancestor test leaves a
    // focus outside this dialog alone.
    const auto enable = [this, &focused] {
        setEnabled(true);
        if (focused && isAncestorOf(focused))
            focused->setFocus(Qt::OtherFocusReason);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    const std::optional<std::vector<float>> samples = PluginFormats::readChannel(mFormat, mLines, mLayout, index);
    if (samples) {
        graph->setPlot(*samples);
        updateReadout();
        QApplication::restoreOverrideCursor();
        enable();
        return;
    }
    // Restored before the message, which would otherwise be shown under the wait pointer.
    QApplication::restoreOverrideCursor();
    PluginBridge::msgBox(PluginFormats::channelError(mFormat, cboSeg->itemText(index)), vbCritical,
                         PluginFormats::info(mFormat).errorTitle);
    // With the plots gone hasPlot is false, so updateReadout clears the text and accept cannot
    // take samples of the previous channel.
    graph->removePlots();
    mResult = 2;
    hide();
    updateReadout();
    enable();
}

// Expects the candidate value in the box's text, whoever put it there, and writes the resulting
// number back to the box. mTag is stored before the span and readout, which are worked out from
// it.
void frmPreview::validateCursor(int box)
{
    const int value = PluginFormats::cursorValue(txtCursor[box]->text(), mTag[box], mLayout.pointCount);
    mTag[box] = value;
    txtCursor[box]->setText(QString::number(value));
    graph->setCursorAt(box, double(value));
    // Both ends count, in either order: 682 and 1365 give 683 + 1 = 684. The 64-bit difference
    // cannot overflow.
    const qint64 span = std::abs(qint64(mTag[1]) - qint64(mTag[0])) + 1;
    graph->sampleAxis()->setTitleText(QString::number(span) + QStringLiteral(" Samples"));
    updateReadout();
}

void frmPreview::updateReadout()
{
    if (!graph->hasPlot()) {
        graph->setReadout(QString(), false);
        return;
    }
    const std::vector<float>& s = graph->samples();
    const auto at = [&s](int i) {
        // A cursor with no sample under it leaves its label without a value.
        return i >= 0 && size_t(i) < s.size() ? KivText::generalText(double(s[size_t(i)]), 7, QLocale().decimalPoint().at(0))
                                              : QString();
    };
    graph->setReadout(QStringLiteral("Ampl1 = ") + at(mTag[0]) + QStringLiteral(", Ampl2 = ") + at(mTag[1]), true);
}

void frmPreview::toolPressed(QAction*)
{
    refreshPointer();
}

// Runs on each timer tick as well as on a tool press, so it must stay cheap and repeatable. With
// no tool checked the arrow stays.
void frmPreview::refreshPointer()
{
    QCursor pointer(Qt::ArrowCursor);
    if (actPan->isChecked())
        pointer = QCursor(Qt::OpenHandCursor);
    else if (actZoom->isChecked())
        pointer = zoomPointer(QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    else if (actCursor1->isChecked() || actCursor2->isChecked())
        pointer = QCursor(Qt::IBeamCursor);
    // Both zoom pointers report the shape BitmapCursor, so the shape cannot tell "+" from "-"; a
    // bitmap pointer is therefore set every time.
    if (graph->cursor().shape() != pointer.shape() || pointer.shape() == Qt::BitmapCursor)
        graph->setCursor(pointer);
}

// Serves presses and drags alike: cursors and panning follow both, zooming acts on the press
// alone, so that a drag does not zoom over and over.
void frmPreview::plotMouse(int button, Qt::KeyboardModifiers modifiers, double x, bool press)
{
    if (button == 2)
        return;
    const double position = std::round(x);
    // Converting a double outside the int range is undefined, hence the clamp before the cast.
    if (press)
        mAnchor = int(std::clamp(position, -2147483647.0, 2147483647.0));
    QValueAxis* axis = graph->sampleAxis();
    if (actCursor1->isChecked() || actCursor2->isChecked()) {
        const int box = actCursor1->isChecked() ? 0 : 1;
        // Going through the box gives a click the same treatment as typed text. The 'f' format
        // avoids exponents such as 1.23457e+06 for 1234567.
        txtCursor[box]->setText(QString::number(position, 'f', 0));
        validateCursor(box);
    } else if (actPan->isChecked()) {
        // The anchor is not moved during a drag: with anchor 500 and the pointer at 510, the view
        // shifts down by 10, which brings 500 back under the pointer.
        const double span = std::round(axis->max() - axis->min());
        const double min = axis->min() - (position - mAnchor);
        graph->setSampleRange(min, min + span);
    } else if (actZoom->isChecked() && press) {
        const double span = std::round(axis->max() - axis->min());
        // Twice the width around the click: span 2047 and a click at 1000 ask for -1047 to 3047.
        if (modifiers & Qt::ShiftModifier) {
            const double min = position - span;
            graph->setSampleRange(min, min + span * 2);
        } else {
            // Half the width around the click, never under one sample: span 2047 gives 1024, so a
            // click at 1000 asks for 488 to 1512.
            const double half = std::max(1.0, std::round(span / 2));
            const double min = x - half / 2;
            graph->setSampleRange(min, min + half);
        }
    }
}

// Steps 1 and -1 move the view by a tenth, 2 and -2 zoom in and out about its centre; other values
// do nothing.
void frmPreview::viewKey(int step)
{
    QValueAxis* axis = graph->sampleAxis();
    const double span = std::round(axis->max() - axis->min());
    const double centre = (axis->max() + axis->min()) / 2;
    if (step == 1 || step == -1) {
        // At least one sample, so that a view under five samples wide still moves. A span of 2047
        // moves by 205.
        const double move = std::max(1.0, std::round(span / 10)) * step;
        graph->setSampleRange(axis->min() + move, axis->min() + move + span);
    } else if (step == 2) {
        const double half = std::max(1.0, std::round(span / 2));
        graph->setSampleRange(centre - half / 2, centre - half / 2 + half);
    } else if (step == -2) {
        graph->setSampleRange(centre - span, centre + span);
    }
}

bool frmPreview::eventFilter(QObject* watched, QEvent* e)
{
    for (int b = 0; b < 2; ++b) {
        if (watched != txtCursor[b])
            continue;
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
                // Putting the old number back first makes the validation below keep it, which
                // drops what was typed.
                if (k->key() == Qt::Key_Escape)
                    txtCursor[b]->setText(QString::number(mTag[b]));
                // The focus goes to the graph, and the box is taken as it leaves.
                validateCursor(b);
                graph->setFocus(Qt::OtherFocusReason);
                // Consuming the key keeps Escape in a box from reaching the dialog, where it would
                // cancel the import.
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Not consumed: the line edit still needs its own focus-out handling.
            validateCursor(b);
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmPreview::keyPressEvent(QKeyEvent* e)
{
    // Escape cancels as the Cancel button does; Return does nothing by itself.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    // QDialog answers Escape by calling reject(), which is overridden here.
    QDialog::keyPressEvent(e);
}

void frmPreview::accept()
{
    // A box typed in and left for OK is taken as the focus leaves it.
    for (int b = 0; b < 2; ++b)
        if (txtCursor[b]->text() != QString::number(mTag[b]))
            validateCursor(b);
    // With no channel plotted there is nothing to take, so OK counts as a cancel.
    if (!graph->hasPlot()) {
        mResult = 2;
        hide();
        return;
    }
    mOutput = PluginFormats::takeWaveform(graph->samples(), mTag[0], mTag[1]);
    mResult = 1;
    hide();
}

void frmPreview::reject()
{
    // QDialog::done is not called, so result() does not tell the outcome; hiding alone ends a
    // modal loop.
    mResult = 2;
    hide();
}

// The base handler calls reject() while the dialog is visible and refuses the close if it stays
// visible, so reject() must hide it.
void frmPreview::closeEvent(QCloseEvent* e)
{
    mResult = 2;
    tmrRefresh->stop();
    QDialog::closeEvent(e);
}

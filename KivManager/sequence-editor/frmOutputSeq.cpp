/*
 * Builds and runs the window of the sequence editor: it lays out the controls, sends their events
 * to an OutputSeqEditor, and shows again what that editor and its model hold. Data goes in a
 * circle: a handler puts the user's value into the model and calls the editor, the editor signals
 * a change, and a refresh method copies the result back with signals blocked so that it does not
 * return as a new edit. Cell editing uses two floating boxes shared by both tables, driven by
 * mEditGrid, mEditRow and mEditCol. The build order matters: controls, then the status bar and
 * menus, then the wiring, then a first refresh. The editor may belong to the window or be
 * borrowed, which decides what the destructor has to undo.
 */
#include "frmOutputSeq.h"
#include "ProgressValue.h"

#include "ColumnFill.h"
#include "DialogService.h"
#include "GridKeys.h"
#include "KeyedStatusBar.h"
#include "SeqAdjustPanel.h"
#include "SeqGraphView.h"
#include "SeqGrid.h"
#include "SeqPointers.h"
#include "StudioToolbarPictures.h"
#include "Twips.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The style's own picture for a toolbar button. Making one reads and
// decodes its image files, so each style's pictures are made once and kept
// with the style (they go when it goes).
QIcon styleIcon(QStyle* style, QStyle::StandardPixmap which)
{
    // Kept has no Q_OBJECT macro, so Qt's own casts cannot tell it from a plain QObject. That is
    // why the lookup goes by object name and then uses dynamic_cast. Being a child of the style,
    // it is deleted together with it, and a new style starts with an empty store.
    struct Kept : QObject {
        using QObject::QObject;
        QHash<int, QIcon> icons;
    };
    static const QString name = QStringLiteral("kivKeptStyleIcons");
    auto* kept = dynamic_cast<Kept*>(style->findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
    if (!kept) {
        kept = new Kept(style);
        kept->setObjectName(name);
    }
    // The hash is keyed by the number of the standard pixmap. The icon is made on the first
    // request only, and the caller gets a copy that shares its data with the stored one.
    auto it = kept->icons.find(int(which));
    if (it == kept->icons.end())
        it = kept->icons.insert(int(which), style->standardIcon(which));
    return *it;
}

// Layout sizes in this window are given in twips, of which 1440 make an inch. At 96 dots per inch
// 15 twips are one pixel, so tw(300) comes to about 20 pixels and tw(9000) to about 600.
int tw(double twips)
{
    return Twips::toPixels(twips);
}

// A small picture of the editor's image lists, drawn: unit marks of the
// tables and the phase-link marks of their headers.
QPixmap unitPicture(const QString& key)
{
    // Pictures are drawn once for each key and kept until the program ends, so painting a cell
    // normally costs only a lookup. A key without a case below is drawn with its own text as the
    // label, and that picture is kept too.
    static QMap<QString, QPixmap> cache;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QString label = key;
    QColor face(235, 235, 235), ink(30, 30, 30);
    if (key == QLatin1String("VOLT")) label = QStringLiteral("V");
    else if (key == QLatin1String("PCT")) label = QStringLiteral("%");
    else if (key == QLatin1String("SEC")) label = QStringLiteral("s");
    else if (key == QLatin1String("CYC")) label = QStringLiteral("cy");
    else if (key == QLatin1String("CYC_GRAY")) { label = QStringLiteral("cy"); ink = QColor(128, 128, 128); }
    else if (key == QLatin1String("LINK1")) label = QStringLiteral("| | |");
    else if (key == QLatin1String("LINK2")) { label = QStringLiteral("∞"); face = QColor(255, 240, 200); }
    const int h = 12;
    QFont f;
    f.setPixelSize(9);
    // The label gets two pixels on each side, but the picture is never narrower than it is high. A
    // label 5 pixels wide would give 9 and is raised to 12; one 20 pixels wide gives 24.
    const int w = std::max(h, QFontMetrics(f).horizontalAdvance(label) + 4);
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(face.darker(150));
    p.setBrush(face);
    // The half-pixel offset puts the one-pixel outline on pixel centres, so the smoothed line
    // stays sharp instead of spreading over two pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, label);
    p.end();
    cache.insert(key, pm);
    return pm;
}

// Draws a table cell as the editor's tables show them: the fixed header rows
// bold on the button face, data cells aligned by column, the cell's picture
// at its right edge.
class SeqCellDelegate : public QStyledItemDelegate {
public:
    SeqCellDelegate(int fixedRows, std::function<Qt::Alignment(int row, int col)> align, QObject* parent)
        : QStyledItemDelegate(parent), mFixedRows(fixedRows), mAlign(std::move(align))
    {
    }

    // Paints in layers: background first, then the picture, then the text in the room that is
    // left. Nothing here changes the model. The painter state is saved and restored because the
    // view uses the same painter for the next cell.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const bool fixed = index.row() < mFixedRows;
        // The decoration role holds a picture key as text, not an icon, so the usual item drawing
        // cannot show it. unitPicture turns the key into a pixmap further down.
        const QString picture = index.data(Qt::DecorationRole).toString();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        p->save();
        if (fixed) {
            p->fillRect(opt.rect, opt.palette.button());
            p->setPen(opt.palette.mid().color());
            p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
            p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        } else {
            // The style is asked for the cell's panel only, which carries the selection and hover
            // look. Text, icon and the decoration flag are taken out of the option because this
            // method draws them itself.
            opt.text.clear();
            opt.icon = QIcon();
            opt.features &= ~QStyleOptionViewItem::HasDecoration;
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);
        }
        QRect textRect = opt.rect.adjusted(3, 0, -3, 0);
        if (!picture.isEmpty()) {
            const QPixmap pm = unitPicture(picture);
            // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a cell
            // covering pixels 0 to 59 the text area is 3 to 56; a picture 12 wide lies on 45 to
            // 56, and the text then ends at 42, which leaves a gap of two pixels.
            p->drawPixmap(textRect.right() - pm.width() + 1, opt.rect.top() + (opt.rect.height() - pm.height()) / 2, pm);
            textRect.setRight(textRect.right() - pm.width() - 2);
        }
        QFont f = opt.font;
        f.setBold(fixed);
        p->setFont(f);
        const bool selected = !fixed && (opt.state & QStyle::State_Selected);
        // Only black text changes to the highlight's text colour when selected. A cell in another
        // colour, such as red, keeps it, so its meaning can still be seen in a selected row.
        QColor ink = index.data(Qt::ForegroundRole).value<QColor>();
        if (selected && ink == Qt::black)
            ink = opt.palette.highlightedText().color();
        p->setPen(ink);
        const QString text = QFontMetrics(f).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        textRect.width());
        p->drawText(textRect, int(mAlign(index.row(), index.column())), text);
        p->restore();
    }

private:
    int mFixedRows;
    std::function<Qt::Alignment(int, int)> mAlign;
};

// Makes a view on a grid that it does not own, so the grid must outlive the view. The delegate is
// parented to the view because setItemDelegate does not take ownership. Built-in editing is
// switched off, since cells are edited through txtCellEdit and cboWF instead.
QTableView* makeTable(SeqGrid& grid, int fixedRows, std::function<Qt::Alignment(int, int)> align, QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setModel(&grid);
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    v->setItemDelegate(new SeqCellDelegate(fixedRows, std::move(align), v));
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setWordWrap(false);
    // No horizontal bar is needed because FitGridToContents sets a minimum width that covers the
    // visible columns.
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As high as their rows; as wide as the window gives them (at least
    // their columns' widths), the columns sharing the room.
    v->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tables' numbers fit their columns in the small type they were laid out for.
    QFont f = v->font();
    f.setPointSizeF(8);
    v->setFont(f);
    return v;
}

QFrame* makeFrame(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// ---- load and unload ------------------------------------------------------------

frmOutputSeq::frmOutputSeq(OutputSeqEditor::Helpers helpers, QWidget* parent)
    : QWidget(parent),
      mOwnedEditor(std::make_unique<OutputSeqEditor>(
          withAdjustPanel(std::move(helpers), [this] { return mEditor; }, this))),
      mEditor(mOwnedEditor.get())
{
    // The function handed to withAdjustPanel reads mEditor when it is called and not when it is
    // made. It has to, because the editor is still being constructed while its helpers are
    // prepared.
    build();
}

// Works on an editor that belongs to someone else. mOwnedEditor stays empty here, and the
// destructor uses that to know it must detach the window from an editor that lives on. The editor
// must outlive this window.
frmOutputSeq::frmOutputSeq(OutputSeqEditor& editor, QWidget* parent) : QWidget(parent), mEditor(&editor)
{
    // The adjust panel opens over this window from now on.
    if (auto* panel = dynamic_cast<SeqAdjustPanel*>(editor.mFrmAdjust()))
        panel->setWindow(this);
    build();
}

// Shared by both constructors. buildControls comes first because it makes the root layout that
// buildStatusBar adds its row to, and both must be done before anything is connected, since the
// refresh methods reach straight into the tool bar and the status bar.
void frmOutputSeq::build()
{
    setObjectName(QStringLiteral("frmOutputSeq"));
    buildControls();
    buildStatusBar();
    mTableMenu = buildMenu(mEditor->tableMenu());
    mGraphMenu = buildMenu(mEditor->graphMenu());

    OutputSeqEditor* e = mEditor;
    connect(e, &OutputSeqEditor::captionChanged, this, &frmOutputSeq::refreshCaption);
    connect(e, &OutputSeqEditor::statusChanged, this, &frmOutputSeq::refreshStatus);
    connect(e, &OutputSeqEditor::controlsEnabledChanged, this, &frmOutputSeq::refreshEnabled);
    connect(e, &OutputSeqEditor::sequenceReset, this, &frmOutputSeq::refreshControls);
    connect(e, &OutputSeqEditor::graphUpdated, this, &frmOutputSeq::refreshPreview);
    connect(e, &OutputSeqEditor::controlsChanged, this, &frmOutputSeq::refreshControls);
    wireControls();
    // Presses on the captions and frames end an open edit (the status bar
    // keeps its own panel clicks).
    for (QLabel* l : findChildren<QLabel*>())
        if (!staStatus->isAncestorOf(l))
            l->installEventFilter(this);
    for (QFrame* f : {fra0, fra1})
        f->installEventFilter(this);
    // Hiding acts on the frame the registry gives for this window, not on the widget itself, so
    // that no empty frame stays on the screen.
    connect(e, &OutputSeqEditor::hideRequested, this, [this] { WindowRegistry::frameOf(this)->hide(); });
    connect(e, &OutputSeqEditor::endCellEditRequested, this, [this] {
        // An open entry commits when its box loses the focus.
        if (QWidget* f = focusWidget())
            f->clearFocus();
    });
    connect(&model().tblProgram, &SeqGrid::geometryChanged, this,
            [this] { applyGridGeometry(tblProgram, model().tblProgram, 4); });
    connect(&model().tblSegments, &SeqGrid::geometryChanged, this, [this] {
        applyGridGeometry(tblSegments, model().tblSegments, 9);
        applyHeaderSpans();
    });
    connect(&model().tblSegments, &QAbstractItemModel::modelReset, this, [this] {
        applyGridGeometry(tblSegments, model().tblSegments, 9);
        applyHeaderSpans();
    });

    // Signals tell only of changes, and a borrowed editor may have been at work before this window
    // existed. So its whole state is fetched once here: values, caption, status, enabled state, an
    // open cell edit and the cursors.
    refreshControls();
    refreshCaption();
    refreshStatus();
    refreshEnabled(mEditor->controlsEnabled());
    refreshCellEditor();
    showCursors();
    // Parts that come and go with the sequence keep their place, so the
    // window's size does not depend on what it shows.
    for (QWidget* w : std::initializer_list<QWidget*>{fra1, lblRatio, ckbAutoRms, ckbWave[0], ckbWave[1],
                                                      ckbWave[2], ckbWave[3]}) {
        QSizePolicy sp = w->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        w->setSizePolicy(sp);
    }
    // The window opens at the size its layout asks for and goes no smaller.
    ensurePolished();
    setMinimumSize(layout()->minimumSize());
    // The zero width leaves the width to the layout's hint, while the height becomes at least 9000
    // twips. A hint of 900 by 500 pixels would open at 900 by 600 on a 96 dpi screen.
    resize(layout()->sizeHint().expandedTo(QSize(0, tw(9000))));
    WindowRegistry::add(this);
}

// An owned editor goes away with the window and needs no more than the removal from the registry.
// A borrowed one still holds pointerProbe, a function that captures this window, and an adjust
// panel tied to it, so both links are cut here; otherwise its next look at the pointer would use a
// deleted object.
frmOutputSeq::~frmOutputSeq()
{
    WindowRegistry::remove(this);
    if (!mOwnedEditor) {
        // The editor goes on without this window.
        mEditor->pointerProbe = nullptr;
        mEditor->setWindowVisible(false);
        if (auto* panel = dynamic_cast<SeqAdjustPanel*>(mEditor->mFrmAdjust()))
            panel->setWindow(nullptr);
    }
}

void frmOutputSeq::showCursors()
{
    // Without the selection's handlers: showing them changes nothing in the editor.
    const OutputSeqEditor& e = *mEditor;
    const SeqGrid& g = e.model.tblSegments;
    if (e.segRow >= 0 && e.segRow < g.rows()) {
        const QSignalBlocker block(tblSegments->selectionModel());
        // segRowSel is the far end of the selected block and may lie above or below segRow. If it
        // is out of range the block shrinks to the cursor row. With segRow 6 and segRowSel 3, rows
        // 3 to 6 are selected and row 6 stays current.
        const int other = e.segRowSel >= 0 && e.segRowSel < g.rows() ? e.segRowSel : e.segRow;
        // NoUpdate moves the current cell without touching the selection. The block is then set in
        // its own step, so the current cell can sit at either end of it.
        tblSegments->selectionModel()->setCurrentIndex(g.index(e.segRow, std::max(0, e.segCol)),
                                                       QItemSelectionModel::NoUpdate);
        tblSegments->selectionModel()->select(
            QItemSelection(g.index(std::min(e.segRow, other), 0), g.index(std::max(e.segRow, other), g.cols() - 1)),
            QItemSelectionModel::ClearAndSelect);
    }
    const SeqGrid& n = e.model.tblProgram;
    // Row 0 of the nominal table is its header, so a valid cursor starts at row 1.
    if (e.nominalRow > 0 && e.nominalRow < n.rows()) {
        const QSignalBlocker block(tblProgram->selectionModel());
        tblProgram->selectionModel()->setCurrentIndex(n.index(e.nominalRow, std::max(0, e.nominalCol)),
                                                      QItemSelectionModel::ClearAndSelect);
    }
    if (e.mPointerCustom)
        graph->setCursor(SeqPointer(e.mPointerPicture));
}

// Creates the controls and places them, but connects only the few signals that concern layout and
// the plot boxes. Object names given here are more than labels: other methods look up tool
// buttons, time labels and event slides by them, so a renamed control would no longer be found.
void frmOutputSeq::buildControls()
{
    OutputSeqModel& m = model();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    // Toolbars: the editor's own at the left, the controller's above Execute.
    auto* bars = new QHBoxLayout;
    bars->setContentsMargins(2, 2, 2, 0);
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    struct Btn { const char* key; const char* caption; const char* tip; QStyle::StandardPixmap icon; };
    const Btn buttons[] = {
        {"REVERT", "Revert", "Revert", QStyle::SP_BrowserReload},
        {"SAVE", "Save", "Save", QStyle::SP_DialogSaveButton},
        {"SAVEAS", "Save As...", "Save As...", QStyle::SP_DriveFDIcon},
        {"WAVEFORMS", "Waveforms", "", QStyle::SP_FileDialogDetailedView},
        {"DETAILS", "Details", "View Ouput Sequence Details", QStyle::SP_FileDialogInfoView},
    };
    for (const Btn& b : buttons) {
        // The key becomes the action's object name. wireRun passes that name to
        // toolBar_ButtonClick as the command, and toolButton searches by it, so the keys in this
        // table must match what the editor expects.
        QAction* a = toolBar->addAction(styleIcon(style(), b.icon), QString::fromLatin1(b.caption));
        a->setObjectName(QString::fromLatin1(b.key));
        a->setToolTip(QString::fromLatin1(b.tip));
        // No menu repeats these commands (Save As, Revert, ...): Tab
        // reaches them.
        if (QWidget* button = toolBar->widgetForAction(a))
            button->setFocusPolicy(Qt::TabFocus);
    }
    bars->addWidget(toolBar);
    bars->addStretch(1);
    tlbMain = new QToolBar(this);
    tlbMain->setObjectName(QStringLiteral("tlbMain"));
    // The OUTPUT key shows the output's lamp beside its caption, as the
    // Studio's does.
    tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Must stay the first action of tlbMain: wireRun and refreshRun fetch it by position, as
    // actions().value(0).
    QAction* output = tlbMain->addAction(StudioToolbarPicture(mEditor->tlbOutputPicture), QStringLiteral("Output"));
    output->setObjectName(QStringLiteral("OUTPUT"));
    output->setToolTip(QStringLiteral("Power Source Output Enable"));
    output->setCheckable(true);
    if (QWidget* button = tlbMain->widgetForAction(output))
        button->setFocusPolicy(Qt::TabFocus);
    bars->addWidget(tlbMain);
    root->addLayout(bars);

    // The grid has the program controls and nominal table in columns 0 and 1 of row 0, the segment
    // table across both in row 1, and the graph across columns 0 to 3 in row 2. The run keys stand
    // in column 3, the frames with the elapsed times in column 4, where fra1 reaches down beside
    // the graph.
    auto* body = new QGridLayout;
    body->setContentsMargins(2, 0, 2, 0);
    body->setHorizontalSpacing(2);
    body->setVerticalSpacing(2);

    // Program controls.
    fra0 = makeFrame(this);
    fra0->setObjectName(QStringLiteral("fra0"));
    auto* pc = new QGridLayout(fra0);
    pc->setContentsMargins(6, 4, 6, 4);
    pc->setVerticalSpacing(3);
    for (int i = 0; i < 2; ++i) {
        cbo[i] = new QComboBox(fra0);
        cbo[i]->setObjectName(QStringLiteral("cbo%1").arg(i));
        // Sized for their longest item now, not when first shown.
        cbo[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cbo[i]->setMinimumContentsLength(i == 0 ? 2 : 7);
    }
    for (int i = 0; i < 5; ++i) {
        num[i] = new QLineEdit(fra0);
        num[i]->setObjectName(QStringLiteral("num%1").arg(i));
        num[i]->setAlignment(Qt::AlignRight);
        num[i]->setFixedWidth(num[i]->fontMetrics().horizontalAdvance(QStringLiteral("00000.000000")) + 8);
    }
    // Two of the boxes hold shorter numbers and get narrower widths than the loop gave them. Box 2
    // is made in fra0 like the others but moves to the options frame fra1 further down.
    num[2]->setFixedWidth(num[2]->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 8);
    num[4]->setFixedWidth(num[4]->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 8);
    lblRatio = new QLabel(fra0);
    // Form and coupling on one row, then one box a row with its unit.
    auto* top = new QHBoxLayout;
    top->addWidget(cbo[0]);
    top->addWidget(caption(QStringLiteral("Coupling:"), fra0));
    top->addWidget(cbo[1]);
    top->addWidget(lblRatio);
    top->addStretch(1);
    pc->addWidget(caption(QStringLiteral("Form:"), fra0), 0, 0);
    pc->addLayout(top, 0, 1, 1, 4);
    pc->addWidget(caption(QStringLiteral("Freq:"), fra0), 1, 0);
    pc->addWidget(num[0], 1, 1);
    pc->addWidget(caption(QStringLiteral("Curr Limit:"), fra0), 2, 0);
    pc->addWidget(num[1], 2, 1);
    pc->addWidget(new QLabel(QStringLiteral("Amps"), fra0), 2, 2);
    auto* iprot = caption(QStringLiteral("IProt:"), fra0);
    iprot->setObjectName(QStringLiteral("lbl7"));
    pc->addWidget(iprot, 3, 0);
    pc->addWidget(num[3], 3, 1);
    auto* amps = new QLabel(QStringLiteral("Amps"), fra0);
    amps->setObjectName(QStringLiteral("lbl8"));
    pc->addWidget(amps, 3, 2);
    pc->addWidget(num[4], 3, 3);
    auto* sec = new QLabel(QStringLiteral("Sec"), fra0);
    sec->setObjectName(QStringLiteral("lbl10"));
    pc->addWidget(sec, 3, 4);
    pc->setRowStretch(4, 1);
    pc->setColumnStretch(5, 1);
    body->addWidget(fra0, 0, 0);

    // Nominal table, with a waveform box over each phase's Waveform cell.
    tblProgram = makeTable(m.tblProgram, 1, [](int row, int col) -> Qt::Alignment {
        if (row == 0)
            return (col == 1 || col == 2) ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignRight | Qt::AlignBottom;
        return col == 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter;
    }, this);
    tblProgram->setObjectName(QStringLiteral("tblProgram"));
    tblProgram->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The boxes lie over the cells (not as index widgets, which a reset of
    // the table would delete).
    for (int k = 0; k < 3; ++k) {
        // As children of the viewport the boxes use the same coordinates as visualRect and are
        // clipped with the cells. placeWaveBoxes has to move them whenever the columns change,
        // which the connection below does for resized sections.
        cboWave[k] = new QComboBox(tblProgram->viewport());
        cboWave[k]->setObjectName(QStringLiteral("cboWave%1").arg(k));
    }
    body->addWidget(tblProgram, 0, 1, Qt::AlignTop);
    connect(tblProgram->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeWaveBoxes(); });

    cmdExecute = new QPushButton(QStringLiteral("Execute"), this);
    cmdExecute->setObjectName(QStringLiteral("cmdExecute"));
    cmdExecute->setCheckable(true);
    cmdExecute->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    body->addWidget(cmdExecute, 0, 3);

    // Elapsed time of the execution.
    auto* fra3 = makeFrame(this);
    fra3->setObjectName(QStringLiteral("fra3"));
    auto* f3 = new QVBoxLayout(fra3);
    f3->addStretch(1);
    f3->addWidget(new QLabel(QStringLiteral("Elapsed"), fra3));
    // refreshRun finds this label by its name and sets both text and style sheet anew. The
    // background colour is therefore written in two places and has to be changed in both; the same
    // holds for lbl14.
    auto* lbl12 = new QLabel(m.lbl[12].caption, fra3);
    lbl12->setObjectName(QStringLiteral("lbl12"));
    lbl12->setStyleSheet(QStringLiteral("background:#00c000; color:#808080; padding:1px 3px;"));
    f3->addWidget(lbl12);
    f3->addStretch(1);
    body->addWidget(fra3, 0, 4);

    // Segment table: two fixed header rows.
    tblSegments = makeTable(m.tblSegments, 2, [](int row, int col) -> Qt::Alignment {
        if (row < 2)
            return Qt::AlignCenter;
        if (col == 0)
            return Qt::AlignCenter;
        if (col >= 5 && col <= 7)
            return Qt::AlignLeft | Qt::AlignVCenter;
        return Qt::AlignRight | Qt::AlignVCenter;
    }, this);
    tblSegments->setObjectName(QStringLiteral("tblSegments"));
    tblSegments->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSegments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tblSegments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body->addWidget(tblSegments, 1, 0, 1, 2, Qt::AlignTop);

    cmdTrigger = new QPushButton(QStringLiteral("Trigger"), this);
    cmdTrigger->setObjectName(QStringLiteral("cmdTrigger"));
    cmdTrigger->setCheckable(true);
    cmdTrigger->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    body->addWidget(cmdTrigger, 1, 3);

    // Sequence options: events, Auto RMS, single cycle, the elapsed time of
    // the transient and the two event slides.
    fra1 = makeFrame(this);
    fra1->setObjectName(QStringLiteral("fra1"));
    auto* f1 = new QVBoxLayout(fra1);
    f1->setSpacing(2);
    const char* const events[] = {"Once", "Forever", ""};
    for (int i = 0; i < 3; ++i) {
        optEvent[i] = new QRadioButton(QString::fromLatin1(events[i]), fra1);
        optEvent[i]->setObjectName(QStringLiteral("optEvent%1").arg(i));
    }
    f1->addWidget(optEvent[0]);
    f1->addWidget(optEvent[1]);
    auto* countRow = new QHBoxLayout;
    // Gives the count box to fra1, so that it sits beside the third option, is laid out there, and
    // hides and shows with that frame.
    num[2]->setParent(fra1);
    countRow->addWidget(optEvent[2]);
    countRow->addWidget(num[2], 1);
    f1->addLayout(countRow);
    ckbAutoRms = new QCheckBox(QStringLiteral("Auto RMS"), fra1);
    ckbCycleBased = new QCheckBox(QStringLiteral("Single Cyc"), fra1);
    f1->addWidget(ckbAutoRms);
    f1->addWidget(ckbCycleBased);
    f1->addStretch(1);
    f1->addWidget(new QLabel(QStringLiteral("Elapsed"), fra1));
    auto* lbl14 = new QLabel(m.lbl[14].caption, fra1);
    lbl14->setObjectName(QStringLiteral("lbl14"));
    lbl14->setStyleSheet(QStringLiteral("background:#ffff00; color:#808080; padding:1px 3px;"));
    f1->addWidget(lbl14);
    // The conditional expression at the end of the loop yields one of two label pointers to assign
    // to: the pass for prgEvents fills lblEvents, the other fills lblEventTime. refreshPreview
    // later writes the axis captions into them.
    for (const char* name : {"prgEventTime", "prgEvents"}) {
        auto* slide = new QProgressBar(fra1);
        slide->setObjectName(QString::fromLatin1(name));
        slide->setRange(0, 100);
        slide->setValue(0);
        slide->setTextVisible(false);
        slide->setMaximumHeight(tw(200));
        f1->addWidget(slide);
        auto* axisCaption = new QLabel(fra1);
        axisCaption->setAlignment(Qt::AlignCenter);
        f1->addWidget(axisCaption);
        (QLatin1String(name) == QLatin1String("prgEvents") ? lblEvents : lblEventTime) = axisCaption;
    }
    f1->addStretch(1);
    body->addWidget(fra1, 1, 4, 2, 1);

    // The preview graph, with its plot boxes below it.
    auto* graphBox = new QVBoxLayout;
    graphBox->setSpacing(0);
    graph = new SeqGraphView(mEditor->graph, this);
    graph->setObjectName(QStringLiteral("graph"));
    graph->setMinimumHeight(tw(2400));
    graph->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    graphBox->addWidget(graph, 1);
    auto* fra2 = new QHBoxLayout;
    fra2->setContentsMargins(6, 0, 6, 0);
    for (int i = 0; i < 4; ++i) {
        const SeqPreview::TraceBox& box = mEditor->preview.ckbWave[i];
        ckbWave[i] = new QCheckBox(box.caption, this);
        ckbWave[i]->setObjectName(QStringLiteral("ckbWave%1").arg(i));
        ckbWave[i]->setChecked(box.checked);
        ckbWave[i]->setStyleSheet(QStringLiteral("color: %1;").arg(box.color.name()));
        fra2->addWidget(ckbWave[i]);
        connect(ckbWave[i], &QCheckBox::toggled, this, [this, i](bool on) {
            // The box shows or hides its plot.
            mEditor->preview.ckbWave[i].checked = on;
            // Box i belongs to plot i + 2, counted from 1, so box 0 switches plot 2 and box 3
            // switches plot 5. The count is checked first because a graph may hold fewer plots
            // than there are boxes; the choice is still kept in the preview.
            if (mEditor->graph.plotCount() >= i + 2) {
                mEditor->graph.plot(i + 2).visible = on;
                mEditor->graph.changed();
            }
            mEditor->UpdateCursorReadout();
        });
    }
    fra2->addStretch(1);
    graphBox->addLayout(fra2);
    body->addLayout(graphBox, 2, 0, 1, 4);
    body->setRowStretch(2, 1);
    // Extra width goes to the program controls, the tables and the graph, up
    // to the run keys, which with the frames beside them stay at the right;
    // the tables' columns share it.
    body->setColumnStretch(0, 1);
    body->setColumnStretch(1, 1);
    root->addLayout(body, 1);

    // Rows to fit are 4 for the nominal table, its header and three phases, and 9 for the segment
    // table, two header rows and seven segments. The same two numbers are used wherever the
    // geometry is applied again.
    applyGridGeometry(tblProgram, m.tblProgram, 4);
    applyGridGeometry(tblSegments, m.tblSegments, 9);
    applyHeaderSpans();
}

// Creates one panel for each key the editor lists, in that order. A key without an entry in widths
// gets 0, so a new panel should have its width added to the map.
void frmOutputSeq::buildStatusBar()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    const QMap<QString, int> widths{
        {"CAPTURE", 22}, {"ERR", 22}, {"PON", 22}, {"SHUTDOWN", 22}, {"URQ", 22}, {"PROT", 22}, {"REM", 22},
        {"PROG", tw(1500)}, {"CRC", tw(900)}, {"COMMENT", tw(1150)}, {"PROGRESS", tw(2400)}, {"STATUS", 0},
    };
    for (const QString& key : OutputSeqEditor::statusKeys()) {
        const SeqStatusPanel p = mEditor->panel(key);
        StatusPanel* sp = staStatus->addPanel(key, p.toolTip, p.text, widths.value(key));
        sp->setPanelEnabled(p.enabled);
    }
    staStatus->panel(QStringLiteral("COMMENT"))->setBevel(StatusPanel::Bevel::None);
    staStatus->panel(QStringLiteral("COMMENT"))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    staStatus->panel(QStringLiteral("STATUS"))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The progress bar lies over the PROGRESS panel.
    prgStatus = staStatus->addProgressBar(QStringLiteral("PROGRESS"));
    connect(staStatus, &KeyedStatusBar::panelClicked, this,
            [this](StatusPanel* p) { mEditor->staStatus_PanelClick(p->key()); });
    row->addWidget(staStatus, 0);
    // The comment box lies over the rest of the bar.
    txtComment = new QLineEdit(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setToolTip(QStringLiteral("Enter Comments/Description For This Output Sequence"));
    row->addWidget(txtComment, 1);
    // Relies on buildControls having installed a QVBoxLayout as the window's layout; the cast does
    // not check it.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

// Turns the editor's menu items into actions. Each action carries its item's id as data, and the
// menu methods pass the chosen id to runMenuCommand. The states set here are those at build time,
// so showGraphMenu and showTableMenu update them before each showing.
QMenu* frmOutputSeq::buildMenu(const std::vector<SeqMenuItem>& items)
{
    auto* menu = new QMenu(this);
    auto* modes = new QActionGroup(menu);
    for (const SeqMenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(item.text);
        a->setData(item.id);
        a->setEnabled(item.enabled);
        if (item.id == OutputSeqEditor::idCursor || item.id == OutputSeqEditor::idSelect
            || item.id == OutputSeqEditor::idPan || item.id == OutputSeqEditor::idZoom) {
            a->setCheckable(true);
            a->setChecked(item.checked);
        }
        // The action group is exclusive, so checking one mode clears the mark of the one before.
        // Membership goes by the range of ids from idSelect to idZoom; the id of a further mode
        // would have to lie within it and also be made checkable above.
        if (item.id >= OutputSeqEditor::idSelect && item.id <= OutputSeqEditor::idZoom)
            modes->addAction(a);
    }
    return menu;
}

// ---- the program controls' events -------------------------------------------------

namespace {

// Escape in a box: back to the text it had when last committed.
class EscapeRestores : public QObject {
public:
    // The filter is a child of the box it watches and is deleted with it. The saved text is asked
    // for through a function at the moment of the key press, so the box goes back to the latest
    // commit and not to the text it had when the filter was installed.
    EscapeRestores(QLineEdit* box, std::function<QString()> saved) : QObject(box), mSaved(std::move(saved)) {}

protected:
    bool eventFilter(QObject* o, QEvent* ev) override
    {
        // Returning true keeps the Escape key from reaching the box or the window. The cast to
        // QLineEdit holds because this filter is installed only on line edits.
        if (ev->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Escape) {
            static_cast<QLineEdit*>(o)->setText(mSaved());
            return true;
        }
        return false;
    }

private:
    std::function<QString()> mSaved;
};

} // namespace

void frmOutputSeq::wireControls()
{
    OutputSeqEditor* e = mEditor;
    OutputSeqModel* m = &mEditor->model;
    for (int i = 0; i < 2; ++i)
        connect(cbo[i], &QComboBox::activated, this, [=, this](int index) {
            // activated comes only from a choice by the user, not from setCurrentIndex, so filling
            // the box in refreshControls does not lead here. The model must have the new index
            // before the editor's handler reads it.
            m->cbo[i].listIndex = index;
            e->cbo_Click(i);
        });
    for (int i = 0; i < int(num.size()); ++i) {
        // Enter and the loss of the focus commit; Escape restores.
        connect(num[i], &QLineEdit::editingFinished, this, [=, this] {
            // Enter raises editingFinished, and a later loss of focus can raise it again. If the
            // box, the model and the tag, which holds the last committed text, already agree,
            // there is nothing left to commit and the handler is not run twice.
            if (m->num[i].text == num[i]->text() && num[i]->text() == m->num[i].tag)
                return;
            m->num[i].text = num[i]->text();
            e->num_LostFocus(i);
            // The handler may have changed the text, for instance by formatting or rejecting it,
            // so the box shows what the model now holds.
            const QSignalBlocker b(num[i]);
            num[i]->setText(m->num[i].text);
        });
        num[i]->installEventFilter(new EscapeRestores(num[i], [=, this] { return m->num[i].tag; }));
    }
    // A right press on the frequency box opens the adjust panel beside it
    // (its own context menu does not show).
    num[0]->setContextMenuPolicy(Qt::NoContextMenu);
    num[0]->installEventFilter(this);
    // When the choice moves, toggled comes from the button that goes off as well as from the one
    // that goes on. Only the latter is passed on, so the editor hears of each change once.
    for (int i = 0; i < 3; ++i)
        connect(optEvent[i], &QRadioButton::toggled, this, [=, this](bool on) {
            if (on)
                e->optEvent_Click(i);
        });
    // toggled also fires when code sets the box, unlike clicked. That is why refreshControls
    // blocks signals around setChecked; without it, showing the model would run the editor's
    // handler.
    connect(ckbAutoRms, &QCheckBox::toggled, this, [=, this](bool on) {
        m->ckbAutoRms = on ? 1 : 0;
        e->ckbAutoRms_Click();
    });
    connect(ckbCycleBased, &QCheckBox::toggled, this, [=, this](bool on) { e->ckbCycleBased_Click(on); });
    for (int k = 0; k < 3; ++k)
        connect(cboWave[k], &QComboBox::activated, this, [=, this](int index) {
            m->cboWave[k].selected = index;
            e->cboWave_Click(k);
        });
    wireTables();
    // The comment: Enter moves on to the segment table, Escape restores the
    // text it had when it last lost the focus.
    connect(txtComment, &QLineEdit::returnPressed, this, [this] { tblSegments->setFocus(); });
    connect(txtComment, &QLineEdit::editingFinished, this, [=, this] {
        // The order matters: the editor's handler may alter the model's text, and only then is it
        // taken as the text that Escape brings back and shown in the box.
        m->txtComment = txtComment->text();
        e->txtComment_LostFocus();
        mCommentFocusText = m->txtComment;
        const QSignalBlocker b(txtComment);
        txtComment->setText(m->txtComment);
    });
    txtComment->installEventFilter(new EscapeRestores(txtComment, [this] {
        // The move of the focus waits for the event loop, so the filter puts the old text back
        // first. Moving the focus at once would end the edit while the abandoned text is still in
        // the box and commit it.
        QTimer::singleShot(0, tblSegments, qOverload<>(&QWidget::setFocus));
        return mCommentFocusText;
    }));
}

// ---- table geometry -------------------------------------------------------------

void frmOutputSeq::applyGridGeometry(QTableView* view, const SeqGrid& grid, int fitRows)
{
    for (int c = 0; c < grid.cols(); ++c) {
        view->setColumnHidden(c, grid.colHidden(c));
        view->setColumnWidth(c, tw(grid.colWidth(c)));
    }
    for (int r = 0; r < grid.rows(); ++r) {
        view->setRowHidden(r, grid.rowHidden(r));
        view->setRowHeight(r, tw(grid.rowHeight(r)));
    }
    // The steps depend on one another: FitGridToContents sets the table's minimum width,
    // fitProgramControls compares the minimums of both tables, ColumnFill then shares out the
    // columns, and the waveform boxes are placed last, over the resulting cells.
    FitGridToContents(view, grid, fitRows);
    fitProgramControls();
    ColumnFill::restart(view);
    if (view == tblProgram)
        placeWaveBoxes();
}

void frmOutputSeq::placeWaveBoxes()
{
    // Each waveform box over its phase's Waveform cell.
    for (int k = 0; k < 3; ++k) {
        // Box k belongs to table row k + 1, since row 0 is the header, and column 2 holds the
        // waveform. The box takes its natural height if the cell has room: a cell 20 pixels high
        // with a hint of 25 gives a box of 18, one pixel below the cell's top.
        const QRect cell = tblProgram->visualRect(model().tblProgram.index(k + 1, 2));
        const int h = std::min(cell.height() - 2, cboWave[k]->sizeHint().height());
        cboWave[k]->setGeometry(cell.left() + 2, cell.top() + (cell.height() - h) / 2, cell.width() - 3, h);
    }
}

void frmOutputSeq::FitGridToContents(QTableView* view, const SeqGrid& grid, int rowCount)
{
    const int frame = view->frameWidth();
    int height = 2 * frame;
    // Rows the grid does not have yet count at the standard segment height, so a short sequence
    // gets a table as high as a full one. With rowCount 9 and a grid of 5 rows, four standard rows
    // are added. Hidden rows add nothing.
    for (int r = 0; r < rowCount; ++r) {
        const bool hidden = r < grid.rows() ? grid.rowHidden(r) : false;
        if (!hidden)
            height += tw(r < grid.rows() ? grid.rowHeight(r) : OutputSeqModel::SegmentRowHeight);
    }
    int width = 2 * frame;
    for (int c = 0; c < grid.cols(); ++c)
        if (!grid.colHidden(c))
            width += tw(grid.colWidth(c));
    // The segment table always shows its scroll bar, and that takes room from the columns. Without
    // this addition the last column would be partly cut off at the minimum width.
    if (view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        width += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The rows exactly; at least the columns' widths, and wider where the
    // window has room (the columns share it).
    view->setFixedHeight(height);
    view->setMinimumWidth(width);
    view->setMaximumWidth(QWIDGETSIZE_MAX);
}

void frmOutputSeq::applyHeaderSpans()
{
    // The two header rows merge equal neighbours across and equal cells down.
    const SeqGrid& g = model().tblSegments;
    if (g.rows() < 2)
        return;
    // Old spans go first, because captions may have changed and leftovers would overlap the new
    // ones.
    tblSegments->clearSpans();
    int c = 0;
    while (c < g.cols()) {
        int end = c + 1;
        // Example: with "A", "A", "B" in the first row and "x", "y", "B" in the second, the first
        // pass finds end 2 and merges the two "A" cells across one row; the next merges "B" over
        // both rows. A single cell is left alone, since QTableView refuses a span of one by one.
        while (end < g.cols() && g.text(0, end) == g.text(0, c))
            ++end;
        bool down = true;
        for (int k = c; k < end; ++k)
            down = down && g.text(1, k) == g.text(0, c);
        const int rows = down ? 2 : 1;
        if (rows > 1 || end - c > 1)
            tblSegments->setSpan(0, c, rows, end - c);
        c = end;
    }
}

// ---- binding ----------------------------------------------------------------------

void frmOutputSeq::refreshControls()
{
    // Copies the whole model into the controls, after a new sequence as well as after any change.
    // Signals are blocked piece by piece, because the handlers would otherwise write half-shown
    // values back into the model.
    OutputSeqModel& m = model();
    const QSignalBlocker b0(cbo[0]), b1(cbo[1]);
    for (int i = 0; i < 2; ++i) {
        cbo[i]->clear();
        cbo[i]->addItems(m.cbo[i].items);
        cbo[i]->setCurrentIndex(m.cbo[i].listIndex);
    }
    for (int i = 0; i < 5; ++i) {
        const QSignalBlocker b(num[i]);
        num[i]->setText(m.num[i].text);
        num[i]->setStyleSheet(m.num[i].color == SeqGrid::Red ? QStringLiteral("color: red;") : QString());
    }
    for (int i = 0; i < 3; ++i) {
        // The radio buttons exclude one another within their frame, so checking one can turn off
        // another whose signals are not blocked. That does no harm, as wireControls ignores the
        // buttons that go off.
        const QSignalBlocker b(optEvent[i]);
        optEvent[i]->setChecked(m.optEvent[i]);
    }
    {
        const QSignalBlocker a(ckbAutoRms), c(ckbCycleBased);
        ckbAutoRms->setChecked(m.ckbAutoRms != 0);
        ckbCycleBased->setChecked(m.ckbCycleBased != 0);
    }
    lblRatio->setText(m.lbl[2].caption + m.lbl[4].caption);
    for (int k = 0; k < 3; ++k) {
        const QSignalBlocker b(cboWave[k]);
        const auto& w = m.cboWave[k];
        cboWave[k]->clear();
        // A waveform without a title still needs an entry, or the list positions would no longer
        // match the model's selected index. The substitute counts from 1: the item at index 0
        // reads WF1.
        for (int i = 0; i < w.count(); ++i)
            cboWave[k]->addItem(w.titles[i].isEmpty() ? QStringLiteral("WF%1").arg(i + 1) : w.titles[i]);
        cboWave[k]->setCurrentIndex(w.selected);
        // A box is a separate widget over the cell and does not vanish when the table hides the
        // row, so it is hidden here whenever its phase's row is.
        cboWave[k]->setVisible(w.visible && !m.tblProgram.rowHidden(k + 1));
    }
    {
        const QSignalBlocker b(txtComment);
        txtComment->setText(m.txtComment);
        mCommentFocusText = m.txtComment;
    }
    toolButton(QStringLiteral("SAVEAS"))->setText(m.saveAsCaption.trimmed());
    toolButton(QStringLiteral("SAVEAS"))->setToolTip(m.saveAsToolTip);
    {
        const QSignalBlocker e(cmdExecute), t(cmdTrigger);
        if (m.mMode == 0 && m.mFileName.isEmpty()) {
            cmdExecute->setChecked(false);
            cmdTrigger->setChecked(false);
        }
    }
    applyGridGeometry(tblProgram, m.tblProgram, 4);
    applyGridGeometry(tblSegments, m.tblSegments, 9);
    applyHeaderSpans();
    // Visibility comes after the geometry, and the frame is fitted last, when every control has
    // its new content and size.
    refreshPreview();
    fitFrameToLayout();
}

// Works out the width that lines the tables up. The 2 is the horizontal spacing between the two
// columns of the body grid. If the segment table needs 700 pixels and the nominal one 420, 278 are
// left for the controls; if their rows need 300, then 300 is used.
void frmOutputSeq::fitProgramControls()
{
    if (!fra0 || !tblSegments || !tblProgram)
        return;
    // The nominal table's right edge lines up with the segment table's (both
    // end at the same column of the layout); the program controls take at
    // least the space to its left, and never less than their rows need
    // (rows and labels come and go with the controller).
    fra0->setMinimumWidth(std::max(fra0->layout()->minimumSize().width(),
                                   tblSegments->minimumWidth() - tblProgram->minimumWidth() - 2));
}

namespace {

// Goes depth first, so the inner layouts have dropped their stored sizes before the outer one
// does. It follows nested layouts only: an item that is a widget, such as a frame, gives no layout
// here, and its own inner layout is not visited.
void invalidateLayouts(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            invalidateLayouts(inner);
    layout->invalidate();
}

} // namespace

void frmOutputSeq::fitFrameToLayout()
{
    // Comes first because it may change the minimum width of fra0, which goes into the layout's
    // minimum worked out below.
    fitProgramControls();
    // The minimum is worked out again for the sizes just set. A layout
    // keeps its nested layouts' minimums until each is told itself: asking
    // the outer one alone gave a minimum a few pixels short of the fixed
    // tables, and the Execute key was then laid over the nominal table.
    invalidateLayouts(layout());
    // Never smaller than the layout needs: a window that has become too
    // small for what it now shows grows, its frame with it (before the
    // minimum is set, which would stretch the window alone).
    WindowRegistry::growToFit(this);
    setMinimumSize(layout()->minimumSize());
}

void frmOutputSeq::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    mEditor->setWindowVisible(false);
}

void frmOutputSeq::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The editor learns of the window's visibility from this event and its counterpart hideEvent,
    // whoever shows or hides the window. Both run the base class handler first.
    mEditor->setWindowVisible(true);
    // After the frame has taken its first size.
    QTimer::singleShot(0, this, &frmOutputSeq::fitFrameToLayout);
}

void frmOutputSeq::refreshPreview()
{
    const OutputSeqModel& m = model();
    const SeqPreview& p = mEditor->preview;
    // The ratio text is set here as well as in refreshControls, because graphUpdated leads only to
    // this method and the ratio would otherwise stay at its old value.
    lblRatio->setText(m.lbl[2].caption + m.lbl[4].caption);
    lblRatio->setVisible(mEditor->ratioVisible());
    lblRatio->setStyleSheet(mEditor->ratioRed() ? QStringLiteral("color: red;") : QString());
    ckbAutoRms->setVisible(mEditor->autoRmsVisible());
    for (int i = 0; i < 4; ++i) {
        ckbWave[i]->setText(p.ckbWave[i].caption);
        // A box shows only when its own trace is wanted and the row as a whole is visible. Hidden
        // boxes keep their place through the size policy set in build.
        ckbWave[i]->setVisible(p.ckbWave[i].visible && p.fra2Visible);
    }
    fra1->setVisible(p.fra1Visible);
    lblEventTime->setText(p.eventTimeCaption);
    lblEvents->setText(p.eventsCaption);
    refreshStatus();
}

void frmOutputSeq::refreshCaption()
{
    if (windowTitle() != mEditor->caption())
        setWindowTitle(mEditor->caption());
    toolButton(QStringLiteral("REVERT"))->setEnabled(mEditor->revertEnabled());
    toolButton(QStringLiteral("SAVEAS"))->setEnabled(mEditor->saveAsEnabled());
    // The file's state names the save button: "Save" for a test step's
    // program, "Save As.." for a file.
    toolButton(QStringLiteral("SAVEAS"))->setText(model().saveAsCaption.trimmed());
    toolButton(QStringLiteral("SAVEAS"))->setToolTip(model().saveAsToolTip);
    refreshStatus();
}

void frmOutputSeq::refreshStatus()
{
    for (const QString& key : OutputSeqEditor::statusKeys()) {
        StatusPanel* sp = staStatus->panel(key);
        const SeqStatusPanel p = mEditor->panel(key);
        // The text of this panel is left alone because the progress bar lies over it; the bar's
        // value is set after the loop.
        if (key != QLatin1String("PROGRESS"))
            sp->setPanelText(p.text);
        sp->setPicture(p.picture);
        // The editor's bevel number is cast straight to the panel's enumeration, so the two must
        // use the same values.
        sp->setBevel(key == QLatin1String("COMMENT") ? StatusPanel::Bevel::None
                                                      : static_cast<StatusPanel::Bevel>(p.bevel));
        sp->setPanelEnabled(p.enabled);
        sp->setToolTip(p.toolTip);
        sp->setTag(p.tag);
        sp->setPanelVisible(p.visible);
    }
    // The comment box gives up its room while progress is shown and comes back afterwards. Its
    // text is not touched.
    txtComment->setVisible(!mEditor->progressLayout());
    ShowProgressValue(prgStatus, mEditor->progressValue());
    // The wait cursor doubles as a flag: pointerProbe reports the window as busy from it. The
    // attribute test means the cursor is only taken back when this window has one set.
    if (mEditor->progressLayout())
        setCursor(Qt::WaitCursor);
    else if (testAttribute(Qt::WA_SetCursor))
        unsetCursor();
}

// Locks the input controls and both tool bars as the editor asks. It leaves their values alone, so
// enabling them again needs no refresh.
void frmOutputSeq::refreshEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(cbo[0]), static_cast<QWidget*>(cbo[1])})
        w->setEnabled(enabled);
    for (QLineEdit* n : num)
        n->setEnabled(enabled);
    for (QComboBox* w : cboWave)
        w->setEnabled(enabled);
    for (QRadioButton* o : optEvent)
        o->setEnabled(enabled);
    for (QCheckBox* c : ckbWave)
        c->setEnabled(enabled);
    ckbCycleBased->setEnabled(enabled);
    cmdExecute->setEnabled(enabled);
    cmdTrigger->setEnabled(enabled);
    toolBar->setEnabled(enabled);
    tlbMain->setEnabled(enabled);
}

QAction* frmOutputSeq::toolButton(const QString& key) const
{
    // Returns null for a key that is not on the tool bar. The callers use the result unchecked, so
    // the keys they ask for, REVERT and SAVEAS, must remain in the table in buildControls.
    for (QAction* a : toolBar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

// ---- activation and closing ---------------------------------------------------------

void frmOutputSeq::Form_Activate()
{
    // Without a main window there is no shared tool bar to switch, and nothing is done.
    // Form_Deactivate makes the same call with false and the matching tool bar set.
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set = OutputSeqEditor::toolbarSet(true);
        main->FormActivate(true, 10, set);
    }
}

void frmOutputSeq::Form_Deactivate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set = OutputSeqEditor::toolbarSet(false);
        main->FormActivate(false, 10, set);
    }
}

void frmOutputSeq::mousePressEvent(QMouseEvent* event)
{
    // A press on the window's background ends an open edit.
    mEditor->EndCellEdit();
    // Taking the focus away from a number box makes it raise editingFinished, so a typed number is
    // committed too. The cell edit is ended before that.
    tblProgram->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void frmOutputSeq::closeEvent(QCloseEvent* event)
{
    // Once a close has been agreed, further close events are accepted without asking the editor
    // again. Otherwise Form_QueryUnload decides: any value other than zero in cancel keeps the
    // window open, and mUnloading stays unset so that the next attempt asks anew.
    if (mUnloading) {
        event->accept();
        return;
    }
    // The close box only hides and empties the window; its owner keeps it.
    int cancel = 0;
    mEditor->Form_QueryUnload(cancel, 0);
    if (cancel) {
        event->ignore();
        return;
    }
    mUnloading = true;
    event->accept();
}

// ---- the tables' gestures and the cell editors -----------------------------------------

QTableView* frmOutputSeq::viewOf(const SeqGrid* grid) const
{
    // Maps a grid of the model to the view that shows it. Anything else, null included, gives
    // null, which the editing code reads as no cell being edited in either table.
    if (grid == &mEditor->model.tblProgram)
        return tblProgram;
    if (grid == &mEditor->model.tblSegments)
        return tblSegments;
    return nullptr;
}

void frmOutputSeq::wireTables()
{
    OutputSeqEditor* e = mEditor;
    // One text box serves both tables. It starts in the segment table's viewport, and
    // refreshCellEditor moves it to the table whose cell is being edited.
    txtCellEdit = new QLineEdit(tblSegments->viewport());
    txtCellEdit->setObjectName(QStringLiteral("txtCellEdit"));
    txtCellEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtCellEdit->setFrame(false);
    txtCellEdit->hide();
    txtCellEdit->installEventFilter(this);
    // textEdited fires for the user's typing only, not for setText. So refreshCellEditor can fill
    // the box without telling the editor of a change, while code that types for the user must call
    // txtCellEdit_Change itself.
    connect(txtCellEdit, &QLineEdit::textEdited, this, [e](const QString& t) { e->txtCellEdit_Change(t); });

    cboWF = new QComboBox(tblSegments->viewport());
    cboWF->setObjectName(QStringLiteral("cboWF"));
    cboWF->hide();
    cboWF->installEventFilter(this);
    // Choosing an item hands the focus back to the table, which applies it.
    connect(cboWF, &QComboBox::activated, this, [this, e](int index) {
        // The index is stored before the focus moves, because the loss of focus already makes
        // eventFilter call cboWF_LostFocus. The call below can therefore be the second for one
        // choice, and the handler must accept being called when the picker is already closed.
        e->model.cboWF.listIndex = index;
        tblSegments->setFocus();
        e->cboWF_LostFocus();
    });

    // Mouse events of a table arrive at its viewport but key events at the view itself, so the
    // filter goes on both.
    for (QTableView* v : {tblProgram, tblSegments}) {
        v->viewport()->installEventFilter(this);
        v->installEventFilter(this);
    }
    connect(tblProgram, &QTableView::clicked, this,
            [e](const QModelIndex& i) { e->tblProgram_Click(i.row(), i.column()); });
    connect(tblSegments, &QTableView::clicked, this,
            [e](const QModelIndex& i) { e->tblSegments_Click(i.row(), i.column()); });
    // The keyboard of both tables: arrows move, typing or F2 opens the cell's
    // editor (or the waveform picker) as a click does, Enter commits and
    // moves down, Escape reverts, Tab and Shift+Tab leave the table.
    for (QTableView* v : {tblProgram, tblSegments}) {
        GridKeys::Editor keys;
        // Tells the keyboard handling which box, if any, is open in this very table. An edit open
        // in the other table counts as none.
        keys.open = [this, v]() -> QWidget* {
            if (viewOf(mEditor->mEditGrid) != v)
                return nullptr;
            if (txtCellEdit->isVisible())
                return txtCellEdit;
            return cboWF->isVisible() ? cboWF : nullptr;
        };
        // Opens a cell by running the same handler as a click, after ending an earlier edit.
        // Whether that worked is read from the editor's state, since not every cell can be edited.
        keys.begin = [this, v, e](const QModelIndex& cell, const QString& first) {
            e->EndCellEdit();
            if (v == tblProgram)
                e->tblProgram_Click(cell.row(), cell.column());
            else
                e->tblSegments_Click(cell.row(), cell.column());
            if (viewOf(e->mEditGrid) != v)
                return false;
            if (txtCellEdit->isVisible()) {
                // A typed character replaces the whole value: pressing 7 on a cell with 120 leaves
                // 7 in the box. setText does not raise textEdited, so the editor is told
                // separately. With an empty first text the value stays, selected.
                if (!first.isEmpty()) {
                    txtCellEdit->setText(first);
                    e->txtCellEdit_Change(first);
                }
                return true;
            }
            return cboWF->isVisible();
        };
        keys.commit = [this, v, e](bool) {
            if (cboWF->isVisible()) {
                e->model.cboWF.listIndex = cboWF->currentIndex();
                v->setFocus();
                e->cboWF_LostFocus();
            } else if (txtCellEdit->isVisible()) {
                // Moving the focus commits through eventFilter, and the direct call covers the
                // case where the box did not have the focus. The result is true only if both boxes
                // are gone, so a value the editor keeps open for correction also stops the move to
                // the next row.
                v->setFocus();
                e->txtCellEdit_LostFocus();
            }
            return !txtCellEdit->isVisible() && !cboWF->isVisible();
        };
        keys.cancel = [this, v, e] {
            if (txtCellEdit->isVisible())
                e->txtCellEdit_Escape();
            else if (cboWF->isVisible())
                e->EndCellEdit();
            v->setFocus();
        };
        GridKeys::install(v, keys);
    }
    // Translates the view's selection into the editor's cursor and far end. The far end is the
    // edge opposite the current row: with rows 3 to 6 selected, current row 3 gives 6 and current
    // row 6 gives 3. Without a current cell, row and column are -1.
    auto cursor = [this, e] {
        const QModelIndex cur = tblSegments->currentIndex();
        int top = cur.row(), bottom = cur.row();
        for (const QItemSelectionRange& r : tblSegments->selectionModel()->selection()) {
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
        }
        e->setSegmentCursor(cur.row(), cur.column(), cur.row() == top ? bottom : top);
        if (!e->model.mIgnoreEvents)
            e->ShowSegmentMarkers();
    };
    // Current cell and selection change with separate signals, and either may change alone, so
    // both lead to the same function. The last call leaves the editor with the final state.
    connect(tblSegments->selectionModel(), &QItemSelectionModel::currentChanged, this, cursor);
    connect(tblSegments->selectionModel(), &QItemSelectionModel::selectionChanged, this, cursor);
    // A scroll never leaves an editor floating over a cell that moved.
    connect(tblSegments->verticalScrollBar(), &QScrollBar::valueChanged, this, [e] { e->EndCellEdit(); });
    connect(e, &OutputSeqEditor::cellEditorChanged, this, &frmOutputSeq::refreshCellEditor);
    wireGraph();
    wireRun();
    connect(e, &OutputSeqEditor::currentCellChanged, this, &frmOutputSeq::moveCurrentCell);
    connect(e, &OutputSeqEditor::segmentSelectionChanged, this, [this, e](int top, int bottom) {
        const SeqGrid& g = e->model.tblSegments;
        // Rows outside the grid mean no selection. A valid block goes in without blocking signals,
        // unlike in showCursors, so the cursor function above passes it back to the editor, and
        // setSegmentCursor has to cope with being called from within the editor's own signal.
        if (top < 0 || bottom >= g.rows()) {
            tblSegments->selectionModel()->clear();
            return;
        }
        const QItemSelection sel(g.index(top, 0), g.index(bottom, g.cols() - 1));
        tblSegments->selectionModel()->setCurrentIndex(g.index(top, 0), QItemSelectionModel::NoUpdate);
        tblSegments->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    });
}

void frmOutputSeq::moveCurrentCell(SeqGrid* grid, int row, int col)
{
    QTableView* v = viewOf(grid);
    // A request for a row the grid no longer has is ignored. A column of -1 is taken as column 0.
    if (!v || row < 0 || row >= grid->rows())
        return;
    const QModelIndex index = grid->index(row, std::max(0, col));
    v->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    v->scrollTo(grid->index(row, 0));
}

QPoint frmOutputSeq::adjustPoint(QTableView* view, const QModelIndex& index) const
{
    // Gives the point in the middle of the cell's right edge, in this window's coordinates, which
    // the editor takes as the place for the adjust panel. visualRect speaks in viewport
    // coordinates, so the mapping starts from the viewport and not from the view.
    const QRect cell = view->visualRect(index);
    return view->viewport()->mapTo(this, QPoint(cell.right() + 1, cell.center().y()));
}

bool frmOutputSeq::tableMouseEvent(QTableView* view, QMouseEvent* event)
{
    OutputSeqEditor* e = mEditor;
    const QModelIndex index = view->indexAt(event->position().toPoint());
    // A press below the last row hits no cell; it is left to the table, and the editor hears
    // nothing of it.
    if (!index.isValid())
        return false;
    const int row = index.row(), col = index.column();
    const int button = event->button() == Qt::RightButton ? OutputSeqEditor::Right
                       : event->button() == Qt::MiddleButton ? OutputSeqEditor::Middle
                                                             : OutputSeqEditor::Left;
    const QPoint at = adjustPoint(view, index);
    if (event->type() == QEvent::MouseButtonPress) {
        if (view == tblProgram) {
            // The result of this method decides whether the table sees the event: true swallows
            // it. Here the editor is told of a header press, but the table is kept from selecting
            // the header.
            e->tblProgram_MouseDown(button, row, col, at.x(), at.y());
            return row == 0;   // a header press selects nothing
        }
        bool cancel = false;
        // The editor can veto the press before the table moves its selection. A vetoed press is
        // swallowed, so the current row stays where it is.
        e->tblSegments_BeforeMouseDown(row, col, cancel);
        if (cancel)
            return true;
        // The unit picture: the last 300 twips of the cell.
        const QRect cell = view->visualRect(index);
        // In a cell whose last pixel is 199, with 300 twips making 20 pixels, the picture zone
        // starts after 180. It matches the strip that refreshCellEditor leaves free beside the
        // text box.
        const bool onPicture = event->position().x() > cell.right() + 1 - tw(300);
        e->tblSegments_MouseDown(button, row, col, onPicture, at.x(), at.y());
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && button == OutputSeqEditor::Right) {
        // The table raises no click for the right button: the release does
        // what the click would have done after it.
        if (view == tblSegments) {
            if (e->tblSegments_MouseUp(button))
                showTableMenu(event->globalPosition().toPoint());
            // Runs after the menu has closed and its command has been carried out, because exec
            // blocks until then. Row and column are still those of the release, taken before the
            // menu opened.
            e->tblSegments_Click(row, col);
        } else {
            e->tblProgram_Click(row, col);
        }
        return true;
    }
    return false;
}

void frmOutputSeq::showGraphMenu(const QPoint& globalPos)
{
    OutputSeqEditor* e = mEditor;
    // The editor may use the right button for something else and refuses the menu with false. This
    // check also applies when the menu is called from the keyboard.
    if (!e->graphMouseRight())
        return;
    e->EndCellEdit();
    // The mode and the cursor mark can change without this menu, so the check marks are taken from
    // the editor each time. exec gives null when the menu is dismissed, and then no command runs.
    for (QAction* a : mGraphMenu->actions())
        if (const SeqMenuItem* item = e->menuItem(a->data().toInt()))
            a->setChecked(item->checked);
    if (QAction* chosen = mGraphMenu->exec(globalPos))
        e->runMenuCommand(chosen->data().toInt());
}

// Returns true for the keys it has used and false for others, which go on to the graph view as
// usual. F10 counts only with Shift; on its own it is left to the window's menu handling.
bool frmOutputSeq::graphKey(QKeyEvent* k)
{
    OutputSeqEditor* e = mEditor;
    const bool shift = k->modifiers() & Qt::ShiftModifier;
    switch (k->key()) {
    case Qt::Key_Menu:
        showGraphMenu(graph->mapToGlobal(graph->rect().center()));
        return true;
    case Qt::Key_F10:
        if (!shift)
            return false;
        showGraphMenu(graph->mapToGlobal(graph->rect().center()));
        return true;
    case Qt::Key_Home:
        e->runMenuCommand(OutputSeqEditor::idDefault);
        return true;
    // On many keyboards plus is the shifted equals key, so both are accepted and zooming in needs
    // no Shift. The argument of graphZoom is true for zooming out.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        e->graphZoom(false);
        return true;
    case Qt::Key_Minus:
        e->graphZoom(true);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Left pans by -0.1 and Right by 0.1. With Shift the time cursor moves a tenth of that,
        // -0.01 or 0.01, so it can be placed more finely than the view.
        const double step = k->key() == Qt::Key_Left ? -0.1 : 0.1;
        if (shift)
            e->graphCursorStep(step / 10);
        else
            e->graphPan(step);
        return true;
    }
    default:
        return false;
    }
}

void frmOutputSeq::showTableMenu(const QPoint& globalPos)
{
    // For this menu the enabled states change with the situation, so they are fetched again at
    // each showing, as the check marks are for the graph's menu.
    for (QAction* a : mTableMenu->actions())
        if (const SeqMenuItem* item = mEditor->menuItem(a->data().toInt()))
            a->setEnabled(item->enabled);
    if (QAction* chosen = mTableMenu->exec(globalPos))
        mEditor->runMenuCommand(chosen->data().toInt());
}

bool frmOutputSeq::cellEditorKey(QKeyEvent* event)
{
    OutputSeqEditor* e = mEditor;
    // Looked up before any handler runs, because ending the edit can change mEditGrid and the
    // table to return the focus to would be lost.
    QTableView* grid = viewOf(e->mEditGrid);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (grid)
            grid->setFocus();
        e->txtCellEdit_LostFocus();
        return true;
    case Qt::Key_Escape:
        // The order is the reverse of Enter's: the edit is given up first, and only then does the
        // focus move. Moving it first would send a loss of focus while the edit is open, and that
        // commits the text.
        e->txtCellEdit_Escape();
        if (grid)
            grid->setFocus();
        return true;
    case Qt::Key_Down:
        // The editor says whether it used the arrow. If not, false lets the line edit handle the
        // key itself.
        return e->txtCellEdit_Arrow(+1);
    case Qt::Key_Up:
        return e->txtCellEdit_Arrow(-1);
    default:
        return false;
    }
}

// One filter for the cell boxes, the graph, the frequency box, captions, frames and both tables.
// The order of the tests matters little, as each looks for a particular object; true stops an
// event, while false lets the watched widget go on with it after the editor has heard of it.
bool frmOutputSeq::eventFilter(QObject* watched, QEvent* event)
{
    OutputSeqEditor* e = mEditor;
    if (watched == txtCellEdit) {
        if (event->type() == QEvent::KeyPress)
            return cellEditorKey(static_cast<QKeyEvent*>(event));
        // This is where a cell entry is committed when the user clicks elsewhere. The event is
        // passed on, since the line edit must also learn that it has lost the focus.
        if (event->type() == QEvent::FocusOut)
            e->txtCellEdit_LostFocus();
        return false;
    }
    if (watched == cboWF) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                e->model.cboWF.listIndex = cboWF->currentIndex();
                e->cboWF_LostFocus();
                return true;
            }
        }
        // Opening the drop-down list takes the focus from the picker with the popup reason.
        // Treating that as leaving the cell would close the picker before an item could be chosen.
        if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            e->model.cboWF.listIndex = cboWF->currentIndex();
            e->cboWF_LostFocus();
        }
        return false;
    }
    if (watched == graph && event->type() == QEvent::KeyPress)
        return graphKey(static_cast<QKeyEvent*>(event));
    if (watched == num[0] && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The panel opens at the middle of the box's right edge. The press is not swallowed, so
        // the box still takes the focus as for any press.
        const QPoint at = num[0]->mapTo(this, QPoint(num[0]->width(), num[0]->height() / 2));
        e->num_MouseDown(0, OutputSeqEditor::Right, at.x(), at.y());
        return false;
    }
    // A press on a label, a frame or the window's background ends an open
    // cell edit or number entry: the nominal table takes the focus.
    if (event->type() == QEvent::MouseButtonPress
        && (qobject_cast<QLabel*>(watched) || watched == fra0 || watched == fra1)) {
        e->EndCellEdit();
        tblProgram->setFocus(Qt::MouseFocusReason);
        return false;
    }
    for (QTableView* v : {tblProgram, tblSegments}) {
        if (watched == v->viewport() && (event->type() == QEvent::MouseButtonPress
                                         || event->type() == QEvent::MouseButtonRelease))
            return tableMouseEvent(v, static_cast<QMouseEvent*>(event));
        // The editor is told of keys in the segment table before the table acts on them. Nothing
        // is swallowed, so arrows and selection keys keep working.
        if (watched == v && event->type() == QEvent::KeyPress && v == tblSegments) {
            auto* k = static_cast<QKeyEvent*>(event);
            e->tblSegments_KeyDown(k->key(), k->modifiers().testFlag(Qt::ControlModifier));
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Makes the two floating boxes agree with the editor's state after each change of it. At most one
// of them is filled and shown; should both be wanted, the text box comes first.
void frmOutputSeq::refreshCellEditor()
{
    OutputSeqEditor* e = mEditor;
    QTableView* view = viewOf(e->mEditGrid);
    const bool text = e->txtCellEdit.visible && view;
    const bool picker = e->cboWFVisible && view == tblSegments;
    // Boxes no longer wanted are hidden before anything new is shown. Hiding a box that has the
    // focus sends it a FocusOut, which reaches the editor's lost-focus handler, so that handler
    // also runs when no edit is open any more.
    if (!text && txtCellEdit->isVisible())
        txtCellEdit->hide();
    if (!picker && cboWF->isVisible())
        cboWF->hide();
    if (!view || (!text && !picker))
        return;
    const QRect cell = view->visualRect(e->mEditGrid->index(e->mEditRow, e->mEditCol));
    if (text) {
        // Over the value; the unit picture of volts and durations stays in view.
        const bool unit = view == tblSegments && e->mEditCol >= OutputSeqModel::colVoltsA;
        // One pixel is left free so the grid lines stay visible. With a unit picture the right
        // side is drawn in by 300 twips, about 20 pixels at 96 dpi, the same strip that
        // tableMouseEvent treats as the picture.
        QRect r = cell.adjusted(1, 1, unit ? -tw(300) : -1, -1);
        // The rectangle is in the table's viewport coordinates, so the box must be a child of that
        // viewport. setParent hides a widget, which is why show comes after it.
        if (txtCellEdit->parentWidget() != view->viewport())
            txtCellEdit->setParent(view->viewport());
        txtCellEdit->setGeometry(r);
        txtCellEdit->setText(e->txtCellEdit.text);
        txtCellEdit->selectAll();
        txtCellEdit->show();
        txtCellEdit->setFocus();
    } else {
        const QSignalBlocker b(cboWF);
        cboWF->clear();
        cboWF->addItems(e->model.cboWF.items);
        cboWF->setCurrentIndex(e->model.cboWF.listIndex);
        // The picker starts at the cell's corner but may be larger than it: in a narrow column it
        // grows to the size it needs for its items.
        cboWF->setGeometry(cell.left(), cell.top(), std::max(cell.width(), cboWF->sizeHint().width()),
                           std::max(cell.height(), cboWF->sizeHint().height()));
        cboWF->show();
        cboWF->setFocus();
    }
}

// ---- the preview graph's mouse --------------------------------------------------------

void frmOutputSeq::wireGraph()
{
    OutputSeqEditor* e = mEditor;
    connect(graph, &SeqGraphView::plotPressed, this,
            [e](Qt::MouseButton b, Qt::KeyboardModifiers mods, double t) {
                // Any button other than the right one is reported as the left. Moves are passed on
                // too, with 0 when the left button is up, so the editor can tell a drag from
                // hovering.
                e->graphPlotPress(b == Qt::RightButton ? OutputSeqEditor::Right : OutputSeqEditor::Left,
                                  mods.testFlag(Qt::ShiftModifier), t);
            });
    connect(graph, &SeqGraphView::plotMoved, this, [e](Qt::MouseButtons buttons, double t) {
        e->graphPlotMove(buttons.testFlag(Qt::LeftButton) ? OutputSeqEditor::Left : 0, t);
    });
    connect(graph, &SeqGraphView::pointerLeft, this, [e] { e->graphPointerLeft(); });
    connect(graph, &SeqGraphView::rightClicked, this, &frmOutputSeq::showGraphMenu);
    // The graph's keys: the menu key or Shift+F10 open its menu; Home is
    // "Default"; + and - zoom in and out around the middle; the arrows move
    // the view, with Shift the time cursor.
    graph->setFocusPolicy(Qt::StrongFocus);
    graph->installEventFilter(this);
    // The tick looks where the pointer is; inside the graph it shows the
    // mode's picture, elsewhere the default.
    e->pointerProbe = [this] {
        OutputSeqEditor::PointerState state;
        // The attribute is tested as well because cursor() also returns a shape inherited from a
        // parent, and a parent's wait cursor would wrongly count as this window being busy.
        state.busy = testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::WaitCursor;
        state.insideGraph = isVisible() && graph->isVisible() && graph->rect().contains(graph->mapFromGlobal(QCursor::pos()));
        // Asks for the keys as they are now. The state kept from the last event could be out of
        // date, since Shift can be pressed while another window has the focus.
        state.shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        return state;
    };
    connect(e, &OutputSeqEditor::pointerChanged, this, [this, e] {
        if (e->mPointerCustom)
            graph->setCursor(SeqPointer(e->mPointerPicture));
        else
            graph->unsetCursor();
    });
}

// ---- toolbar, execute, trigger, output and the run displays ----------------------------

namespace {

QString colourSheet(unsigned colour)
{
    if (colour & 0x80000000u)
        return QString();   // a system colour: the style's own
    // The lowest byte is red, then green, then blue. 0x0000C0FF gives rgb(255,192,0). The rule
    // applies to the checked state only, so a raised key keeps the style's look.
    return QStringLiteral("QPushButton:checked { background: rgb(%1,%2,%3); }")
        .arg(colour & 0xFF)
        .arg((colour >> 8) & 0xFF)
        .arg((colour >> 16) & 0xFF);
}

} // namespace

void frmOutputSeq::wireRun()
{
    OutputSeqEditor* e = mEditor;
    for (QAction* a : toolBar->actions()) {
        const QString key = a->objectName();
        connect(a, &QAction::triggered, this, [this, e, key] {
            // An exception must not leave a function called by Qt's event loop, so errors of the
            // commands are caught here and shown in a message box.
            try {
                e->toolBar_ButtonClick(key);
            } catch (const std::exception& ex) {
                MsgBox(QString::fromUtf8(ex.what()), vbCritical, windowTitle());
            }
        });
    }
    // clicked comes from the user only, whereas toggled would also follow setChecked. The keys can
    // thus be set from the editor's state without starting or stopping a run.
    connect(cmdExecute, &QPushButton::clicked, this, [e](bool on) { e->setCmdExecute(on); });
    connect(cmdTrigger, &QPushButton::clicked, this, [e](bool on) { e->setCmdTrigger(on); });
    QAction* output = tlbMain->actions().value(0);
    if (output)
        connect(output, &QAction::triggered, this, [e](bool on) { e->tlbMain_ButtonClick(on); });
    connect(e, &OutputSeqEditor::runStateChanged, this, &frmOutputSeq::refreshRun);
    connect(e, &OutputSeqEditor::raiseRequested, this, [this] {
        QWidget* frame = WindowRegistry::frameOf(this);
        frame->show();
        frame->raise();
        frame->activateWindow();
    });
    refreshRun();
}

// Shows the run state as the editor knows it. A key flips by itself when clicked; this puts it
// back if the editor did not follow, so the keys tell what is really running and not what was
// pressed last.
void frmOutputSeq::refreshRun()
{
    OutputSeqEditor* e = mEditor;
    {
        const QSignalBlocker a(cmdExecute), b(cmdTrigger);
        cmdExecute->setChecked(e->cmdExecute.value);
        cmdExecute->setStyleSheet(colourSheet(e->cmdExecute.onColor));
        cmdTrigger->setChecked(e->cmdTrigger.value);
        cmdTrigger->setStyleSheet(colourSheet(e->cmdTrigger.onColor));
    }
    if (QAction* output = tlbMain->actions().value(0)) {
        const QSignalBlocker b(output);
        output->setChecked(e->tlbOutputPressed);
        // The name of the picture shown is remembered as a property of the action, so the icon is
        // made again only when it changes and not at each update during a run. At the first call
        // the property is empty and the icon is set.
        if (output->property("picture").toString() != e->tlbOutputPicture) {
            output->setProperty("picture", e->tlbOutputPicture);
            output->setIcon(StudioToolbarPicture(e->tlbOutputPicture));
        }
    }
    // Looks the label up by the name given in buildControls and does nothing if there is none.
    // Colour 0 is shown as black, any other value as grey.
    auto label = [this](const char* name, const OutputSeqEditor::TimeLabel& t, const char* back) {
        if (auto* l = findChild<QLabel*>(QString::fromLatin1(name))) {
            l->setText(t.caption);
            l->setStyleSheet(QStringLiteral("background:%1; color:%2; padding:1px 3px;")
                                 .arg(QString::fromLatin1(back),
                                      t.color == 0 ? QStringLiteral("#000000") : QStringLiteral("#808080")));
        }
    };
    label("lbl12", e->lblExecTime, "#00c000");
    label("lbl14", e->lblTransTime, "#ffff00");
    if (auto* p = findChild<QProgressBar*>(QStringLiteral("prgEventTime")))
        p->setValue(e->prgEventTime);
    if (auto* p = findChild<QProgressBar*>(QStringLiteral("prgEvents")))
        p->setValue(e->prgEvents);
}

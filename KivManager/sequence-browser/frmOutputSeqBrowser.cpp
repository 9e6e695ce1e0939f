#include "frmOutputSeqBrowser.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "DialogService.h"
#include "ExchangeWait.h"
#include "GridKeys.h"
#include "Identity.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "ListFit.h"
#include "PathHelpers.h"
#include "ProgramRecords.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "SeqHelperWindows.h"
#include "SessionLink.h"
#include "StudioStandIns.h"
#include "StudioStatus.h"
#include "StudioToolbarPictures.h"
#include "Twips.h"
#include "WaveformPlacement.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"
#include "frmWaves.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QPainterPath>
#include <QIcon>

#include "HeldFits.h"
#include "ProgressValue.h"

namespace {

int tw(int twips)
{
    return Twips::toPixels(twips);
}

// What a table's own item painting needs for a column: the widest of its
// rows, as the table measures it (QTableView::sizeHintForColumn), with each
// text in each font measured once: the rows of a CRC column show a few
// numbers, most of them the same. A row whose item has a picture, a mark or
// a size of its own is measured by itself.
int columnNeed(QTableView* view, int column)
{
    QAbstractItemModel* m = view->model();
    const int precision = view->horizontalHeader()->resizeContentsPrecision();
    if (!m || (precision > 0 && m->rowCount() > precision))
        return static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
    view->ensurePolished();
    QList<std::pair<QString, QFont>> measured;
    int need = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (view->isRowHidden(r))
            continue;
        const QModelIndex i = m->index(r, column);
        if (i.data(Qt::DecorationRole).isNull() && i.data(Qt::CheckStateRole).isNull()
            && i.data(Qt::SizeHintRole).isNull()) {
            std::pair<QString, QFont> shown(i.data().toString(), i.data(Qt::FontRole).value<QFont>());
            if (measured.contains(shown))
                continue;
            measured.append(std::move(shown));
        }
        need = std::max(need, view->sizeHintForIndex(i).width());
    }
    return view->showGrid() ? need + 1 : need;
}

// A CRC column widens to the numbers it shows, measured by the view's own
// item painting (fonts, margins, grid line), whenever its rows change.
template <class View>
void keepCrcWhole(View* view, int column)
{
    // Asked for while a connect fills the rows, the fit runs once at its end.
    auto fit = [view, column] {
        // Not while the view is being destroyed (its model is cleared then).
        QObject* object = static_cast<QObject*>(view);
        if (!qobject_cast<QAbstractItemView*>(object))
            return;
        HeldFits::fit(object, [object = QPointer<QObject>(object), view, column] {
            auto* v = qobject_cast<QAbstractItemView*>(object.data());
            if (!v)
                return;
            int need = 0;
            if constexpr (std::is_same_v<View, QTableView>)
                need = columnNeed(view, column);
            else
                need = v->sizeHintForColumn(column);
            if (need > view->columnWidth(column))
                view->setColumnWidth(column, need);
        });
    };
    QAbstractItemModel* m = view->model();
    QObject::connect(m, &QAbstractItemModel::dataChanged, view, fit);
    QObject::connect(m, &QAbstractItemModel::rowsInserted, view, fit);
    QObject::connect(m, &QAbstractItemModel::modelReset, view, fit);
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, fit);
}

// A small picture for the grid's coupling and segment columns.
QPixmap gridPicture(const QString& key)
{
    if (key == QLatin1String("XFMR"))
        return KeyedStatusBar::indicatorImage(QColor(230, 200, 120), QStringLiteral("X"));
    if (key == QLatin1String("TIME"))
        return KeyedStatusBar::indicatorImage(QColor(170, 210, 240), QStringLiteral("T"));
    if (key == QLatin1String("CYCLE"))
        return KeyedStatusBar::indicatorImage(QColor(190, 230, 170), QStringLiteral("C"));
    return {};
}

// The busy pointer for the length of a scope.
struct BusyPointer {
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

const int kPathRole = Qt::UserRole;
// The key of the picture an item of the file panel shows ("" for none).
const int kIconRole = Qt::UserRole + 1;

// The small pictures of the file panel: a folder, the test steps' folder,
// a sequence file, and the files of steady-state and transient test steps.
QIcon panelIcon(const QString& key)
{
    static QHash<QString, QIcon> made;
    if (const auto it = made.constFind(key); it != made.constEnd())
        return *it;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool folder = key == QLatin1String("FOLDER") || key == QLatin1String("TEST_FOLDER");
    if (folder) {
        p.setPen(QColor(150, 110, 30));
        p.setBrush(QColor(240, 200, 100));
        p.drawRect(1, 3, 6, 2);
        p.drawRect(1, 5, 14, 9);
    } else {
        // A page with a wave on it.
        p.setPen(QColor(90, 90, 90));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 15), QPoint(3, 15)}));
        QPainterPath wave;
        wave.moveTo(4, 8);
        wave.cubicTo(6, 3, 7, 3, 8, 8);
        wave.cubicTo(9, 13, 10, 13, 12, 8);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 90, 200), 1.2));
        p.drawPath(wave);
    }
    // The test steps' marks: a letter on a coloured square.
    const QHash<QString, QPair<QColor, QChar>> marks = {
        {QStringLiteral("TEST_FOLDER"), {QColor(0, 120, 60), u'T'}},
        {QStringLiteral("STEP_SS"), {QColor(0, 130, 0), u'S'}},
        {QStringLiteral("STEP_TRANS"), {QColor(200, 90, 0), u'T'}},
    };
    if (const auto m = marks.constFind(key); m != marks.constEnd()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m->first);
        p.drawRoundedRect(QRectF(7, 7, 9, 9), 2, 2);
        QFont f;
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(7, 7, 9, 9), Qt::AlignCenter, QString(m->second));
    }
    p.end();
    return *made.insert(key, QIcon(pm));
}

void setPanelIcon(QTreeWidgetItem* item, const QString& key)
{
    item->setIcon(0, key.isEmpty() ? QIcon() : panelIcon(key));
    item->setData(0, kIconRole, key);
}

} // namespace

// ---- the grid's table model ---------------------------------------------------------------

ProgramsGridModel::ProgramsGridModel(const ProgramsGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), mGrid(grid)
{
}

int ProgramsGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mGrid.order().size());
}

int ProgramsGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

int ProgramsGridModel::programAt(int row) const
{
    return row >= 0 && row < int(mGrid.order().size()) ? mGrid.order()[size_t(row)] : 0;
}

QVariant ProgramsGridModel::data(const QModelIndex& index, int role) const
{
    const int prog = programAt(index.row());
    if (!index.isValid() || prog <= 0)
        return {};
    const ProgramRow& r = mGrid.row(prog);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colNumber: return QString::number(prog);
        case colVolts: return r.volts;
        case colFreq: return r.freq;
        case colSegs: return r.segs;
        case colFileName: return r.fileName;
        case colCrc: return r.crc;
        case colComments: return r.comments;
        case colSortIndex: return r.sortIndex;
        default: return {};
        }
    case Qt::ToolTipRole:
        // Long file names and comments show whole.
        if (index.column() == colFileName)
            return r.fileName;
        if (index.column() == colComments)
            return r.comments;
        return {};
    case Qt::UserRole:
        if (index.column() == colNumber)
            return r.fileExists;
        if (index.column() == colFileName)
            return r.path;
        return {};
    case Qt::DecorationRole:
        if (index.column() == colVolts && !r.voltsPicture.isEmpty())
            return gridPicture(r.voltsPicture);
        if (index.column() == colSegs && !r.segsPicture.isEmpty())
            return gridPicture(r.segsPicture);
        return {};
    case Qt::CheckStateRole:
        if (index.column() == colNumber && r.mark != 0)
            return r.mark == 2 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        return r.gray ? QColor(128, 128, 128) : QColor(Qt::black);
    case Qt::FontRole: {
        QFont f;
        f.setItalic(r.italic);
        return f;
    }
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case colVolts:
        case colFreq: return int(Qt::AlignRight | Qt::AlignVCenter);
        case colSegs:
        case colCrc: return int(Qt::AlignCenter);
        case colFileName:
        case colComments: return int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
        }
    default:
        return {};
    }
}

QVariant ProgramsGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    static const char* const names[Columns] = {"#", "Volts", "Freq", "Segs", "File Name", "CRC", "Comments", "Sort Index"};
    if (role == Qt::DisplayRole && section >= 0 && section < Columns)
        return QString::fromLatin1(names[section]);
    if (role == Qt::DecorationRole && section == sortColumn)
        return KeyedStatusBar::indicatorImage(QColor(220, 220, 220), sortOrder == 2 ? QStringLiteral("v")
                                                                                       : QStringLiteral("^"), 12);
    if (role == Qt::TextAlignmentRole)
        return section <= colSegs || section == colCrc ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ProgramsGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int prog = programAt(index.row());
    if (index.isValid() && index.column() == colNumber && prog > 0 && mGrid.row(prog).mark != 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ProgramsGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int prog = programAt(index.row());
    if (role != Qt::CheckStateRole || index.column() != colNumber || prog <= 0 || mGrid.row(prog).mark == 0)
        return false;
    const bool on = value.value<Qt::CheckState>() == Qt::Checked;
    if (on != (mGrid.row(prog).mark == 2) && markClicked)
        markClicked(prog);
    return true;
}

void ProgramsGridModel::changed()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1));
    // The header shows the sort mark alone of what changes: it is told
    // (measured and drawn again) only when the mark moved or turned.
    if (sortColumn != mShownSortColumn || sortOrder != mShownSortOrder) {
        mShownSortColumn = sortColumn;
        mShownSortOrder = sortOrder;
        emit headerDataChanged(Qt::Horizontal, 0, Columns - 1);
    }
}

void ProgramsGridModel::rowChanged(int prog)
{
    const int row = mGrid.positionOf(prog);
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, Columns - 1));
}

// ---- the window ---------------------------------------------------------------------------

OutputSeqBrowserView::OutputSeqBrowserView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOutputSeqBrowser"));
    // The main window's Window list and toolbar know it by its facade's kind.
    setProperty(kWindowKindProperty, QStringLiteral("frmOutputSeqBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);

    // Title, then Execute, Trigger and OUTPUT at the top right.
    auto* top = new QHBoxLayout;
    lblTitle = new QLabel(QStringLiteral("Stored KIV Programs:"), this);
    top->addWidget(lblTitle, 1);
    cmdExecute = new QPushButton(QStringLiteral("Execute"), this);
    cmdExecute->setObjectName(QStringLiteral("cmdExecute"));
    cmdExecute->setCheckable(true);
    cmdExecute->setMinimumSize(tw(840), tw(420));
    // Execute and Transient take clicks while the controller is busy and
    // run them once it is free, in the order they came.
    cmdExecute->setProperty(ExchangeWait::kTakesClicksWhileWaiting, true);
    cmdExecute->installEventFilter(this);
    cmdTrigger = new QPushButton(QStringLiteral("Transient"), this);
    cmdTrigger->setObjectName(QStringLiteral("cmdTrigger"));
    cmdTrigger->setCheckable(true);
    cmdTrigger->setMinimumSize(tw(825), tw(420));
    cmdTrigger->setProperty(ExchangeWait::kTakesClicksWhileWaiting, true);
    cmdTrigger->installEventFilter(this);
    tlbMain = new QToolBar(this);
    tlbMain->setObjectName(QStringLiteral("tlbMain"));
    actOutput = tlbMain->addAction(StudioToolbarPicture(QStringLiteral("OUTPUT_OFF")), QStringLiteral("Output"));
    actOutput->setObjectName(QStringLiteral("OUTPUT"));
    actOutput->setCheckable(true);
    actOutput->setToolTip(QStringLiteral("Output On/Off"));
    // No menu repeats it: Tab reaches it.
    if (QWidget* button = tlbMain->widgetForAction(actOutput))
        button->setFocusPolicy(Qt::TabFocus);
    top->addWidget(cmdExecute);
    top->addWidget(cmdTrigger);
    top->addWidget(tlbMain);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splitGrid"));
    split->setChildrenCollapsible(false);
    gridPrograms = new QTableView(split);
    gridPrograms->setObjectName(QStringLiteral("gridPrograms"));
    gridPrograms->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPrograms->setSelectionMode(QAbstractItemView::SingleSelection);
    gridPrograms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Arrows move, Tab leaves the grid; the grid's own command keys
    // (filtered below, after the shared keys) come first.
    GridKeys::install(gridPrograms);
    gridPrograms->setTabKeyNavigation(false);
    gridPrograms->verticalHeader()->hide();
    gridPrograms->verticalHeader()->setDefaultSectionSize(gridPrograms->fontMetrics().height() + 6);
    gridPrograms->horizontalHeader()->setStretchLastSection(true);
    gridPrograms->setContextMenuPolicy(Qt::DefaultContextMenu);
    gridPrograms->installEventFilter(this);
    // The grid judges its presses before it acts on them; while the
    // controller is asked, a double click on the row being read is kept for
    // when it is read.
    gridPrograms->viewport()->installEventFilter(this);
    gridPrograms->viewport()->setProperty(ExchangeWait::kTakesClicksWhileWaiting, true);
    gridPrograms->setMinimumHeight(tw(1400));
    gridPrograms->horizontalHeader()->setSectionsClickable(true);
    connect(gridPrograms->horizontalHeader(), &QHeaderView::sectionPressed, this,
            [this](int c) { emit headerPressed(c); });
    split->addWidget(gridPrograms);

    auto* files = new QSplitter(Qt::Horizontal, split);
    files->setObjectName(QStringLiteral("splitFiles"));
    files->setChildrenCollapsible(false);
    fldrView = new QTreeWidget(files);
    fldrView->setObjectName(QStringLiteral("fldrView"));
    fldrView->setHeaderLabel(QStringLiteral("Folders"));
    fldrView->setMinimumWidth(tw(1500));
    auto* listBox = new QWidget(files);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listHeader = new QLabel(QStringLiteral("Local Output Sequence Files:"), listBox);
    listHeader->setObjectName(QStringLiteral("listHeader"));
    listLayout->addWidget(listHeader);
    FileView = new QTreeWidget(listBox);
    FileView->setObjectName(QStringLiteral("FileView"));
    FileView->setRootIsDecorated(false);
    FileView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("CRC"), QStringLiteral("Comments")});
    FileView->setColumnWidth(0, tw(2625));
    FileView->setColumnWidth(1, tw(705));
    keepCrcWhole(FileView, 1);
    FileView->setMinimumWidth(tw(3000));
    // F2 renames the chosen file; its commands are keys and a popup.
    FileView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    FileView->setContextMenuPolicy(Qt::DefaultContextMenu);
    fldrView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    fldrView->setContextMenuPolicy(Qt::DefaultContextMenu);
    for (QAbstractItemView* w : {static_cast<QAbstractItemView*>(FileView), static_cast<QAbstractItemView*>(fldrView),
                                 static_cast<QAbstractItemView*>(gridPrograms)}) {
        w->installEventFilter(this);
        w->viewport()->installEventFilter(this);
        w->viewport()->setAcceptDrops(true);
    }
    listLayout->addWidget(FileView, 1);
    files->addWidget(fldrView);
    files->addWidget(listBox);
    files->setStretchFactor(0, 285);
    files->setStretchFactor(1, 715);
    split->addWidget(files);
    split->setStretchFactor(0, 434);
    split->setStretchFactor(1, 566);
    layout->addWidget(split, 1);
    lblTitle->setBuddy(gridPrograms);

    // The open and save panel.
    auto* panel = new QHBoxLayout;
    fraFileName = new QWidget(this);
    fraFileName->setObjectName(QStringLiteral("fraFileName"));
    auto* names = new QGridLayout(fraFileName);
    names->setContentsMargins(0, 0, 0, 0);
    auto* lblFileName = new QLabel(QStringLiteral("File &Name:"), fraFileName);
    txtFileName = new QLineEdit(fraFileName);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    lblFileName->setBuddy(txtFileName);
    auto* lblFileType = new QLabel(QStringLiteral("File &Type:"), fraFileName);
    cboFileType = new QComboBox(fraFileName);
    cboFileType->setObjectName(QStringLiteral("cboFileType"));
    lblFileType->setBuddy(cboFileType);
    names->addWidget(lblFileName, 0, 0);
    names->addWidget(txtFileName, 0, 1);
    names->addWidget(lblFileType, 1, 0);
    names->addWidget(cboFileType, 1, 1);
    names->setColumnStretch(1, 1);
    // The name box takes a name only while a sequence is saved; the file
    // type filters the list in both modes.
    txtFileName->setEnabled(false);
    panel->addWidget(fraFileName, 1);
    panel->addStretch(0);
    cmdOpenSave = new QPushButton(QStringLiteral("Open"), this);
    cmdOpenSave->setObjectName(QStringLiteral("cmdOpenSave"));
    cmdOpenSave->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    panel->addWidget(cmdOpenSave, 0, Qt::AlignBottom);
    panel->addWidget(cmdCancel, 0, Qt::AlignBottom);
    layout->addLayout(panel);
    buildStatusBar();
    layout->addWidget(staStatus);

    // The programs menu: in the main window's bar and as the grid's popup.
    mnuPrograms = new QMenu(QStringLiteral("&Programs"), this);
    mnuPrograms->setObjectName(QStringLiteral("mnuPrograms"));
    const struct {
        int id;
        const char* text;
        QKeySequence key;
    } items[] = {
        {24576, "&New", QKeySequence(Qt::CTRL | Qt::Key_N)},   {24577, nullptr, {}},
        {24578, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},   {24579, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {24580, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)}, {24581, "&Delete", QKeySequence(Qt::Key_Delete)},
        {24582, nullptr, {}},                                   {24586, "&Refresh", QKeySequence(Qt::Key_F5)},
    };
    for (const auto& it : items) {
        if (!it.text) {
            mnuPrograms->addSeparator();
            continue;
        }
        // The key shows beside the caption; the grid's key handling acts
        // on it (Ctrl+N is only a caption: Insert creates).
        QAction* a = mnuPrograms->addAction(QString::fromLatin1(it.text) + QLatin1Char('\t')
                                            + it.key.toString(QKeySequence::NativeText));
        a->setData(it.id);
        if (it.id == 24586)
            mnuRefresh = a;
    }

    mnuFile = new QMenu(QStringLiteral("&File"), this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFolder = new QMenu(QStringLiteral("F&older"), this);
    mnuFolder->setObjectName(QStringLiteral("mnuFolder"));
    const struct {
        QMenu* menu;
        const char* name;
        const char* text;
        QKeySequence key;
    } fileItems[] = {
        {mnuFile, "copy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {mnuFile, "paste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {mnuFile, "delete", "&Delete", QKeySequence(Qt::Key_Delete)},
        {mnuFile, "rename", "Rena&me", QKeySequence(Qt::Key_F2)},
        {mnuFolder, "paste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {mnuFolder, "rename", "Rena&me", QKeySequence(Qt::Key_F2)},
        {mnuFolder, "newfolder", "&New Folder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
    };
    for (const auto& it : fileItems) {
        if (it.menu == mnuFolder && QLatin1String(it.name) == QLatin1String("newfolder"))
            it.menu->addSeparator();
        QAction* a = it.menu->addAction(QString::fromLatin1(it.text) + QLatin1Char('\t')
                                        + it.key.toString(QKeySequence::NativeText));
        a->setObjectName(QString::fromLatin1(it.name));
        a->setData(QVariant::fromValue(it.key));
    }

    resize(tw(9840), tw(7710));
    setMinimumSize(tw(7200), tw(5200));
    // One of the program's open windows (the Window lists name it while it shows).
    WindowRegistry::add(this);
}

OutputSeqBrowserView::~OutputSeqBrowserView()
{
    // A name still being edited is dropped, not committed into a window
    // that is going away.
    FileView->blockSignals(true);
    fldrView->blockSignals(true);
    WindowRegistry::remove(this);
}

void OutputSeqBrowserView::buildStatusBar()
{
    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    for (const StudioStatus::PanelDef& d : StudioStatus::statusPanels()) {
        StatusPanel* p = staStatus->addPanel(QString::fromLatin1(d.key), QString::fromLatin1(d.toolTip),
                                             QString::fromLatin1(d.text), d.widthTwips ? tw(d.widthTwips) : 0);
        if (d.widthTwips == 0)
            p->setMinimumWidth(tw(1200));
    }
    if (StatusPanel* p = staStatus->panel(QStringLiteral("PROG")))
        p->setPanelText(QStringLiteral("Manual Mode"));
    for (const char* key : {"PROGRESS", "STATUS"})
        if (StatusPanel* p = staStatus->panel(QString::fromLatin1(key)))
            p->setPanelVisible(false);
    // The progress bar lies over the PROGRESS panel.
    prgStatus = staStatus->addProgressBar(QStringLiteral("PROGRESS"));
    staStatus->setMinimumHeight(tw(330));
}

QAction* OutputSeqBrowserView::menuItem(int id) const
{
    for (QAction* a : mnuPrograms->actions())
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

QAction* OutputSeqBrowserView::fileItem(QMenu* menu, const QString& name) const
{
    for (QAction* a : menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QList<QMenu*> OutputSeqBrowserView::barMenus() const
{
    return {mnuPrograms};
}

void OutputSeqBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit shown();
}

// The least size is the one the window was drawn with, or what its layout
// needs where that is more (the file types listed once connected). An MDI
// frame goes by the least size set here, not by the layout's.
bool OutputSeqBrowserView::event(QEvent* event)
{
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && layout()) {
        const QSize least = QSize(tw(7200), tw(5200)).expandedTo(layout()->totalMinimumSize());
        if (least != minimumSize())
            setMinimumSize(least);
    }
    return done;
}

bool OutputSeqBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    // Nothing is judged until the window is built.
    if (!gridPrograms || !FileView || !fldrView || !cmdTrigger)
        return false;
    const QEvent::Type type = event->type();
    // Files dragged out of the file list or a program row, and dropped onto
    // the file list, a folder or a program row.
    for (QAbstractItemView* w : {static_cast<QAbstractItemView*>(FileView), static_cast<QAbstractItemView*>(fldrView),
                                 static_cast<QAbstractItemView*>(gridPrograms)}) {
        if (watched != w->viewport())
            continue;
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            auto* d = static_cast<QDropEvent*>(event);
            if (d->mimeData()->hasUrls() && filesDropped && w->isEnabled()) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        if (type == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(event);
            QString target;
            int prog = 0;
            if (w == FileView) {
                target = fldrView->currentItem() ? fldrView->currentItem()->data(0, kPathRole).toString() : QString();
            } else if (w == fldrView) {
                const QModelIndex at = fldrView->indexAt(d->position().toPoint());
                if (!at.isValid()) {
                    d->ignore();
                    return true;
                }
                target = at.data(kPathRole).toString();
            } else {
                const QModelIndex at = gridPrograms->indexAt(d->position().toPoint());
                prog = at.isValid() ? gridModel->programAt(at.row()) : 0;
                if (prog <= 0) {
                    d->ignore();
                    return true;
                }
            }
            if (filesDropped && filesDropped(d->mimeData()->urls(), target, prog)) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        // A click in a list makes it the list Open acts on, as its focus does.
        if (w != fldrView && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick))
            emit listFocused(w == FileView ? static_cast<QWidget*>(FileView) : gridPrograms);
        if (w != fldrView && type == QEvent::MouseButtonPress
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            mDragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
            mDragFrom = w;
        } else if (w != fldrView && type == QEvent::MouseMove && mDragFrom == w
                   && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
                   && (static_cast<QMouseEvent*>(event)->position().toPoint() - mDragStart).manhattanLength()
                          >= QApplication::startDragDistance()) {
            mDragFrom = nullptr;
            const QList<QUrl> files = dragFiles ? dragFiles(w) : QList<QUrl>();
            if (!files.isEmpty()) {
                auto* drag = new QDrag(w);
                auto* data = new QMimeData;
                data->setUrls(files);
                drag->setMimeData(data);
                drag->exec(Qt::CopyAction);
                return true;
            }
        }
        break;
    }
    if (watched == FileView || watched == fldrView) {
        if (type == QEvent::FocusIn && watched == FileView)
            emit listFocused(FileView);
        if (type == QEvent::ContextMenu) {
            (watched == FileView ? mnuFile : mnuFolder)->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            const bool ctrl = k->modifiers() & Qt::ControlModifier;
            const bool ours = k->key() == Qt::Key_Delete || k->key() == Qt::Key_F2
                              || (ctrl && (k->key() == Qt::Key_C || k->key() == Qt::Key_V))
                              || (ctrl && (k->modifiers() & Qt::ShiftModifier) && k->key() == Qt::Key_N);
            // (An open name editor has the focus and keeps its own keys.)
            if (!ours)
                return false;
            if (type == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            bool handled = false;
            emit fileKey(static_cast<QWidget*>(watched), k->key(), k->modifiers(), &handled);
            return handled;
        }
        return false;
    }
    if (watched == gridPrograms && type == QEvent::FocusIn)
        emit listFocused(gridPrograms);
    if (watched == gridPrograms->viewport()) {
        const QEvent::Type t = event->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) && gridPress
            && gridPress(t == QEvent::MouseButtonDblClick, static_cast<QMouseEvent*>(event)->position().toPoint()))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    if (watched == cmdExecute || watched == cmdTrigger) {
        const QEvent::Type t = event->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick)
            && keyClick && keyClick(static_cast<QPushButton*>(watched), event))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    if (watched != gridPrograms)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        static const int keys[] = {Qt::Key_Home, Qt::Key_F5, Qt::Key_Insert, Qt::Key_V,     Qt::Key_C,
                                   Qt::Key_X,    Qt::Key_Delete, Qt::Key_Space};
        if (std::find(std::begin(keys), std::end(keys), k->key()) == std::end(keys))
            return false;
        // The grid's own keys come before the main window's shortcuts.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        bool handled = false;
        emit gridKey(k->key(), k->modifiers(), &handled);
        return handled || k->key() == Qt::Key_Home;
    }
    return false;
}

// ---- the browser ---------------------------------------------------------------------------

QString frmOutputSeqBrowser::sequenceRoot()
{
    return AppInfo::programPath(QStringLiteral("Output Sequences"));
}

QString frmOutputSeqBrowser::testStepsFolder()
{
    return AppInfo::programPath(QStringLiteral("Output Sequences"), QStringLiteral("Test Steps"));
}

frmOutputSeqBrowser::frmOutputSeqBrowser(frmKivStudio* studio) : mStudio(studio), mOwner(studio)
{
    mView = new OutputSeqBrowserView;
    // Brought forward, it starts in its file list: Return opens the file chosen there.
    WindowRegistry::setStartControl(mView, mView->FileView);
    mView->gridModel = new ProgramsGridModel(mGrid, mView);
    mView->gridPrograms->setModel(mView->gridModel);
    mView->gridModel->markClicked = [this](int prog) { toggleMark(prog); };
    // No row is chosen until the user chooses one: the grid taking the focus
    // puts no cursor on its first row (which would read that program).
    mView->gridPrograms->setCurrentIndex(QModelIndex());
    const int widths[] = {600, 1800, 700, 715, 1600, 700};
    for (int c = 0; c < 6; ++c)
        mView->gridPrograms->setColumnWidth(c, tw(widths[c]));
    keepCrcWhole(mView->gridPrograms, ProgramsGridModel::colCrc);
    mView->gridPrograms->setColumnHidden(ProgramsGridModel::colSortIndex, true);
    mGrid.setTempFolder(AppInfo::programPath(QStringLiteral("Temp")));
    mFileList.setTestStepsFolder(testStepsFolder());
    mFileList.setModCrc([this](qint16 crc, const Recordset& row) {
        if (!mSeq)
            return crc;
        OutputSeqStore::Crc c = crc;
        return qint16(mSeq->store().CalcModCRC(c, row));
    });

    // InitBrowser.
    const QString resource = studio ? studio->engine().session().rsrcName : QString();
    mView->setWindowTitle(QStringLiteral("Output Sequence Browser - ") + ResourceDisplayName(resource));
    OutputSeqBrowserView* v = mView;
    // A chosen item acts as its key.
    QObject::connect(v->mnuPrograms, &QMenu::triggered, v, [this](QAction* a) {
        switch (a->data().toInt()) {
        case 24576: gridKey(Qt::Key_Insert, Qt::NoModifier); break;
        case 24578: gridKey(Qt::Key_X, Qt::ControlModifier); break;
        case 24579: gridKey(Qt::Key_C, Qt::ControlModifier); break;
        case 24580: gridKey(Qt::Key_V, Qt::ControlModifier); break;
        case 24581: gridKey(Qt::Key_Delete, Qt::NoModifier); break;
        case 24586: gridKey(Qt::Key_F5, Qt::NoModifier); break;
        default: break;
        }
    });
    QObject::connect(v->mnuPrograms, &QMenu::aboutToShow, v, [this] { UpdateProgramsMenu(); });
    QObject::connect(v, &OutputSeqBrowserView::gridKey, v,
                     [this](int key, Qt::KeyboardModifiers m, bool* handled) { *handled = gridKey(key, m); });
    QObject::connect(v, &OutputSeqBrowserView::headerPressed, v, [this](int c) {
        if (!IsSaveMode())
            SortProgramsByColumn(c);
    });
    QObject::connect(v->gridPrograms->selectionModel(), &QItemSelectionModel::currentRowChanged, v,
                     [this] { selectionChanged(); });
    // A press is judged before the grid moves its selection. While the
    // controller is asked, or while the selected row's program is still
    // read (the read lets queued input through), a press is not taken: a
    // double click on the row being read opens it once read, another press
    // beeps (the second press of that double click stays silent). Otherwise
    // a press on the row already selected loads it again when released.
    v->gridPress = [this](bool doubleClick, QPoint at) {
        frmViewEdit* engine = mStudio ? mStudio->mFrmKiv.data() : nullptr;
        const bool waiting = engine && engine->exchangeWait() && engine->exchangeWait()->waiting();
        const bool sameRow = mView && mView->gridPrograms->indexAt(at).row() == mView->gridPrograms->currentIndex().row();
        if (!waiting && !mSelectionBusy) {
            if (!doubleClick)
                mReselect = sameRow && mView->gridPrograms->indexAt(at).isValid();
            return false;
        }
        if (doubleClick && mSelectionBusy)
            mOpenWhenRead = true;
        else if (waiting || !sameRow)
            QApplication::beep();
        return true;
    };
    QObject::connect(v->gridPrograms, &QTableView::clicked, v, [this](const QModelIndex& index) {
        if (mReselect && index.isValid() && !IsSaveMode())
            ReselectProgramRow();
        mReselect = false;
    });
    // A double click (or Enter) opens the program in the editor.
    QObject::connect(v->gridPrograms, &QTableView::activated, v, [this](const QModelIndex& index) {
        if (!IsSaveMode() && index.isValid())
            EditSelectedProgram();
    });
    // A click on Execute or Transient while the controller is busy waits
    // for it (and for the clicks before it); the key shows pressed meanwhile.
    v->keyClick = [this](QPushButton* key, QEvent* event) {
        if (!executeBusy() && mQueuedClicks.empty())
            return false;
        if (event->type() == QEvent::MouseButtonRelease && key->isDown()) {
            key->setDown(false);
            if (key->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                queueClick(key);
        } else if (event->type() == QEvent::MouseButtonPress && key->isEnabled()) {
            key->setDown(true);
        }
        return true;
    };
    for (QPushButton* key : {v->cmdExecute, v->cmdTrigger})
        QObject::connect(key, &QPushButton::toggled, v, [this, key](bool on) {
            if (mBypassEvent)
                return;
            if (executeBusy()) {
                // A key (Space) while an earlier click still acts: queued too.
                const QScopedValueRollback<bool> bypass(mBypassEvent, true);
                key->setChecked(!on);
                queueClick(key);
                return;
            }
            ExecuteSelectedProgram(key);
        });
    tmrClickQueue = new QTimer(v);
    tmrClickQueue->setInterval(20);
    QObject::connect(tmrClickQueue, &QTimer::timeout, v, [this] { runQueuedClick(); });
    tmrUpdateState = new QTimer(v);
    tmrUpdateState->setObjectName(QStringLiteral("tmrUpdateState"));
    tmrUpdateState->setInterval(500);
    tmrUpdateState->setSingleShot(true);
    QObject::connect(tmrUpdateState, &QTimer::timeout, v, [this] { tmrUpdateState_Timer(); });
    QObject::connect(v->actOutput, &QAction::triggered, v, [this](bool on) {
        if (mStudio)
            mStudio->mErrSource.clear();
        if (mStudio)
            mStudio->engine().SetOutput(on);
    });
    QObject::connect(v->fldrView, &QTreeWidget::currentItemChanged, v, [this](QTreeWidgetItem* item) {
        if (item)
            showFolder(item->data(0, kPathRole).toString());
        UpdateFileButtons();
    });
    QObject::connect(v->cmdOpenSave, &QPushButton::clicked, v, [this] { cmdOpenSave_Click(); });
    QObject::connect(v->cmdCancel, &QPushButton::clicked, v, [this] { cmdCancel_Click(); });
    QObject::connect(v->FileView, &QTreeWidget::itemActivated, v, [this](QTreeWidgetItem* item) {
        if (!IsSaveMode() && item)
            OpenFile(item->data(0, kPathRole).toString());
    });
    // In save mode a chosen file gives its name; an empty name cannot be saved.
    QObject::connect(v->FileView, &QTreeWidget::currentItemChanged, v, [this](QTreeWidgetItem* item) {
        if (IsSaveMode() && item)
            mView->txtFileName->setText(QFileInfo(item->data(0, kPathRole).toString()).fileName());
        UpdateFileButtons();
    });
    QObject::connect(v->txtFileName, &QLineEdit::textChanged, v, [this](const QString& text) {
        if (IsSaveMode())
            mView->cmdOpenSave->setEnabled(!text.trimmed().isEmpty());
    });
    QObject::connect(v->staStatus, &KeyedStatusBar::panelClicked, v, [this](StatusPanel* p) { staStatus_PanelClick(p); });
    // The file panel.
    QObject::connect(v, &OutputSeqBrowserView::fileKey, v,
                     [this](QWidget* in, int key, Qt::KeyboardModifiers m, bool* handled) { *handled = fileKey(in, key, m); });
    QObject::connect(v, &OutputSeqBrowserView::listFocused, v, [this](QWidget* list) {
        mLastFocusList = list;
        UpdateFileButtons();
    });
    for (QMenu* menu : {v->mnuFile, v->mnuFolder}) {
        QObject::connect(menu, &QMenu::triggered, v, [this, menu](QAction* a) {
            const QKeySequence k = a->data().value<QKeySequence>();
            if (k.isEmpty())
                return;
            QWidget* in = menu == mView->mnuFile ? static_cast<QWidget*>(mView->FileView) : mView->fldrView;
            fileKey(in, k[0].key(), k[0].keyboardModifiers());
        });
        QObject::connect(menu, &QMenu::aboutToShow, v, [this, menu] {
            const bool files = menu == mView->mnuFile;
            const QString at = files ? selectedFile() : currentFolder();
            const bool steps = IsTestStepsPath(files ? currentFolder() : at) || (files && IsTestStepsPath(at));
            const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
            for (QAction* a : menu->actions()) {
                const QString n = a->objectName();
                if (n == QLatin1String("paste"))
                    a->setEnabled(!steps && clip && clip->hasUrls() && !IsSaveMode());
                else if (n == QLatin1String("newfolder"))
                    a->setEnabled(!steps && !IsSaveMode());
                else if (n == QLatin1String("rename") && !files)
                    a->setEnabled(!steps && !IsSequenceRoot(at) && !IsSaveMode());
                else if (!n.isEmpty())
                    a->setEnabled(!steps && !at.isEmpty() && !IsSaveMode());
            }
        });
    }
    QObject::connect(v->FileView, &QTreeWidget::itemChanged, v,
                     [this](QTreeWidgetItem* item, int column) {
                         if (column == 0)
                             fileItemRenamed(item, false);
                     });
    QObject::connect(v->fldrView, &QTreeWidget::itemChanged, v,
                     [this](QTreeWidgetItem* item, int column) {
                         if (column == 0)
                             fileItemRenamed(item, true);
                     });
    QObject::connect(v->cboFileType, &QComboBox::activated, v, [this] { ApplyFileTypeFilter(); });
    v->filesDropped = [this](const QList<QUrl>& files, const QString& target, int prog) {
        if (IsSaveMode())
            return false;
        if (prog > 0) {
            // A file dropped on a program row is stored into that program.
            const QString path = files.isEmpty() ? QString() : files.first().toLocalFile();
            if (path.isEmpty() || !IsSequenceFile(path))
                return false;
            selectProgramRow(prog);
            const QString placed = PlaceSequenceFile(path);
            if (placed.isEmpty())
                return false;
            CopySequenceToProgram(placed, prog);
            return true;
        }
        return PasteFiles(files, target);
    };
    v->dragFiles = [this](QWidget* from) -> QList<QUrl> {
        if (IsSaveMode())
            return {};
        QString path;
        if (from == mView->FileView)
            path = selectedFile();
        else if (const int n = currentProgram(); n > 0)
            path = mGrid.row(n).path;
        if (path.isEmpty() || !QFileInfo::exists(path) || (from == mView->FileView && IsTestStepsPath(path)))
            return {};
        return {QUrl::fromLocalFile(path)};
    };

    // The editor the user sees, with its helper windows, bound to the
    // Studio; its window is built when it is first shown.
    mSeq = frmOutputSeq::newEditor();
    mSeq->InitSequence(&mOwner, true);
    restoreWaveformPlacement();
    mSeq->GetProgNameCRC = [this](int program) {
        QString name;
        return GetProgNameCRC(program, name);
    };
    // The hidden worker: reads programs and stores files without the
    // editor the user sees. It is never shown, so it is the editor's logic
    // alone, with no window built for it.
    mWorker = new OutputSeqEditor;
    mWorker->InitSequence(&mOwner, false);
    mWorker->GetProgNameCRC = mSeq->GetProgNameCRC;
    mGrid.setWorkerValues([this](int prog) -> std::optional<UntitledValues> {
        if (!mWorker || mWorker->model.ActiveProgram() != prog)
            return std::nullopt;
        const OutputSeqModel& m = mWorker->model;
        UntitledValues u;
        const int rows = m.mKivForm == 3 ? 3 : 1;
        QStringList volts;
        for (int r = 1; r <= rows; ++r) {
            try {
                volts << FormatInvariant(ToInvariantDecimal(m.tblProgram.text(r, 1)), QStringLiteral("0.0"));
            } catch (const KivError&) {
                volts << QString();
            }
        }
        u.volts = volts.join(QStringLiteral(", "));
        try {
            u.freq = FormatInvariant(ToInvariantDecimal(m.Frequency()), QStringLiteral("0.0"));
        } catch (const KivError&) {
            u.freq.clear();
        }
        u.numSegs = m.NumSegs();
        u.timeBased = m.mTimeBased;
        u.coupling = m.mCoupling == 1 ? QStringLiteral("XFMR") : QStringLiteral("DIRECT");
        return u;
    });
    QObject::connect(mSeq.get(), &OutputSeqEditor::CloseSequence, v, [this](int* cancel) {
        // A sequence with a file is offered for saving; one without is dropped.
        if (cancel && !mSeq->model.mFileName.isEmpty())
            *cancel = PromptSave() != vbNo;
    });
    QObject::connect(mSeq.get(), &OutputSeqEditor::ButtonsChanged, v, [this] { mFrmOutputSeq_ButtonsChanged(); });
    // A saved sequence was stored into its program: the list changed.
    QObject::connect(mSeq.get(), &OutputSeqEditor::Saved, v, [this] {
        RefreshPrograms();
        ReselectProgramRow();
    });
    // Saving under a name goes through the save panel.
    QObject::connect(mSeq.get(), &OutputSeqEditor::SaveAs, v, [this](int* code) {
        SaveAsRequested(code ? *code : 0);
    });
    // The folders and files are listed while the window is still hidden:
    // filling and choosing in lists that show costs their layout and
    // repaint for each change.
    RefreshFiles();
    // The keys take the state of the file and the program chosen (none
    // yet) before the first paint: the connect leaves them so.
    UpdateFileButtons();
    // An MDI child, shown from the connect on (the Studio's window keeps
    // the focus).
    WindowRegistry::showBeside(mView);
    // Shown again later (restored from its icon), it lists them anew; its
    // first showing above has just had them listed.
    QObject::connect(v, &OutputSeqBrowserView::shown, v, [this] {
        if (!IsSaveMode())
            RefreshFiles();
    });
}

frmOutputSeqBrowser::~frmOutputSeqBrowser()
{
    storeWaveformPlacement();
    if (mWorker) {
        int cancel = 0;
        mWorker->Form_QueryUnload(cancel, 1);
        delete mWorker.data();
    }
    if (mSeq) {
        int cancel = 0;
        mSeq->Form_QueryUnload(cancel, 1);
        delete mEditorWindow.data();
        mSeq.reset();
    }
    delete mView.data();
}

frmOutputSeq* frmOutputSeqBrowser::mFrmOutputSeq()
{
    if (!mEditorWindow && mSeq) {
        mEditorWindow = new frmOutputSeq(*mSeq);
        // The save panel holds the editor until the save ends.
        mEditorWindow->setEnabled(!IsSaveMode());
    }
    return mEditorWindow;
}

QWidget* frmOutputSeqBrowser::window()
{
    return mView;
}

void frmOutputSeqBrowser::restoreWaveformPlacement()
{
    mWavesPlacement = WaveformPlacement::read(SettingsSection());
    mSplitterTag = ToLocaleDecimal(QString::number(mWavesPlacement.splitter, 'g', 15));
    auto* waves = mSeq ? dynamic_cast<SeqWavesWindow*>(mSeq->mFrmWaves()) : nullptr;
    if (!waves)
        return;
    // The window takes its place when it is made (the editor makes it when
    // it first shows its waveforms).
    waves->windowMade = [this](frmWaves* window) {
        const WaveformPlacement& p = mWavesPlacement;
        window->setTableShare(p.splitter);
        QWidget* frame = WindowRegistry::frameOf(window);
        const int top = p.top ? tw(int(*p.top)) : frame->y();
        const int left = p.left ? tw(int(*p.left)) : frame->x();
        frame->setGeometry(left, top, tw(int(p.width)), tw(int(p.height)));
    };
    if (frmWaves* made = waves->madeWindow())
        waves->windowMade(made);
}

void frmOutputSeqBrowser::storeWaveformPlacement()
{
    // A window never made keeps the placement it would have taken.
    WaveformPlacement p = mWavesPlacement;
    auto* waves = mSeq ? dynamic_cast<SeqWavesWindow*>(mSeq->mFrmWaves()) : nullptr;
    frmWaves* library = waves ? waves->madeWindow() : nullptr;
    // Where the user left the library's splitter.
    if (library && library->tableShare() > 0)
        mSplitterTag = ToLocaleDecimal(QString::number(library->tableShare(), 'g', 15));
    p.splitter = WaveformPlacement::splitterOf(ToInvariantDecimal(mSplitterTag));
    if (!library) {
        // Where a window never shown stands.
        p.top = p.top.value_or(0);
        p.left = p.left.value_or(0);
    } else {
        QWidget* frame = WindowRegistry::frameOf(library);
        if (frame->isMinimized() || frame->isMaximized())
            frame->showNormal();
        const QRect g = frame->geometry();
        p.top = Twips::fromPixels(g.y());
        p.left = Twips::fromPixels(g.x());
        p.width = Twips::fromPixels(g.width());
        p.height = Twips::fromPixels(g.height());
    }
    p.store(SettingsSection());
}

void frmOutputSeqBrowser::InitWaveCombos()
{
    // The controller's waveform slots are known once the engine has
    // connected: the editor's waveform lists are built for exactly those.
    mOwner.sync();
    if (mWaveCombos || !mSeq || mOwner.session().mMaxWaveforms <= 0)
        return;
    mSeq->InitWaveCombo();
    mWaveCombos = true;
}

void frmOutputSeqBrowser::Form_QueryUnload(bool* cancel, int unloadMode)
{
    if (unloadMode < 0) {
        // The owner closes: the editor is asked (a changed sequence is offered).
        int c = 0;
        if (mSeq)
            mSeq->Form_QueryUnload(c, -1);
        *cancel = c != 0;
        return;
    }
    cmdCancel_Click();
    *cancel = true;
}

// ---- the file list and the programs grid ---------------------------------------------------

void frmOutputSeqBrowser::RefreshPrograms()
{
    if (!mView || mRefreshing)
        return;
    const QScopedValueRollback<bool> refreshing(mRefreshing, true);
    BusyPointer busy;
    mOwner.sync();
    mFileList.RebuildFileList(sequenceRoot());
    if (mWorker)
        mWorker->ClearAll();
    frmViewEdit* engine = mStudio ? mStudio->mFrmKiv.data() : nullptr;
    QPointer<frmViewEdit> guard(engine);
    try {
        ControllerEngine* ce = engine ? &engine->engine() : nullptr;
        SessionLink* link = ce && engine->sessionConnected() ? ce->link() : nullptr;
        if (link && ce->capabilities().feature438) {
            link->Wr(QStringLiteral(":PROG:EXEC?;:PROG:CRC?"));
            ProgramListReply reply(link->Rd());
            const int executing = reply.executingProgram();
            if (!guard || !mView)
                return;
            ce->status().executingProgram = executing;
            engine->UpdateExecutingProgram();
            if (mSeq && mSeq->model.ActiveProgram() > 0) {
                const OutputSeqModel& m = mSeq->model;
                LinkFileToProgram(m.mFileName, m.ActiveProgram(), qint16(m.ProgCRC().toInt()));
            }
            const QScopedValueRollback<bool> allRows(mDrawingAllRows, true);
            for (int p = 1; p <= ProgramsGrid::Programs; ++p) {
                const auto [form, crc] = reply.next();
                UpdateProgramRow(p, form, crc);
            }
            if (mStudio)
                mStudio->mFrmKiv_ExecutingProgram(mExecutingProgram);
        }
    } catch (const KivError& err) {
        if (guard)
            guard->LogError(err.description());
    }
    if (mView)
        mView->gridModel->changed();
    RefreshFiles();
    UpdateFileButtons();
}

void frmOutputSeqBrowser::UpdateProgramRow(int prog, int form, qint16 crc)
{
    const bool changed = mGrid.UpdateProgramRow(prog, form, crc, mFileList);
    if (mView && !mDrawingAllRows)
        mView->gridModel->rowChanged(prog);
    // A program whose CRC changed is shown again in the session's views.
    if (changed && mStudio) {
        mStudio->SelectProgram(QStringLiteral("P%1").arg(prog));
        if (mStudio && mStudio->mFrmKiv)
            mStudio->mFrmKiv->RefreshSelectedNode();
    }
}

void frmOutputSeqBrowser::RefreshProgramRows()
{
    mGrid.RefreshProgramRows(mFileList);
    if (mView)
        mView->gridModel->changed();
}

void frmOutputSeqBrowser::ProgramChanged(int prog)
{
    // A program changed in the session: it is read again and its row
    // drawn; the editor's run state follows.
    if (prog == 0 || !mView)
        return;
    if (mOpeningPrograms) {
        // Reading one program changed another's node: that one waits its turn.
        QTimer::singleShot(0, mView, [this, prog] { ProgramChanged(prog); });
        return;
    }
    const QScopedValueRollback<bool> opening(mOpeningPrograms, true);
    OpenProgram(prog);
    if (mSeq)
        mSeq->setExecutingProgramReport(mSeq->model.ExecutingProgram());
}

int frmOutputSeqBrowser::FileListAddItem(const QString& path)
{
    const int i = mFileList.FileListAddItem(path);
    if (mView && SequenceFileList::inFolder(path, currentFolder()))
        showFolder(currentFolder());
    return i;
}

int frmOutputSeqBrowser::FileListAddItem(const QString& path, Database& db, const Recordset& programRow)
{
    const int i = mFileList.FileListAddItem(path, db, programRow);
    if (mView && SequenceFileList::inFolder(path, currentFolder()))
        showFolder(currentFolder());
    return i;
}

int frmOutputSeqBrowser::FileListDeleteItem(const QString& path)
{
    const int i = mFileList.FileListDeleteItem(path);
    if (mView && SequenceFileList::inFolder(path, currentFolder()))
        showFolder(currentFolder());
    return i;
}

QString frmOutputSeqBrowser::listedFolder() const
{
    return mView ? currentFolder() : QString();
}

void frmOutputSeqBrowser::RefreshFileListing()
{
    if (mView)
        showFolder(currentFolder());
}

void frmOutputSeqBrowser::LinkFileToProgram(const QString& path, int prog, qint16 crc)
{
    const int form = mFileList.LinkFileToProgram(path, prog, crc);
    UpdateProgramRow(prog, form, crc);
    if (mStudio)
        mStudio->mFrmKiv_ExecutingProgram(mExecutingProgram);
}

QString frmOutputSeqBrowser::GetProgNameCRC(int prog, QString& name) const
{
    return mGrid.GetProgNameCRC(prog, name);
}

void frmOutputSeqBrowser::GetCrcList(std::vector<QString>& list) const
{
    mGrid.GetCrcList(list, mExecutingProgram);
}

int frmOutputSeqBrowser::ProgramOfCrc(qint16 crc, const QString& path) const
{
    const QString text = QString::number(crc);
    // The selected row first, then a row showing this file, then the first.
    if (mView) {
        const int cur = mView->gridModel->programAt(mView->gridPrograms->currentIndex().row());
        if (cur > 0 && mGrid.row(cur).crc == text)
            return cur;
    }
    int first = -1;
    for (int p : mGrid.order()) {
        if (mGrid.row(p).crc != text)
            continue;
        if (mGrid.row(p).path == path)
            return p;
        if (first < 0)
            first = p;
    }
    return first;
}

// ---- the folder tree and the file list -----------------------------------------------------

namespace {
// One row of the file panel's lists as a refresh would make it: the lists
// are made anew only when a row differs from the one they show.
struct PanelRow {
    int depth = 0;
    QStringList texts;
    QString path;
    QString icon;
    bool editable = false;
    bool operator==(const PanelRow&) const = default;
};

PanelRow shownRow(const QTreeWidgetItem* item, int depth)
{
    PanelRow r;
    r.depth = depth;
    for (int c = 0; c < item->columnCount(); ++c)
        r.texts << item->text(c);
    r.path = item->data(0, kPathRole).toString();
    r.icon = item->data(0, kIconRole).toString();
    r.editable = item->flags().testFlag(Qt::ItemIsEditable);
    return r;
}

// The items of a list or tree in the order of its rows, each with its depth.
void shownItems(QTreeWidgetItem* parent, int depth, QList<QPair<QTreeWidgetItem*, int>>& out)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        out.append({parent->child(i), depth});
        shownItems(parent->child(i), depth + 1, out);
    }
}

// The list's items when it shows exactly these rows, in this order.
std::optional<QList<QTreeWidgetItem*>> itemsShowing(QTreeWidget* list, const QList<PanelRow>& rows)
{
    QList<QPair<QTreeWidgetItem*, int>> items;
    shownItems(list->invisibleRootItem(), 0, items);
    if (items.size() != rows.size())
        return std::nullopt;
    QList<QTreeWidgetItem*> same;
    for (int i = 0; i < rows.size(); ++i) {
        if (!(shownRow(items[i].first, items[i].second) == rows[i]))
            return std::nullopt;
        same.append(items[i].first);
    }
    return same;
}
} // namespace

void frmOutputSeqBrowser::refreshFolders()
{
    if (!mView)
        return;
    QTreeWidget* tree = mView->fldrView;
    const QString keep = currentFolder();
    const QSignalBlocker block(tree);
    const QString root = sequenceRoot();
    QDir().mkpath(root);
    // The folders as they are on disk, in the tree's order.
    QList<PanelRow> rows;
    rows.append({0, {QStringLiteral("Output Sequences")}, root, QStringLiteral("FOLDER"), false});
    std::function<void(const QString&, int)> list = [&](const QString& folder, int depth) {
        const QStringList subs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& s : subs) {
            const QString path = QDir(folder).filePath(s);
            rows.append({depth, {s}, path,
                         QDir::cleanPath(path) == QDir::cleanPath(testStepsFolder()) ? QStringLiteral("TEST_FOLDER")
                                                                                     : QStringLiteral("FOLDER"),
                         !IsTestStepsPath(path)});
            list(path, depth + 1);
        }
    };
    list(root, 1);
    int chosen = 0;
    for (int i = 0; i < rows.size(); ++i)
        if (i > 0 && rows[i].path == keep) {
            chosen = i;
            break;
        }
    // Folders that have not changed keep their tree as the user left it
    // (its scroll and the folders opened).
    if (const auto same = itemsShowing(tree, rows)) {
        same->first()->setExpanded(true);
        tree->setCurrentItem(same->at(chosen));
        return;
    }
    tree->clear();
    QList<QTreeWidgetItem*> made;
    QList<QTreeWidgetItem*> atDepth;  // the last folder made at each depth
    for (const PanelRow& r : rows) {
        auto* item = r.depth == 0 ? new QTreeWidgetItem(tree, r.texts) : new QTreeWidgetItem(atDepth[r.depth - 1], r.texts);
        atDepth.resize(r.depth);
        atDepth.append(item);
        item->setData(0, kPathRole, r.path);
        setPanelIcon(item, r.icon);
        if (r.editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        made.append(item);
    }
    made.first()->setExpanded(true);
    tree->setCurrentItem(made[chosen]);
}

void frmOutputSeqBrowser::selectFolder(const QString& folder)
{
    if (!mView)
        return;
    QTreeWidget* tree = mView->fldrView;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, kPathRole).toString() == folder) {
            tree->setCurrentItem(*it);
            tree->scrollToItem(*it);
            return;
        }
}

QString frmOutputSeqBrowser::currentFolder() const
{
    if (!mView || !mView->fldrView->currentItem())
        return sequenceRoot();
    return mView->fldrView->currentItem()->data(0, kPathRole).toString();
}

QString frmOutputSeqBrowser::selectedFile() const
{
    QTreeWidgetItem* item = mView ? mView->FileView->currentItem() : nullptr;
    return item ? item->data(0, kPathRole).toString() : QString();
}

void frmOutputSeqBrowser::showFolder(const QString& folder)
{
    if (!mView)
        return;
    QTreeWidget* list = mView->FileView;
    const QString keep = selectedFile();
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QList<PanelRow> rows;
    int chosen = -1;
    for (const QString& f : files) {
        if (!f.right(4).contains(QLatin1String(".fm")))
            continue;
        // The file-type combo's pattern, once the controller's forms are known.
        if (!mFilePattern.isEmpty()) {
            bool shown = false;
            for (const QString& pattern : mFilePattern.split(QLatin1Char(';')))
                shown = shown || f.endsWith(pattern.mid(1), Qt::CaseInsensitive);
            if (!shown)
                continue;
        }
        const QString path = QDir(folder).filePath(f);
        QString crc, comments;
        if (const int i = mFileList.indexOf(path); i >= 0) {
            crc = QString::number(mFileList.at(i).ModCRC);
            comments = mFileList.at(i).Comments;
        }
        QString icon = QStringLiteral("FILE");
        if (IsTestStepsPath(path)) {
            // A test step's file is described by the open test sequence:
            // the step's CRC, its comments and its kind.
            icon.clear();
            const StudioTestSequence* test = mStudio ? mStudio->mOwned.testSequence.get() : nullptr;
            qint16 stepCrc = 0;
            QString stepComments;
            const int type = test ? test->GetBrowserInfo(path, stepCrc, stepComments) : -1;
            if (type >= 0) {
                crc = QString::number(stepCrc);
                comments = stepComments;
                // Type 1: a steady-state step; any other: a transient.
                icon = type == 1 ? QStringLiteral("STEP_SS") : QStringLiteral("STEP_TRANS");
            }
        }
        // The test steps' files keep their names.
        rows.append({0, {f, crc, comments}, path, icon, !IsTestStepsPath(path)});
        // In save mode no file is chosen for the user: the typed name stays.
        if (path == keep || (chosen < 0 && !IsSaveMode()))
            chosen = int(rows.size()) - 1;
    }
    // Files that have not changed keep the list as the user left it (its
    // scroll, the file chosen).
    if (const auto same = itemsShowing(list, rows)) {
        if (chosen >= 0 && list->currentItem() != same->at(chosen))
            list->setCurrentItem(same->at(chosen));
        return;
    }
    list->clear();
    QList<QTreeWidgetItem*> made;
    for (const PanelRow& r : rows) {
        auto* item = new QTreeWidgetItem(list, r.texts);
        item->setData(0, kPathRole, r.path);
        setPanelIcon(item, r.icon);
        if (r.editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setTextAlignment(1, Qt::AlignCenter);
        made.append(item);
    }
    if (chosen >= 0)
        list->setCurrentItem(made[chosen]);
}

void frmOutputSeqBrowser::RefreshFiles()
{
    refreshFolders();
    showFolder(currentFolder());
}

bool frmOutputSeqBrowser::OpenFile(const QString& path)
{
    if (!mSeq)
        return false;
    // A test step's file stands for the step's program, which the test
    // sequence window loads into the editor.
    if (IsTestStepsPath(path)) {
        StudioTestSequence* test = mStudio ? mStudio->mOwned.testSequence.get() : nullptr;
        if (test && test->OpenOutputSequence(path))
            return true;
    }
    OutputSeqEditor& e = *mSeq;
    if (e.model.fileDirty() && !e.model.mFileName.isEmpty() && PromptSave() != vbNo)
        return false;
    InitWaveCombos();
    std::optional<OutputSeqStore::Crc> crc;
    try {
        crc = e.OpenSequenceFile(path, -1, 1);
    } catch (const KivError& err) {
        MsgBox(err.description(), vbExclamation, QStringLiteral("Open Output Sequence"));
        return false;
    }
    // Waveforms the controller lacks and segments beyond its limit were
    // replaced or left out: the user is told and the sequence is changed.
    e.store().CheckWaveSubstitute();
    // The file belongs to the program that holds the same sequence.
    const int program = crc ? ProgramOfCrc(qint16(*crc), path) : -1;
    if (program > 0) {
        if (mFileList.indexOf(path) < 0)
            mFileList.FileListAddItem(path);
        LinkFileToProgram(path, program, qint16(*crc));
        if (mView)
            mView->gridPrograms->selectRow(mGrid.positionOf(program));
        e.model.setActiveProgram(program);
        e.setExecutingProgramReport(e.model.ExecutingProgram());
    }
    WindowRegistry::showAsChild(mFrmOutputSeq());
    return true;
}

// ---- the file panel -----------------------------------------------------------------------

bool frmOutputSeqBrowser::IsSequenceRoot(const QString& path)
{
    return QDir::cleanPath(path) == QDir::cleanPath(sequenceRoot());
}

void frmOutputSeqBrowser::refuseFileCommand()
{
    QApplication::beep();
    QGuiApplication::clipboard()->clear();
}

bool frmOutputSeqBrowser::fileKey(QWidget* in, int key, Qt::KeyboardModifiers modifiers)
{
    if (!mView || IsSaveMode())
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (in == mView->FileView) {
        const QString file = selectedFile();
        // Nothing of the test steps is changed, copied or pasted here.
        if (IsTestStepsPath(currentFolder()) || (!file.isEmpty() && IsTestStepsPath(file))) {
            refuseFileCommand();
            return true;
        }
        QTreeWidgetItem* item = mView->FileView->currentItem();
        switch (key) {
        case Qt::Key_F2:
            if (item)
                mView->FileView->editItem(item, 0);
            return true;
        case Qt::Key_Delete:
            if (!file.isEmpty())
                DeleteFile(file);
            return true;
        case Qt::Key_C:
            if (ctrl && !file.isEmpty()) {
                auto* data = new QMimeData;
                data->setUrls({QUrl::fromLocalFile(file)});
                QGuiApplication::clipboard()->setMimeData(data);
            }
            return ctrl;
        case Qt::Key_V:
            if (ctrl)
                if (const QMimeData* clip = QGuiApplication::clipboard()->mimeData(); clip && clip->hasUrls())
                    PasteFiles(clip->urls(), currentFolder());
            return ctrl;
        default:
            return false;
        }
    }
    // The folder tree: the root and the test steps stay as they are.
    const QString folder = currentFolder();
    if (IsTestStepsPath(folder) || (key != Qt::Key_V && key != Qt::Key_N && IsSequenceRoot(folder))) {
        refuseFileCommand();
        return true;
    }
    switch (key) {
    case Qt::Key_F2:
        if (QTreeWidgetItem* item = mView->fldrView->currentItem())
            mView->fldrView->editItem(item, 0);
        return true;
    case Qt::Key_N:
        if (ctrl && (modifiers & Qt::ShiftModifier))
            NewFolder(folder);
        return true;
    case Qt::Key_V:
        if (ctrl)
            if (const QMimeData* clip = QGuiApplication::clipboard()->mimeData(); clip && clip->hasUrls())
                PasteFiles(clip->urls(), folder);
        return ctrl;
    default:
        return false;
    }
}

void frmOutputSeqBrowser::fileItemRenamed(QTreeWidgetItem* item, bool folder)
{
    if (!item || !mView)
        return;
    const QString path = item->data(0, kPathRole).toString();
    const QString name = item->text(0);
    const QString shown = folder && IsSequenceRoot(path) ? QStringLiteral("Output Sequences") : QFileInfo(path).fileName();
    if (path.isEmpty() || name == shown)
        return;
    // The item shows the name the file has, renamed or not.
    mRenameTold = false;
    const bool renamed = RenameItem(path, name);
    if (!mView)
        return;
    QTreeWidget* tree = folder ? mView->fldrView : mView->FileView;
    if (!renamed) {
        const QSignalBlocker block(tree);
        item->setText(0, shown);
    }
    // A message about the name took the focus while the name's editor was
    // open; that editor is gone once the box closes, so the view the user
    // renamed in takes the focus back (else the window system gives it to
    // whichever window it likes).
    if (mRenameTold)
        QTimer::singleShot(0, tree, [tree] { tree->setFocus(); });
}

bool frmOutputSeqBrowser::RenameItem(const QString& path, const QString& typed)
{
    const QFileInfo old(path);
    const bool folder = old.isDir();
    if (IsTestStepsPath(path) || IsSequenceRoot(path)) {
        refuseFileCommand();
        return false;
    }
    const QString newName = typed.trimmed();
    if (newName.isEmpty() || newName == old.fileName())
        return false;
    // A name is only a name: no folder separators (nor the other characters
    // a file name cannot hold), so nothing leaves its folder.
    QString check = newName;
    if (SanitizeFileName(check) || newName.contains(QChar(0)) || newName == QLatin1String(".")
        || newName == QLatin1String("..")) {
        mRenameTold = true;
        MsgBox(QStringLiteral("A file cannot contain any of the following characters:\r\n\r\n\\/:*?\"<>|"),
               vbExclamation, QStringLiteral("Invalid File Name"));
        return false;
    }
    const QString newPath = QDir(old.absolutePath()).filePath(newName);
    if (QFileInfo::exists(newPath))
        return false;
    if (!folder) {
        // A sequence keeps the extension of its form.
        const qsizetype dot = newName.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : newName.mid(dot);
        int form = 0;
        try {
            Database db = Database::open(path, Database::ReadOnly);
            Recordset rs = db.openTable(QStringLiteral("Program"));
            if (!rs.eof())
                form = int(rs.toDouble(QStringLiteral("FORM")));
        } catch (const KivError&) {
            form = 0;
        }
        if (form > 0 && ext != QStringLiteral(".fm%1").arg(form)) {
            mRenameTold = true;
            MsgBox(QStringLiteral("The file extension should be \".fm%1\" to match the Form of this output sequence.")
                       .arg(form),
                   vbExclamation, QStringLiteral("Invalid File Extension"));
            return false;
        }
    }
    if (!QDir().rename(path, newPath)) {
        mRenameTold = true;
        MsgBox(QStringLiteral("Unable to rename \"%1\".").arg(old.fileName()), vbExclamation,
               QStringLiteral("Rename"));
        return false;
    }
    // The views know the file or folder by its new path at once.
    repathViews(path, newPath);
    if (folder) {
        // The files below it moved: the list and the rows are built again
        // on the timer's next turn.
        setPendingAction(2);
        return true;
    }
    // The list's entry and the rows that showed the file follow the new
    // name on the timer's next turn.
    mRenameOldPath = path;
    mRenameNewPath = newPath;
    setPendingAction(3);
    if (mSeq && mSeq->model.mFileName == path) {
        OutputSeqEditor& e = *mSeq;
        e.model.mFileName = newPath;
        // The editor holds its file by the new name from now on, so an
        // open of that name finds it the editor's own.
        if (e.store().mSeqDB().isOpen())
            e.store().HoldSequenceFile(newPath);
        e.UpdateFormTitle();
    }
    return true;
}

void frmOutputSeqBrowser::repathViews(const QString& from, const QString& to)
{
    if (!mView)
        return;
    const QString below = from + QLatin1Char('/');
    for (QTreeWidget* view : {mView->fldrView, mView->FileView}) {
        const QSignalBlocker block(view);
        for (QTreeWidgetItemIterator it(view); *it; ++it) {
            const QString path = (*it)->data(0, kPathRole).toString();
            if (path == from)
                (*it)->setData(0, kPathRole, to);
            else if (path.startsWith(below))
                (*it)->setData(0, kPathRole, to + path.mid(from.size()));
            else
                continue;
            // The shown name is the path's last part (the root keeps its own).
            if (!IsSequenceRoot(to))
                (*it)->setText(0, QFileInfo((*it)->data(0, kPathRole).toString()).fileName());
        }
    }
}

void frmOutputSeqBrowser::DeleteFile(const QString& path)
{
    if (path.isEmpty() || IsTestStepsPath(path)) {
        refuseFileCommand();
        return;
    }
    const QString name = QFileInfo(path).fileName();
    if (MsgBox(QStringLiteral("Are you sure you want to delete \"%1\"?").arg(name), vbYesNo | vbQuestion,
               QStringLiteral("Delete File"))
        != vbYes)
        return;
    if (!QFile::remove(path)) {
        MsgBox(QStringLiteral("Unable to delete \"%1\".").arg(name), vbExclamation, QStringLiteral("Delete File"));
        return;
    }
    // The rows that showed the file show their program unlinked.
    mFileList.FileListDeleteItem(path);
    for (int p = 1; p <= ProgramsGrid::Programs; ++p) {
        const ProgramRow& r = mGrid.row(p);
        if (r.path == path)
            UpdateProgramRow(p, path.right(1).toInt(), qint16(r.crc.toInt()));
    }
    if (mStudio)
        mStudio->mFrmKiv_ExecutingProgram(mExecutingProgram);
    showFolder(currentFolder());
    UpdateFileButtons();
}

QString frmOutputSeqBrowser::NewFolder(const QString& folder)
{
    if (!mView || IsTestStepsPath(folder)) {
        refuseFileCommand();
        return QString();
    }
    QString path = QDir(folder).filePath(QStringLiteral("New Folder"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("New Folder (%1)").arg(n));
    if (!QDir().mkdir(path)) {
        MsgBox(QStringLiteral("Unable to create the folder \"%1\".").arg(QFileInfo(path).fileName()), vbExclamation,
               QStringLiteral("New Folder"));
        return QString();
    }
    refreshFolders();
    selectFolder(path);
    if (QTreeWidgetItem* item = mView->fldrView->currentItem()) {
        mView->fldrView->setFocus();
        mView->fldrView->editItem(item, 0);
    }
    return path;
}

bool frmOutputSeqBrowser::PasteFiles(const QList<QUrl>& files, const QString& folder)
{
    if (folder.isEmpty() || IsTestStepsPath(folder)) {
        refuseFileCommand();
        return false;
    }
    bool any = false;
    for (const QUrl& url : files) {
        const QString from = url.toLocalFile();
        const QFileInfo source(from);
        if (from.isEmpty() || !source.isFile())
            continue;
        IsSequenceFile(from);
        QString to = QDir(folder).filePath(source.fileName());
        if (SamePath(from, to)) {
            // Into its own folder: a copy beside it.
            const QString base = StripExtension(source.fileName());
            const QString ext = source.fileName().mid(base.size());
            to = QDir(folder).filePath(base + QStringLiteral(" - Copy") + ext);
            for (int n = 2; QFileInfo::exists(to); ++n)
                to = QDir(folder).filePath(base + QStringLiteral(" - Copy (%1)").arg(n) + ext);
        } else if (QFileInfo::exists(to)
                   && MsgBox(QStringLiteral("This folder already contains a file named \"%1\".\r\n"
                                            "Do you want to replace it?")
                                 .arg(source.fileName()),
                             vbYesNo | vbQuestion, QStringLiteral("Confirm File Replace"))
                          != vbYes) {
            continue;
        }
        // Copied beside and renamed over: a failed copy keeps the old file.
        const QString part = to + QStringLiteral(".part");
        QFile::remove(part);
        if (!QFile::copy(from, part)) {
            MsgBox(QStringLiteral("Unable to copy \"%1\".").arg(source.fileName()), vbExclamation,
                   QStringLiteral("Paste Files"));
            continue;
        }
        QFile::remove(to);
        if (!QFile::rename(part, to)) {
            QFile::remove(part);
            MsgBox(QStringLiteral("Unable to copy \"%1\".").arg(source.fileName()), vbExclamation,
                   QStringLiteral("Paste Files"));
            continue;
        }
        any = true;
    }
    if (any) {
        // The folder shows its new files; the list and the rows are built
        // again with them on the timer's next turn.
        selectFolder(folder);
        showFolder(currentFolder());
        setPendingAction(2);
    }
    return any;
}

QString frmOutputSeqBrowser::ApplyFileTypeFilter()
{
    if (!mView)
        return QString();
    QComboBox* combo = mView->cboFileType;
    QStringList patterns;
    for (int i = 1; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        const qsizetype star = text.indexOf(QLatin1Char('*'));
        if (star >= 0)
            patterns << text.mid(star, 5);
    }
    const QString pattern = combo->currentIndex() <= 0 ? patterns.join(QLatin1Char(';'))
                                                       : patterns.value(combo->currentIndex() - 1);
    if (pattern != mFilePattern) {
        mFilePattern = pattern;
        showFolder(currentFolder());
    }
    UpdateFileButtons();
    return pattern;
}

void frmOutputSeqBrowser::UpdateFileButtons()
{
    if (!mView)
        return;
    OutputSeqBrowserView& v = *mView;
    // While the controls are held disabled (a save), they stay so.
    if (!v.cmdCancel->isEnabled())
        return;
    const QString file = selectedFile();
    if (!file.isEmpty()) {
        const QSignalBlocker block(v.txtFileName);
        v.txtFileName->setText(QFileInfo(file).fileName());
        v.cmdOpenSave->setEnabled(true);
    } else if (IsSaveMode()) {
        // The name typed so far stays; an empty one cannot be saved.
        v.cmdOpenSave->setEnabled(!v.txtFileName->text().trimmed().isEmpty());
    } else {
        v.txtFileName->clear();
        v.cmdOpenSave->setEnabled(mLastFocusList == v.gridPrograms && currentProgram() > 0);
    }
    if (mBypassEvent || mExecuteInProgress)
        return;
    const int n = IsSaveMode() ? 0 : currentProgram();
    const bool stored = n > 0 && !mGrid.row(n).path.isEmpty();
    for (QPushButton* key : {v.cmdExecute, v.cmdTrigger}) {
        // A key that goes off with the focus hands it to the file list, not
        // to the grid (which would choose a row of its own).
        if (!stored && key->hasFocus())
            v.FileView->setFocus();
        key->setEnabled(stored);
    }
}

// ---- open and save panel ------------------------------------------------------------------

QString frmOutputSeqBrowser::SavePath(const QString& folder, const QString& typedName, int form)
{
    return QDir(folder).filePath(StripExtension(typedName.trimmed()) + QStringLiteral(".fm") + QString::number(form));
}

bool frmOutputSeqBrowser::IsSaveMode() const
{
    return mView && mView->cmdOpenSave->text() == QLatin1String("Save");
}

void frmOutputSeqBrowser::SaveAsRequested(int request)
{
    mSaveRequest = request;
    SetOpenSaveMode(true);
}

void frmOutputSeqBrowser::SetOpenSaveMode(bool save)
{
    if (!mView || !mSeq)
        return;
    OutputSeqEditor& e = *mSeq;
    OutputSeqBrowserView& v = *mView;
    if (!save) {
        v.txtFileName->setEnabled(false);
        v.cmdOpenSave->setText(QStringLiteral("Open"));
        v.cmdOpenSave->setEnabled(true);
        v.cmdExecute->show();
        v.cmdTrigger->show();
        mSavedEnabled[0] = true;
        v.cboFileType->setEnabled(true);
        v.cboFileType->setCurrentIndex(0);
        ApplyFileTypeFilter();
        // The marks go, the rows return to program order and the program
        // chosen before the save is the chosen one again.
        {
            const QScopedValueRollback<bool> bypass(mBypassEvent, true);
            for (int p = 1; p <= ProgramsGrid::Programs; ++p)
                mGrid.row(p).mark = 0;
            mGrid.sortBy(ProgramsGridModel::colNumber, false);
            mSortOrder.fill(0);
            mSortOrder[0] = 1;
            v.gridModel->sortColumn = 0;
            v.gridModel->sortOrder = 1;
            v.gridModel->changed();
            v.gridPrograms->setSelectionMode(QAbstractItemView::SingleSelection);
            if (mProgramBeforeSave > 0)
                selectProgramRow(mProgramBeforeSave);
            else
                v.gridPrograms->setCurrentIndex(QModelIndex());
            mProgramBeforeSave = 0;
        }
        return;
    }
    if (mEditorWindow)
        mEditorWindow->setEnabled(false);
    QWidget* frame = WindowRegistry::frameOf(mView);
    mSavedWindowState = frame->isVisible() ? int(frame->windowState()) : -1;
    // The file's own folder when it has one, never the test steps' folder.
    QString folder, name;
    SplitPath(e.model.mFileName, folder, name);
    const QString root = sequenceRoot();
    mSaveFolder = e.model.FileExists() && !folder.isEmpty() ? folder : root;
    if (QDir(mSaveFolder).dirName() == QLatin1String("Test Steps"))
        mSaveFolder = root;
    v.cmdOpenSave->setText(QStringLiteral("Save"));
    v.txtFileName->setEnabled(true);
    v.cmdExecute->hide();
    v.cmdTrigger->hide();
    // The file type is the sequence's own form.
    v.cboFileType->setEnabled(false);
    for (int i = 1; i < v.cboFileType->count(); ++i)
        if (v.cboFileType->itemText(i).contains(QString::number(e.model.mKivForm))) {
            v.cboFileType->setCurrentIndex(i);
            break;
        }
    ApplyFileTypeFilter();
    // The file panel shows the folder the file goes into.
    selectFolder(mSaveFolder);
    // No file of the list is chosen, so the name box keeps the sequence's
    // name until the user picks a file.
    ClearFileSelection();
    v.txtFileName->setText(name);
    v.cmdOpenSave->setEnabled(!name.trimmed().isEmpty());
    // The program: the one that holds this sequence as it was last loaded
    // or saved (an edit since does not unlink it), else the editor's own
    // program when its file is new.
    // The programs that hold this sequence (as it was last loaded or saved)
    // are checked, and the editor's own program when its file is new.
    int checked = 0, shown = 0;
    bool crcOk = false;
    const int progCrc = e.model.ProgCRC().toInt(&crcOk);
    for (int p = 1; p <= ProgramsGrid::Programs; ++p) {
        ProgramRow& r = mGrid.row(p);
        bool rowOk = false;
        const int rowCrc = r.crc.toInt(&rowOk);
        const bool on = (crcOk && rowOk && !r.path.isEmpty() && rowCrc == progCrc)
                        || (p == e.model.ActiveProgram() && !e.model.FileExists());
        r.mark = on ? 2 : 1;
        r.sortIndex = on ? p : p + 100;
        if (on) {
            ++checked;
            shown = p;
        }
    }
    {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        mProgramBeforeSave = currentProgram();
        if (checked != 1) {
            // The checked rows come first.
            std::stable_sort(mGrid.order().begin(), mGrid.order().end(),
                             [this](int a, int b) { return mGrid.row(a).sortIndex < mGrid.row(b).sortIndex; });
            shown = mGrid.order().front();
        }
        v.gridModel->changed();
        // No row is highlighted while the marks are set; the cursor (the
        // arrows move it, Space sets the mark) starts on the row shown.
        v.gridPrograms->clearSelection();
        v.gridPrograms->setSelectionMode(QAbstractItemView::NoSelection);
        const QModelIndex at = v.gridModel->index(mGrid.positionOf(shown), 0);
        v.gridPrograms->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        v.gridPrograms->scrollTo(at);
    }
    // The marks are set in the grid, also while a run waits for this save.
    v.gridPrograms->setEnabled(true);
    WindowRegistry::showAsChild(mView);
    // The name is chosen, so a name typed at once replaces it.
    v.txtFileName->setFocus();
    v.txtFileName->selectAll();
}

QList<int> frmOutputSeqBrowser::checkedPrograms() const
{
    QList<int> out;
    for (const int p : mGrid.order())
        if (mGrid.row(p).mark == 2)
            out << p;
    return out;
}

void frmOutputSeqBrowser::toggleMark(int prog)
{
    if (!IsSaveMode() || prog < 1 || prog > ProgramsGrid::Programs || mGrid.row(prog).mark == 0)
        return;
    ProgramRow& r = mGrid.row(prog);
    r.mark = r.mark == 2 ? 1 : 2;
    r.sortIndex = r.mark == 2 ? prog : prog + 100;
    if (mView)
        mView->gridModel->rowChanged(prog);
}

void frmOutputSeqBrowser::RestoreWindowState()
{
    QWidget* frame = mView ? WindowRegistry::frameOf(mView) : nullptr;
    if (!frame)
        return;
    if (mSavedWindowState < 0) {
        frame->hide();
        return;
    }
    // Only a minimised or maximised state is given back: setting the state
    // of a normal frame again would restore it to an older size.
    const Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    const Qt::WindowStates wanted = Qt::WindowStates(mSavedWindowState) & sized;
    if ((frame->windowState() & sized) != wanted)
        frame->setWindowState((frame->windowState() & ~sized) | wanted);
    frame->show();
}

void frmOutputSeqBrowser::cmdOpenSave_Click()
{
    if (!mView || !mSeq)
        return;
    if (!IsSaveMode()) {
        // Open acts on the list that had the focus last.
        if (mLastFocusList == mView->gridPrograms) {
            EditSelectedProgram();
            return;
        }
        const QString file = selectedFile();
        if (!file.isEmpty())
            OpenFile(file);
        return;
    }
    OutputSeqEditor& e = *mSeq;
    const QList<int> checked = checkedPrograms();
    if (checked.isEmpty() && mSaveRequest != 0) {
        MsgBox(QStringLiteral("You must check a KIV program to save the output sequence."), vbExclamation,
               QStringLiteral("KIV Program not selected"));
        return;
    }
    QString name = StripExtension(mView->txtFileName->text().trimmed());
    if (name.isEmpty())
        return;
    if (SanitizeFileName(name)) {
        MsgBox(QStringLiteral("A file cannot contain any of the following characters:\r\n\r\n\\/:*?\"<>|"),
               vbExclamation, QStringLiteral("Invalid File Name"));
        return;
    }
    // The file goes into the folder the file panel shows. The test
    // sequences' own files are never written here, wherever the user went.
    const QString path = SavePath(currentFolder(), name, e.model.mKivForm);
    if (IsTestStepsPath(path)) {
        MsgBox(QStringLiteral("Output sequences cannot be saved in the \"Test Steps\" folder or below it. "
                              "Choose another folder."),
               vbExclamation, QStringLiteral("Save Output Sequence"));
        return;
    }
    int request = mSaveRequest;
    EnableControls(false);
    // No control takes the keyboard back afterwards: the panel closes.
    mLastFocus = nullptr;
    {
        // The session's own enable requests wait until the save has ended.
        mEnableLock = true;
        struct Enable {
            frmOutputSeqBrowser* b;
            ~Enable()
            {
                b->mEnableLock = false;
                b->EnableControls(true);
            }
        } enable{this};
        try {
            // A file of that name is replaced without a question; it is
            // written beside and renamed over, so a failed write keeps it.
            const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
            e.store().CreateSequenceFile(path, true, false);
            e.model.setFileExists(true);
        } catch (const KivError& err) {
            // Nothing written and nothing stored: the panel stays for another
            // name, which the name box takes.
            MsgBox(QStringLiteral("Unable to save \"%1\".\r\n\r\n%2").arg(QFileInfo(path).fileName(), err.description()),
                   vbExclamation, QStringLiteral("Save Output Sequence"));
            mLastFocus = mView->txtFileName;
            return;
        }
        int target = -1;
        // Every checked program is stored, in the grid's order; the editor
        // then belongs to its own program when that one was checked.
        for (const int program : checked) {
            if (target == -1 || program == e.model.ActiveProgram())
                target = program;
            try {
                const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
                // The writer may hold the new file; it is let go for the store.
                e.store().CloseSequenceDatabase();
                Database db = Database::open(path, Database::ReadOnly);
                e.store().StoreProgram(db, program, 1);
                if (e.model.mMode == 1 && program == checked.back())
                    e.store().HoldSequenceDatabase(db);
            } catch (const KivError& err) {
                // The file is written; the program is not, so nothing runs.
                // The session reports what went wrong with the controller;
                // a refused program is told here.
                request = 0;
                SeqSession* s = e.mFrmKiv();
                if (s && err.number() != KivErr::BadData)
                    s->LogError(err.description());
                else
                    MsgBox(err.description(), vbExclamation, QStringLiteral("Save Output Sequence"));
                break;
            }
        }
        e.model.setActiveProgram(target);
    }
    RefreshPrograms();
    finishSave(request);
}

void frmOutputSeqBrowser::cmdCancel_Click()
{
    if (!mView)
        return;
    if (!IsSaveMode()) {
        WindowRegistry::frameOf(mView)->hide();
        return;
    }
    finishSave(-1);
}

void frmOutputSeqBrowser::finishSave(int request)
{
    SetOpenSaveMode(false);
    RestoreWindowState();
    // The panel's keys are gone; the browser's keyboard goes to its file
    // list, not to whichever key comes next (Execute and Transient run the
    // source).
    if (mView)
        mView->FileView->setFocus();
    mSaveRequest = 0;
    if (!mSeq)
        return;
    OutputSeqEditor& e = *mSeq;
    if (mEditorWindow)
        mEditorWindow->setEnabled(true);
    if (!mEditorWindow || !mEditorWindow->isVisible()) {
        e.ClearAll();
        return;
    }
    WindowRegistry::showAsChild(mFrmOutputSeq());
    e.cmdExecute.tag.clear();
    if (request == 1)
        e.cmdExecute_ValueChanged(true);
    else if (request == 2)
        e.cmdTrigger_ValueChanged(true);
    else
        e.setExecutingProgramReport(e.model.ExecutingProgram());
    e.UpdateFormTitle();
}

// ---- status relays ------------------------------------------------------------------------

void frmOutputSeqBrowser::setExecutingProgram(int prog)
{
    // The file types the controller takes, listed once it is connected.
    if (mView && mView->cboFileType->count() == 0) {
        mOwner.sync();
        const QString forms = mOwner.session().mSupportedForms;
        QStringList patterns;
        QStringList items{QString()};
        for (int f = 1; f <= 3; ++f)
            if (forms.contains(QChar(u'0' + f))) {
                patterns << QStringLiteral("*.fm%1").arg(f);
                items << QStringLiteral("Form %1 (*.fm%1)").arg(f);
            }
        items[0] = QStringLiteral("All Supported Forms (") + patterns.join(QStringLiteral("; ")) + QLatin1Char(')');
        mView->cboFileType->addItems(items);
        fitListToItems(mView->cboFileType);
        mView->cboFileType->setCurrentIndex(0);
        ApplyFileTypeFilter();
        InitWaveCombos();
        if (mWorker && !mWorkerCombos && mOwner.session().mMaxWaveforms > 0) {
            mWorker->InitWaveCombo();
            mWorkerCombos = true;
        }
    }
    mExecutingProgram = prog;
    mProgText = mGrid.ProgPanelText(prog);
    mProgPicture = prog < 0 ? QStringLiteral("NO_EXEC") : QStringLiteral("SS");
    if (mView) {
        if (StatusPanel* p = mView->staStatus->panel(QStringLiteral("PROG"))) {
            p->setPanelText(mProgText);
            p->setPicture(mProgPicture);
        }
    }
    InitWaveCombos();
    if (mSeq)
        mSeq->setExecutingProgramReport(prog);
    if (mWorker)
        mWorker->SetExecutingProgram(prog);
    UpdateExecuteButtons();
}

void frmOutputSeqBrowser::SetupChanged(const QString& field, const QString& data)
{
    mOwner.sync();
    if (mSeq)
        mSeq->SetupChanged(field, data, false);
}

void frmOutputSeqBrowser::TransientDone()
{
    mOwner.sync();
    if (mSeq)
        mSeq->UpdateTimers(true);
}

void frmOutputSeqBrowser::progress(int percent)
{
    if (mView && mView->prgStatus)
        ShowProgressValue(mView->prgStatus, std::clamp(percent, 0, 100));
    if (mSeq)
        mSeq->progress(percent);
}

void frmOutputSeqBrowser::StatusMessage(const QString& status)
{
    if (mView) {
        if (!status.isEmpty()) {
            ArrangeStatusPanels(true);
            mView->staStatus->panel(QStringLiteral("STATUS"))->setPanelText(status);
        } else {
            ArrangeStatusPanels(false);
        }
    }
    if (mSeq)
        mSeq->StatusMessage(status);
}

void frmOutputSeqBrowser::ArrangeStatusPanels(bool progress)
{
    KeyedStatusBar* bar = mView->staStatus;
    StatusPanel* progressPanel = bar->panel(QStringLiteral("PROGRESS"));
    if (!progress && !progressPanel->panelVisible())
        return;
    for (StatusPanel* p : bar->panels()) {
        const bool busyPanel = p->key() == QLatin1String("PROGRESS") || p->key() == QLatin1String("STATUS");
        p->setPanelVisible(busyPanel == progress);
    }
    ShowProgressValue(mView->prgStatus, mView->prgStatus->minimum());
    if (progress)
        mView->setCursor(Qt::WaitCursor);
    else
        mView->unsetCursor();
}

void frmOutputSeqBrowser::EnableControls(bool enable)
{
    if (!mView || mEnableLock || mView->cmdCancel->isEnabled() == enable)
        return;
    OutputSeqBrowserView& v = *mView;
    QWidget* const kept[5] = {v.cboFileType, v.txtFileName, v.cmdOpenSave, v.cmdExecute, v.cmdTrigger};
    v.cmdCancel->setEnabled(enable);
    if (!enable) {
        for (int i = 0; i < 5; ++i) {
            mSavedEnabled[size_t(i)] = kept[i]->isEnabled();
            kept[i]->setEnabled(false);
        }
        QWidget* focus = QApplication::focusWidget();
        mLastFocus = focus && v.isAncestorOf(focus) ? focus : nullptr;
        v.gridPrograms->setEnabled(false);
        v.tlbMain->setEnabled(false);
    } else {
        for (int i = 0; i < 5; ++i)
            kept[i]->setEnabled(mSavedEnabled[size_t(i)]);
        v.gridPrograms->setEnabled(true);
        v.tlbMain->setEnabled(true);
        if (v.isEnabled() && mLastFocus && v.isActiveWindow())
            mLastFocus->setFocus();
    }
    if (mSeq)
        mSeq->EnableControls(enable);
}

void frmOutputSeqBrowser::ButtonStatus(int item, bool value)
{
    mOwner.sync();
    if (mSeq)
        mSeq->ButtonStatus(item, value);
    if (mWorker)
        mWorker->ButtonStatus(item, value);
    if (!mView)
        return;
    if (item == 1) {
        const QSignalBlocker block(mView->actOutput);
        mView->actOutput->setChecked(value);
        mView->actOutput->setIcon(StudioToolbarPicture(value ? QStringLiteral("OUTPUT_ON") : QStringLiteral("OUTPUT_OFF")));
    } else if (item == 3) {
        const bool soft = mStudio && mStudio->engine().frontPanel().softStart();
        mProgPicture = value ? (soft ? QStringLiteral("SOFT_START") : QStringLiteral("TRANS"))
                             : (mExecutingProgram >= 0 ? QStringLiteral("SS") : QStringLiteral("NO_EXEC"));
        mView->staStatus->panel(QStringLiteral("PROG"))->setPicture(mProgPicture);
        UpdateExecuteButtons();
    } else if (item == 4) {
        UpdateExecuteButtons();
    }
}

void frmOutputSeqBrowser::staStatus_PanelClick(StatusPanel* panel)
{
    if (!panel || !panel->panelEnabled())
        return;
    const QString key = panel->key();
    static const QStringList engineKeys = {"ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM"};
    if (engineKeys.contains(key)) {
        mOwner.session().staStatus_PanelClick(key);
    } else if (key == QLatin1String("CAPTURE")) {
        // The command capture shows in the session window.
        if (frmViewEdit* engine = mStudio ? mStudio->mFrmKiv.data() : nullptr) {
            engine->SelectTab(QStringLiteral("Probe"));
            if (!qobject_cast<QMdiSubWindow*>(engine->parentWidget()))
                engine->ShowWindow();
            WindowRegistry::activate(engine);
        }
    } else if (key == QLatin1String("PROG") && mExecutingProgram > 0 && mView) {
        selectProgramRow(mExecutingProgram);
    }
}

void frmOutputSeqBrowser::StatusEvent(StatusPanel* panel)
{
    if (!panel)
        return;
    if (mView)
        mView->staStatus->mirror(*panel);
    if (!mSeq)
        return;
    SeqPanelState s;
    s.key = panel->key();
    s.picture = panel->picture();
    s.bevel = int(panel->bevel());
    s.enabled = panel->panelEnabled();
    s.toolTip = panel->toolTip();
    s.tag = panel->tag();
    mSeq->StatusEvent(s);
}

void RegisterSequenceBrowser()
{
    StudioWindowFactories f = StudioWindows();
    f.browser = [](frmKivStudio* studio) { return std::make_unique<frmOutputSeqBrowser>(studio); };
    SetStudioWindowFactories(std::move(f));
}

// ---- selection, opening and sorting -----------------------------------------------------

int frmOutputSeqBrowser::currentProgram() const
{
    if (!mView)
        return 0;
    const QModelIndex cur = mView->gridPrograms->currentIndex();
    return cur.isValid() ? mView->gridModel->programAt(cur.row()) : 0;
}

void frmOutputSeqBrowser::selectProgramRow(int prog)
{
    if (!mView || prog < 1)
        return;
    const int row = mGrid.positionOf(prog);
    const QModelIndex index = mView->gridModel->index(row, std::max(0, mView->gridPrograms->currentIndex().column()));
    mView->gridPrograms->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mView->gridPrograms->scrollTo(index);
}

void frmOutputSeqBrowser::selectionChanged()
{
    if (IsSaveMode() || mBypassEvent || !mView)
        return;
    mExecuteInProgress = false;
    // A new row drops a waiting execute; file upkeep still runs.
    if (mPendingAction == 1) {
        mPendingAction = std::exchange(mPendingFileAction, 0);
        if (mPendingAction == 0)
            tmrUpdateState->stop();
    }
    UpdateFileButtons();
    const int n = currentProgram();
    mLastSelectedRow = mView->gridPrograms->currentIndex().row();
    if (n <= 0) {
        UpdateExecuteButtons();
        return;
    }
    if (mSelectionBusy)
        return;
    const QScopedValueRollback<bool> busy(mSelectionBusy, true);
    if (mStudio) {
        mStudio->ClearError();
        mStudio->mErrSource = QStringLiteral("Select KIV Program");
    }
    UpdateExecuteButtons();
    mOpenWhenRead = false;
    {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        OpenProgram(n);
    }
    if (mStudio)
        mStudio->mErrSource.clear();
    const bool read = !mStudio || mStudio->mErrDesc.isEmpty();
    if (read)
        UpdateExecuteButtons();
    // The second click of a double click came while the program was read.
    if (std::exchange(mOpenWhenRead, false) && read && mView && currentProgram() == n && !IsSaveMode())
        EditSelectedProgram();
}

void frmOutputSeqBrowser::ReselectProgramRow()
{
    // The same row again: its program is loaded afresh.
    selectionChanged();
}

void frmOutputSeqBrowser::OpenProgram(int n)
{
    if (!mWorker || n < 1 || n > ProgramsGrid::Programs)
        return;
    OutputSeqEditor& w = *mWorker;
    w.model.setActiveProgram(n);
    OutputSeqStore::ReadResult r;
    try {
        const QScopedValueRollback<bool> ignore(w.model.mIgnoreEvents, true);
        r = w.store().ReadProgram();
    } catch (const KivError& err) {
        if (mStudio && mStudio->mFrmKiv)
            mStudio->mFrmKiv->LogError(err.description());
        return;
    }
    UpdateProgramRow(n, r.form, r.crc ? qint16(*r.crc) : qint16(0));
    const ProgramRow& row = mGrid.row(n);
    if (r.form > 0 && row.fileExists) {
        showFileOf(row.path);
    } else if (r.form > 0) {
        // An untitled program: the worker writes it where its row says.
        try {
            const QScopedValueRollback<bool> ignore(w.model.mIgnoreEvents, true);
            QDir().mkpath(QFileInfo(row.path).absolutePath());
            w.store().CreateSequenceFile(row.path, false, false);
        } catch (const KivError& err) {
            if (mStudio && mStudio->mFrmKiv)
                mStudio->mFrmKiv->LogError(err.description());
        }
        ClearFileSelection();
    } else {
        ClearFileSelection();
    }
}

void frmOutputSeqBrowser::showFileOf(const QString& path)
{
    if (!mView)
        return;
    const QString folder = QFileInfo(path).absolutePath();
    if (QDir::cleanPath(currentFolder()) != QDir::cleanPath(folder)) {
        QTreeWidget* tree = mView->fldrView;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (QDir::cleanPath((*it)->data(0, kPathRole).toString()) == QDir::cleanPath(folder)) {
                tree->setCurrentItem(*it);
                break;
            }
    }
    QTreeWidget* list = mView->FileView;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, kPathRole).toString() == path) {
                const QSignalBlocker block(list);
                list->setCurrentItem(list->topLevelItem(i));
                list->scrollToItem(list->topLevelItem(i));
                return;
            }
        showFolder(currentFolder());
    }
}

void frmOutputSeqBrowser::ClearFileSelection()
{
    if (!mView)
        return;
    const QSignalBlocker block(mView->FileView);
    mView->FileView->clearSelection();
    mView->FileView->setCurrentItem(nullptr);
    mView->txtFileName->clear();
}

void frmOutputSeqBrowser::EditSelectedProgram()
{
    if (!mSeq || !mView)
        return;
    const int n = currentProgram();
    if (n <= 0)
        return;
    OutputSeqEditor& e = *mSeq;
    QString path = mGrid.row(n).path;
    const bool onDisk = mGrid.row(n).fileExists;
    if (!path.isEmpty() && path == e.model.mFileName && !e.model.FastMode()
        && (!e.model.fileDirty() || e.model.ActiveProgram() == n)) {
        e.model.setActiveProgram(n);
    } else {
        if (e.model.fileDirty()) {
            const int answer = PromptSave();
            if (answer == vbCancel || answer == vbYes)
                return;
        }
        try {
            BusyPointer busy;
            InitWaveCombos();
            if (onDisk && !path.isEmpty()) {
                e.OpenSequenceFile(path, n, 1);
            } else {
                e.model.setActiveProgram(n);
                OutputSeqStore::ReadResult r;
                {
                    const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
                    r = e.store().ReadProgram();
                }
                if (r.form == 0) {
                    QApplication::restoreOverrideCursor();
                    const int answer = MsgBox(QStringLiteral("Program #%1 not stored. Do you want to create a new program?").arg(n),
                                              vbYesNo | vbQuestion, QStringLiteral("Create Program"));
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                    if (answer != vbYes) {
                        e.HideSeq();
                        e.ClearAll();
                        return;
                    }
                    if (mStudio && mStudio->mFrmKiv)
                        mStudio->mFrmKiv->mnuEditInsert_Click();
                    e.model.setActiveProgram(n);
                    {
                        const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
                        e.store().ReadProgram();
                    }
                    RefreshPrograms();
                    path = mGrid.row(n).path;
                }
                if (path.isEmpty())
                    return;
                {
                    const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
                    QDir().mkpath(QFileInfo(path).absolutePath());
                    e.store().CreateSequenceFile(path, false, false);
                }
                e.OpenSequenceFile(path, n, 1);
                e.model.setFileExists(false);
            }
        } catch (const KivError& err) {
            MsgBox(QStringLiteral("There was a problem opening Program #%1.\r\n%2").arg(n).arg(err.description()),
                   vbCritical, QStringLiteral("Error Opening Program"));
            return;
        }
    }
    WindowRegistry::showAsChild(mFrmOutputSeq());
    WindowRegistry::activate(mFrmOutputSeq());
    // The user goes on in the segment table, on its first segment unless
    // a cell of it was chosen before.
    QTableView* segments = mEditorWindow->tblSegments;
    const QModelIndex current = segments->currentIndex();
    if (!current.isValid() || current.row() < OutputSeqModel::FirstSegmentRow)
        segments->setCurrentIndex(segments->model()->index(OutputSeqModel::FirstSegmentRow, OutputSeqModel::colFreq));
    segments->setFocus(Qt::OtherFocusReason);
    e.store().CheckWaveSubstitute();
    e.setExecutingProgramReport(mExecutingProgram);
    UpdateExecuteButtons();
}

void frmOutputSeqBrowser::SortProgramsByColumn(int column)
{
    if (!mView || column < 0 || column >= ProgramsGridModel::Columns)
        return;
    const int p = currentProgram();
    const int order = mSortOrder[size_t(column)] == 1 ? 2 : 1;
    mSortOrder[size_t(column)] = order;
    mGrid.sortBy(column, order == 2);
    mView->gridModel->sortColumn = column;
    mView->gridModel->sortOrder = order;
    mView->gridModel->changed();
    if (p >= 1) {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        selectProgramRow(p);
        mLastSelectedRow = mView->gridPrograms->currentIndex().row();
    }
}

// ---- execute and trigger ----------------------------------------------------------------

namespace {

QString colourName(unsigned vbColour)
{
    // 0x00BBGGRR.
    return QColor(int(vbColour & 0xFF), int((vbColour >> 8) & 0xFF), int((vbColour >> 16) & 0xFF)).name();
}

} // namespace

void frmOutputSeqBrowser::setButton(QPushButton* b, bool on, unsigned colour, const QString& caption)
{
    const QScopedValueRollback<bool> bypass(mBypassEvent, true);
    b->setChecked(on);
    b->setProperty("onColor", colour);
    b->setStyleSheet(on && colour != OutputSeqEditor::Shadow
                         ? QStringLiteral("QPushButton { background-color: %1; color: black; }").arg(colourName(colour))
                         : QString());
    if (!caption.isEmpty())
        b->setText(caption);
}

void frmOutputSeqBrowser::UpdateExecuteButtons()
{
    if (mBypassEvent || mExecuteInProgress || !mView || !mSeq)
        return;
    OutputSeqBrowserView& v = *mView;
    const ControllerEngine* ce = mStudio ? &mStudio->engine() : nullptr;
    const bool trans = ce && ce->frontPanel().transient();
    const bool soft = ce && ce->frontPanel().softStart();
    const unsigned softColour = 15116940;
    const int n = currentProgram();
    if (n > 0 && n == mExecutingProgram) {
        const OutputSeqEditor& e = *mSeq;
        QString name;
        if (e.model.ActiveProgram() == mExecutingProgram
            && e.model.staStatus.value(QStringLiteral("CRC")).text == GetProgNameCRC(mExecutingProgram, name)) {
            mFrmOutputSeq_ButtonsChanged();
            return;
        }
        setButton(v.cmdExecute, true, OutputSeqEditor::Green);
        if (!trans)
            setButton(v.cmdTrigger, false, OutputSeqEditor::Shadow, QStringLiteral("Transient"));
        else if (soft)
            setButton(v.cmdTrigger, true, softColour, QStringLiteral("Ramp"));
        else
            setButton(v.cmdTrigger, true, OutputSeqEditor::Yellow, QStringLiteral("Transient"));
    } else {
        setButton(v.cmdExecute, false, OutputSeqEditor::Shadow);
        if (trans && soft)
            setButton(v.cmdTrigger, true, softColour, QStringLiteral("Ramp"));
        else
            setButton(v.cmdTrigger, false, OutputSeqEditor::Shadow, QStringLiteral("Transient"));
    }
}

void frmOutputSeqBrowser::mFrmOutputSeq_ButtonsChanged()
{
    if (mBypassEvent || !mView || !mSeq || currentProgram() <= 0 || currentProgram() != mExecutingProgram)
        return;
    const OutputSeqEditor& e = *mSeq;
    QString name;
    if (e.model.ActiveProgram() != mExecutingProgram
        || e.model.staStatus.value(QStringLiteral("CRC")).text != GetProgNameCRC(mExecutingProgram, name))
        return;
    setButton(mView->cmdExecute, e.cmdExecute.value, e.cmdExecute.onColor);
    setButton(mView->cmdTrigger, e.cmdTrigger.value, e.cmdTrigger.onColor);
}

void frmOutputSeqBrowser::ExecuteSelectedProgram(QPushButton* button)
{
    if (!mView || !mSeq)
        return;
    const QScopedValueRollback<bool> running(mInExecute, true);
    QCoreApplication::processEvents();
    if (!mView || !mSeq)
        return;
    OutputSeqEditor& e = *mSeq;
    const bool execute = button == mView->cmdExecute;
    const bool on = button->isChecked();
    auto reset = [&] {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        button->setChecked(!on);
    };
    SeqSession& engine = mOwner.session();
    if (on) {
        const int n = currentProgram();
        if (n <= 0) {
            reset();
            return;
        }
        if (e.model.fileDirty()) {
            const QString verb = execute ? QStringLiteral("executing the Nominal values") : QStringLiteral("triggering the transient");
            const int answer = MsgBox(QStringLiteral("An output sequence for Program #%1 is currently being edited.\r\n"
                                                     "Press \"Yes\" to continue editing, \"No\" to discard changes or "
                                                     "\"Cancel\" to cancel %2.")
                                          .arg(e.model.ActiveProgram())
                                          .arg(verb),
                                      vbYesNoCancel | vbQuestion, QStringLiteral("Edit in Progress"));
            if (answer == vbYes) {
                WindowRegistry::activate(mFrmOutputSeq());
                reset();
                return;
            }
            if (answer != vbNo) {
                reset();
                return;
            }
            e.toolBar_ButtonClick(QStringLiteral("REVERT"));
        }
        const QString path = mGrid.row(n).path;
        const QString crc = mGrid.row(n).crc;
        try {
            BusyPointer busy;
            {
                const QScopedValueRollback<bool> bypass(mBypassEvent, true);
                const int mode = mEditorWindow && mEditorWindow->isVisible() ? 1 : 0;
                if (path.isEmpty()) {
                    // Nothing stored in that slot: nothing runs.
                    reset();
                    return;
                }
                InitWaveCombos();
                if (e.model.ProgCRC() != crc || e.model.mFileName != path) {
                    e.OpenSequenceFile(path, n, mode);
                } else {
                    e.model.setActiveProgram(n);
                    e.setExecutingProgramReport(mExecutingProgram);
                    e.UpdateGraph();
                }
            }
            mExecuteInProgress = true;
            if (execute) {
                e.setCmdExecute(true);
            } else {
                {
                    const QScopedValueRollback<bool> bypass(mBypassEvent, true);
                    engine.setTrans(false);
                    mView->cmdExecute->setChecked(true);
                }
                e.setCmdTrigger(true);
            }
        } catch (const KivError& err) {
            MsgBox(QStringLiteral("There was a problem performing the requested operation.\r\n") + err.description(),
                   vbCritical, QStringLiteral("Error"));
        }
        mExecuteInProgress = false;
        UpdateExecuteButtons();
        return;
    }
    // Released.
    BusyPointer busy;
    e.cmdTrigger.tag.clear();
    if (!execute) {
        engine.setTrans(false);
        return;
    }
    const bool engineExecuting = mStudio && mStudio->engine().frontPanel().executing();
    if (e.cmdExecute.value) {
        e.setCmdExecute(false);
    } else if (engineExecuting) {
        // Manual mode runs once the controller's own execute has ended.
        mExecuteInProgress = true;
        {
            const QScopedValueRollback<bool> bypass(mBypassEvent, true);
            engine.setTrans(false);
            mView->cmdTrigger->setChecked(false);
        }
        setPendingAction(1);
    } else {
        {
            const QScopedValueRollback<bool> bypass(mBypassEvent, true);
            engine.setTrans(false);
            mView->cmdTrigger->setChecked(false);
            if (mStudio)
                mStudio->SelectProgram(QStringLiteral("P0"));
            engine.setExecute(true);
        }
        mExecuteInProgress = false;
    }
}

bool frmOutputSeqBrowser::executeBusy() const
{
    frmViewEdit* engine = mStudio ? mStudio->mFrmKiv.data() : nullptr;
    return mInExecute || mExecuteInProgress || (engine && engine->exchangeWait() && engine->exchangeWait()->waiting());
}

void frmOutputSeqBrowser::queueClick(QPushButton* key)
{
    mQueuedClicks.emplace_back(key);
    tmrClickQueue->start();
}

void frmOutputSeqBrowser::runQueuedClick()
{
    if (executeBusy())
        return;
    while (!mQueuedClicks.empty()) {
        QPointer<QPushButton> key = mQueuedClicks.front();
        mQueuedClicks.pop_front();
        // A key that went away or was disabled meanwhile takes no click.
        if (key && key->isVisible() && key->isEnabled()) {
            key->click();
            // The next one waits for what this one started.
            if (executeBusy())
                return;
        }
    }
    tmrClickQueue->stop();
}

void frmOutputSeqBrowser::setPendingAction(int code)
{
    // A later action takes the place of one that has not run, but nothing
    // is lost: file upkeep waits beside an execute that waits its turn, and
    // two pieces of file upkeep become one whole rebuild.
    const auto files = [](int c) { return c == 2 || c == 3; };
    const auto merged = [&](int waiting, int next) { return files(waiting) ? 2 : next; };
    if (code == 1) {
        if (files(mPendingAction))
            mPendingFileAction = merged(mPendingFileAction, mPendingAction);
        mPendingAction = 1;
    } else if (mPendingAction == 1) {
        mPendingFileAction = merged(mPendingFileAction, code);
    } else {
        mPendingAction = merged(mPendingAction, code);
    }
    tmrUpdateState->start();
}

bool frmOutputSeqBrowser::pendingWorkMustWait() const
{
    const frmViewEdit* engine = mStudio ? mStudio->mFrmKiv.data() : nullptr;
    return mRefreshing || mSelectionBusy || mInExecute || mOpeningPrograms || mEnableLock
           || (engine && engine->exchangeWait() && engine->exchangeWait()->waiting())
           || QApplication::activeModalWidget();
}

void frmOutputSeqBrowser::tmrUpdateState_Timer()
{
    tmrUpdateState->stop();
    if (mPendingAction == 0)
        return;
    // The work waits while the controller is asked or the window is in the
    // middle of something (a question, a selection, a save).
    if (pendingWorkMustWait()) {
        tmrUpdateState->start();
        return;
    }
    if (mPendingAction != 1) {
        runFileAction(std::exchange(mPendingAction, 0));
        return;
    }
    // File upkeep does not wait with the execute.
    if (mPendingFileAction)
        runFileAction(std::exchange(mPendingFileAction, 0));
    if (mStudio && mStudio->engine().frontPanel().executing()) {
        tmrUpdateState->start();
        return;
    }
    mPendingAction = 0;
    mExecuteInProgress = false;
    if (mView)
        ExecuteSelectedProgram(mView->cmdExecute);
}

void frmOutputSeqBrowser::runFileAction(int code)
{
    if (code == 2) {
        // Files came, went or moved: the list and the rows are built again
        // from what is on disk, and the views with them.
        RefreshPrograms();
    } else if (code == 3) {
        FinishRename();
    }
}

void frmOutputSeqBrowser::FinishRename()
{
    // Nothing when the rename did not happen after all.
    if (!QFileInfo(mRenameNewPath).isFile())
        return;
    const QString name = QFileInfo(mRenameNewPath).fileName();
    if (mView)
        mView->txtFileName->setText(name);
    const int i = mFileList.indexOf(mRenameOldPath);
    if (i < 0)
        return;
    SequenceFileEntry& entry = mFileList.at(i);
    entry.FilePath = mRenameNewPath;
    entry.FileName = name;
    const qint16 crc = entry.ModCRC;
    // The rows that hold this sequence show it by its new name.
    const int form = name.right(1).toInt();
    for (int p = 1; p <= ProgramsGrid::Programs; ++p) {
        bool ok = false;
        const int rowCrc = mGrid.row(p).crc.toInt(&ok);
        if (ok && rowCrc == crc)
            UpdateProgramRow(p, form, crc);
    }
    if (mStudio)
        mStudio->mFrmKiv_ExecutingProgram(mExecutingProgram);
}

int frmOutputSeqBrowser::PromptSave()
{
    if (!mSeq)
        return vbCancel;
    OutputSeqEditor& e = *mSeq;
    WindowRegistry::activate(mFrmOutputSeq());
    QString folder, name;
    SplitPath(e.model.mFileName, folder, name);
    name = StripExtension(name);
    const int answer = MsgBox(QStringLiteral("Save changes to \"%1\"?").arg(name), vbYesNoCancel | vbQuestion,
                              QStringLiteral("Save Changes"));
    if (answer == vbYes) {
        if (e.model.mMode == 2) {
            e.toolBar_ButtonClick(QStringLiteral("SAVEAS"));
        } else {
            mSaveRequest = 0;
            SetOpenSaveMode(true);
            if (mView)
                mView->txtFileName->setText(name);
            if (mView)
                WindowRegistry::activate(mView);
        }
    } else if (answer == vbNo) {
        e.HideSeq();
        e.ClearAll();
    }
    return answer == vbYes || answer == vbNo ? answer : vbCancel;
}

// ---- program commands --------------------------------------------------------------------

bool frmOutputSeqBrowser::IsTestStepsPath(const QString& path)
{
    return SequenceFileList::inFolder(path, testStepsFolder());
}

void frmOutputSeqBrowser::UpdateProgramsMenu()
{
    if (!mView)
        return;
    const int n = currentProgram();
    const bool stored = n > 0 && !mGrid.row(n).path.isEmpty();
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    const bool files = clip && clip->hasUrls();
    auto enable = [&](int id, bool on) {
        if (QAction* a = mView->menuItem(id))
            a->setEnabled(on);
    };
    enable(24576, n > 0 && !stored);
    enable(24578, stored);
    enable(24579, stored);
    enable(24581, stored);
    enable(24580, n > 0 && files);
    enable(24586, true);
}

bool frmOutputSeqBrowser::gridKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!mView)
        return false;
    // In save mode Space turns the current row's check mark on or off.
    if (IsSaveMode()) {
        if (key != Qt::Key_Space)
            return false;
        toggleMark(currentProgram());
        return true;
    }
    if (key == Qt::Key_Space)
        return false;
    UpdateProgramsMenu();
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Home:
        ExecuteManualMode();
        break;
    case Qt::Key_F5:
        RefreshCommand();
        break;
    case Qt::Key_Insert:
        NewProgram();
        break;
    case Qt::Key_V:
        if (!ctrl)
            return false;
        PasteProgram();
        break;
    case Qt::Key_C:
        if (!ctrl)
            return false;
        CopyProgram();
        break;
    case Qt::Key_X:
        CopyProgram();
        DeleteProgram();
        break;
    case Qt::Key_Delete:
        DeleteProgram();
        break;
    default:
        return false;
    }
    if (mStudio && key != Qt::Key_Home && key != Qt::Key_F5)
        mStudio->mErrSource.clear();
    return true;
}

void frmOutputSeqBrowser::ExecuteManualMode()
{
    if (!mStudio)
        return;
    mStudio->mErrSource = QStringLiteral("Execute Manual Mode");
    mStudio->SelectProgram(QStringLiteral("P0"));
    mOwner.session().setExecute(true);
    if (mStudio)
        mStudio->mErrSource.clear();
}

void frmOutputSeqBrowser::RefreshCommand()
{
    if (mStudio && mStudio->mFrmKiv) {
        mStudio->mErrSource = QStringLiteral("Refresh Programs");
        mStudio->SelectProgram(QStringLiteral("P0"));
        // The session's copies of programs 1 to 99 are read again when needed.
        if (mStudio && mStudio->mFrmKiv) {
            Database& db = mStudio->mFrmKiv->mdb();
            for (int n = 1; n <= ProgramsGrid::Programs && db.isOpen(); ++n) {
                try {
                    Recordset prog = db.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), n));
                    if (prog.eof())
                        continue;
                    Recordset segs;
                    DeleteProgramSegments(db, prog, segs);
                } catch (const KivError&) {
                }
            }
        }
    }
    RefreshPrograms();
    if (mStudio)
        mStudio->mErrSource.clear();
}

void frmOutputSeqBrowser::NewProgram()
{
    const int n = currentProgram();
    QAction* item = mView ? mView->menuItem(24576) : nullptr;
    if (n <= 0 || !item || !item->isEnabled() || !mStudio || !mStudio->mFrmKiv)
        return;
    mStudio->mErrSource.clear();
    mStudio->SelectProgram(QStringLiteral("P%1").arg(n));
    if (mStudio && mStudio->mFrmKiv)
        mStudio->mFrmKiv->mnuEditInsert_Click();
    // The new program opens in the editor as a double click would.
    if (!mGrid.row(n).path.isEmpty())
        EditSelectedProgram();
}

void frmOutputSeqBrowser::DeleteProgram()
{
    const int n = currentProgram();
    QAction* item = mView ? mView->menuItem(24581) : nullptr;
    if (n <= 0 || !item || !item->isEnabled() || !mStudio || !mStudio->mFrmKiv)
        return;
    if (MsgBox(QStringLiteral("Are you sure you want to delete KIV Program #%1?").arg(n), vbYesNo | vbQuestion,
               QStringLiteral("Confirm KIV Program Delete"))
        != vbYes)
        return;
    mStudio->mErrSource.clear();
    if (n == mExecutingProgram) {
        // Manual mode runs before the program goes.
        mStudio->SelectProgram(QStringLiteral("P0"));
        mOwner.session().setExecute(true);
    }
    if (mSeq && mSeq->model.ActiveProgram() == n) {
        mSeq->HideSeq();
        mSeq->ClearAll();
    }
    if (!mStudio || !mStudio->mFrmKiv)
        return;
    mStudio->SelectProgram(QStringLiteral("P%1").arg(n));
    if (mStudio && mStudio->mFrmKiv)
        mStudio->mFrmKiv->mnuEditDelete_Click();
}

void frmOutputSeqBrowser::CopyProgram()
{
    const int n = currentProgram();
    auto* data = new QMimeData;
    if (n > 0 && !mGrid.row(n).path.isEmpty())
        data->setUrls({QUrl::fromLocalFile(mGrid.row(n).path)});
    else
        data->setUrls({});
    QGuiApplication::clipboard()->setMimeData(data);
}

void frmOutputSeqBrowser::PasteProgram()
{
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    if (!clip || !clip->hasUrls() || clip->urls().isEmpty())
        return;
    QString path = clip->urls().first().toLocalFile();
    if (path.isEmpty() || !IsSequenceFile(path))
        return;
    path = PlaceSequenceFile(path);
    CopySequenceToProgram(path, currentProgram());
}

bool frmOutputSeqBrowser::IsSequenceFile(const QString& path)
{
    const qsizetype at = path.lastIndexOf(QLatin1String(".fm"));
    if (at < 0)
        return false;
    const QString ext = path.mid(at);
    if (mView && !mView->cboFileType->currentText().contains(ext, Qt::CaseInsensitive) && mView->cboFileType->count() > 0)
        mView->cboFileType->setCurrentIndex(0);
    return true;
}

QString frmOutputSeqBrowser::PlaceSequenceFile(const QString& path)
{
    const QString root = QDir::cleanPath(sequenceRoot());
    const QString clean = QDir::cleanPath(path);
    // Inside the tree means below the root folder and its separator.
    if (clean.startsWith(root + QLatin1Char('/')) && !IsTestStepsPath(clean))
        return path;
    QString folder = currentFolder();
    if (IsTestStepsPath(folder))
        folder = root;
    const QString dest = QDir(folder).filePath(QFileInfo(clean).fileName());
    if (QDir::cleanPath(dest) == clean)
        return path;
    // A file of that name is replaced; the copy goes to a temporary name
    // first, so a failed copy keeps the old file.
    const QString temp = dest + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(clean, temp) || (QFile::exists(dest) && !QFile::remove(dest)) || !QFile::rename(temp, dest)) {
        QFile::remove(temp);
        MsgBox(QStringLiteral("Unable to create \"%1\".\r\nThe file could not be written.").arg(dest), vbCritical,
               QStringLiteral("Copy Output Sequence Failed"));
        return QString();
    }
    RefreshFiles();
    return dest;
}

void frmOutputSeqBrowser::CopySequenceToProgram(const QString& path, int n)
{
    if (path.isEmpty() || n < 1 || !mWorker || !mView)
        return;
    BusyPointer busy;
    {
        const QScopedValueRollback<bool> bypass(mBypassEvent, true);
        selectProgramRow(n);
    }
    UpdateExecuteButtons();
    if (mSeq && mSeq->model.ActiveProgram() == n) {
        mSeq->HideSeq();
        mSeq->ClearAll();
    }
    // The editor may hold this very file (it was just opened or saved
    // there): it lets go while the copy reads the file.
    std::optional<OutputSeqStore::HoldLetGo> letGo;
    if (mSeq)
        letGo.emplace(mSeq->store(), path);
    OutputSeqEditor& w = *mWorker;
    try {
        InitWaveCombos();
        if (!mWorkerCombos && mOwner.session().mMaxWaveforms > 0) {
            w.InitWaveCombo();
            mWorkerCombos = true;
        }
        {
            const QScopedValueRollback<bool> ignore(w.model.mIgnoreEvents, true);
            w.OpenSequenceFile(path, -1, 0);
        }
        if (w.model.mWaveSubstitute) {
            QApplication::restoreOverrideCursor();
            MsgBox(QStringLiteral("This output sequence cannot be copied because it uses one or more waveform numbers "
                                  "that are not supported by your KIV. Open this output sequence to view and edit the "
                                  "waveforms."),
                   vbExclamation, QStringLiteral("Waveform Not Supported"));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            w.ClearAll();
            return;
        }
        const QScopedValueRollback<bool> ignore(w.model.mIgnoreEvents, true);
        w.store().CloseSequenceDatabase();
        Database db = Database::open(path, Database::ReadOnly);
        w.store().StoreProgram(db, n, 1);
    } catch (const KivError& err) {
        MsgBox(QStringLiteral("The file \"%1\" could not be copied. It is the wrong type or the file is damaged.\r\n%2")
                   .arg(path, err.description()),
               vbCritical, QStringLiteral("Copy Output Sequence Failed"));
    }
    RefreshPrograms();
    ReselectProgramRow();
}

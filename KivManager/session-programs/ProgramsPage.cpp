/*
 * Shows a session's programs and segments as a tree beside the fields of the selected node, and
 * reports the user's choices in it as signals. ProgramNodes supplies the tree: its Reset signal
 * rebuilds the whole, its NodeChanged signal updates one program in place, and a node opened or
 * closed by hand goes back to it through SetExpanded. Items are looked up by key in mNodes, which
 * holds plain pointers and so must change together with the tree. Rebuilding, clearing and
 * selecting from code block the tree's signals, so that they are not taken for the user's actions.
 */
#include "ProgramsPage.h"

#include "PhaseGridView.h"
#include "ProgramView.h"
#include "Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

ProgramTree::ProgramTree(QWidget* parent) : QTreeWidget(parent) {}

void ProgramTree::keyPressEvent(QKeyEvent* e)
{
    emit keyDown(e->key(), e->modifiers());
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier)) {
        // Accepting the key also keeps it from the page's own keyPressEvent, which would emit
        // selectAllPrograms a second time when no node is selected.
        e->accept();   // not the tree's own select-all
        return;
    }
    // Taken after keyDown, whose handlers may change the current item. Down from "Program 3" then
    // reports "Program 4", while Down on the last node moves nothing and reports nothing.
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(e);
    if (currentItem() != before && currentItem())
        emit nodeClick(currentItem());
}

void ProgramTree::mousePressEvent(QMouseEvent* e)
{
    // There are 1440 twips to the inch, so at 96 dpi an x of 10 pixels is sent as 150.
    emit mouseDown(e->button(), e->modifiers(), e->position().x() * 1440.0 / Twips::dpi());
    // Looked up after the handlers of mouseDown have run, in case they changed the tree. The
    // pointer is only compared on release, never followed.
    mPressed = itemAt(e->position().toPoint());
    QTreeWidget::mousePressEvent(e);
}

void ProgramTree::mouseReleaseEvent(QMouseEvent* e)
{
    QTreeWidget::mouseReleaseEvent(e);
    // A click on a node (a right click too, before its menu) selects and
    // shows it, whatever keys are held.
    QTreeWidgetItem* item = itemAt(e->position().toPoint());
    // Press and release must meet on one item: pressing on "Program 3" and letting go over
    // "Program 4" chooses neither.
    if (item && item == mPressed && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)) {
        setCurrentItem(item);
        // Ctrl+click on a selected node deselects it in the base class; this selects it again.
        item->setSelected(true);
        emit nodeClick(item);
    }
    // mouseUp goes out after nodeClick, so its handlers find the clicked node already selected and
    // shown.
    mPressed = nullptr;
    emit mouseUp(e->button(), e->globalPosition().toPoint());
}

namespace {
// Ties a numbered edit field to its caption and its database column. The index is both the place
// in num and the number in the object name.
struct Field {
    int index;
    const char* label;
    const char* field;
};
// The constructor picks these entries by position and numField() searches them by index, so
// reordering the rows would move fields on the page.
const Field kSteady[] = {{0, "Freq:", "FREQ"},
                         {1, "Ilim:", "CURR:LIM"},
                         {2, "Ratio:", "XFMRRATIO"},
                         {3, "IprA:", "CURR:PROT:LEV"},
                         {4, "IprT:", "CURR:PROT:TOUT"}};
const Field kTransient[] = {{14, "Events:", "EVENTS"}};
const Field kSegment[] = {{15, "Freq:", "FSEG"}, {16, "Duration:", "TSEG"}};

// The tree's pictures, 11 x 11 pixels.
QIcon treePicture(QChar mark)
{
    QPixmap pm(11, 11);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 128));
    if (mark == QLatin1Char('^')) {
        p.drawLine(1, 8, 5, 2);
        p.drawLine(5, 2, 9, 8);
    } else {
        // The outline of a 10 x 10 rectangle covers pixels 0 to 10 and so fills the 11 x 11
        // picture. Any mark but '^' gets this box with a bar; '+' adds the upright stroke.
        p.drawRect(0, 0, 10, 10);
        p.drawLine(2, 5, 8, 5);
        if (mark == QLatin1Char('+'))
            p.drawLine(5, 2, 5, 8);
    }
    return QIcon(pm);
}

// The item role that keeps a node's picture mark, next to the key in Qt::UserRole; an icon alone
// could not be read back as a mark.
constexpr int kImageRole = Qt::UserRole + 1;
} // namespace

// Searches the three field tables by control number: 1 gives "CURR:LIM" and 15 gives "FSEG". A
// number without a field, such as 5, gives a null string.
QString ProgramsPage::numField(int index)
{
    for (const Field& f : kSteady)
        if (f.index == index)
            return QString::fromLatin1(f.field);
    for (const Field& f : kTransient)
        if (f.index == index)
            return QString::fromLatin1(f.field);
    for (const Field& f : kSegment)
        if (f.index == index)
            return QString::fromLatin1(f.field);
    return QString();
}

// Keeps references to both cell grids, so they must outlive the page.
ProgramsPage::ProgramsPage(PhaseGrid& programCells, PhaseGrid& segmentCells, QWidget* parent)
    : SessionPage(QStringLiteral("Programs"), QStringLiteral("Programs"), parent), programCells(programCells),
      segmentCells(segmentCells)
{
    setObjectName(QStringLiteral("fra1"));
    trvProgSeg = new ProgramTree(this);
    trvProgSeg->setObjectName(QStringLiteral("trvProgSeg"));
    trvProgSeg->setHeaderHidden(true);
    trvProgSeg->setRootIsDecorated(false);
    trvProgSeg->setIndentation(Twips::toPixels(165));
    trvProgSeg->setIconSize(QSize(11, 11));
    // With no branch arrows and no opening by double click, a node opens through the tree's own
    // keys or through ProgramNodes.
    trvProgSeg->setExpandsOnDoubleClick(false);
    connect(trvProgSeg, &ProgramTree::nodeClick, this, &ProgramsPage::nodeClick);
    // Opening or closing a program node is the session's (its picture
    // follows); a segment node has no children to open.
    auto expand = [this](QTreeWidgetItem* n, bool open) {
        // If this comes back as NodeChanged, showProgramNode() finds the item already in the
        // wanted state and leaves it alone, so the two do not chase each other.
        if (!n->parent() && mProgramNodes)
            mProgramNodes->SetExpanded(ProgramView::programOfKey(keyOf(n)), open);
    };
    connect(trvProgSeg, &QTreeWidget::itemExpanded, this, [expand](QTreeWidgetItem* n) { expand(n, true); });
    connect(trvProgSeg, &QTreeWidget::itemCollapsed, this, [expand](QTreeWidgetItem* n) { expand(n, false); });

    // Index -1 makes a plain caption, with no object name and no place in lbl, for labels that
    // nothing needs to reach later.
    auto label = [this](int index, const QString& text, QWidget* parent) {
        auto* l = new QLabel(text, parent);
        if (index >= 0) {
            l->setObjectName(QStringLiteral("lbl%1").arg(index));
            lbl[size_t(index)] = l;
        }
        return l;
    };
    // Puts the caption in column col and the edit field in col + 1. For kSteady[3] at row 2,
    // column 2, "IprA:" becomes lbl5 in column 2 and num3 lands in column 3.
    auto makeNum = [this, &label](const Field& f, int lblIndex, QWidget* box, QGridLayout* grid, int row, int col) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QStringLiteral("num%1").arg(f.index));
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")));
        num[size_t(f.index)] = e;
        grid->addWidget(label(lblIndex, QString::fromLatin1(f.label), box), row, col);
        grid->addWidget(e, row, col + 1);
        return e;
    };

    auto* view = new QWidget(this);
    auto* right = new QVBoxLayout(view);
    right->setContentsMargins(0, 0, 0, 0);

    // fra(2): the program's steady state values and its phase grid.
    frames[0] = new QGroupBox(QStringLiteral("Program X Steady State Values"), view);
    frames[0]->setObjectName(QStringLiteral("fra2"));
    auto* g2 = new QGridLayout(frames[0]);
    cbo[0] = new QComboBox(frames[0]);
    cbo[0]->setObjectName(QStringLiteral("cbo0"));
    cbo[0]->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    cbo[1] = new QComboBox(frames[0]);
    cbo[1]->setObjectName(QStringLiteral("cbo1"));
    // These are the same two words that a program file may hold for a coupling.
    cbo[1]->addItems({QStringLiteral("DIRECT"), QStringLiteral("XFMR")});
    g2->addWidget(new QLabel(QStringLiteral("Form:"), frames[0]), 0, 0);
    g2->addWidget(cbo[0], 0, 1);
    g2->addWidget(new QLabel(QStringLiteral("Coupling:"), frames[0]), 1, 0);
    g2->addWidget(cbo[1], 1, 1);
    // The order of creation is also the default Tab order: after the combo boxes come Ratio, Freq,
    // Ilim, IprA and IprT.
    makeNum(kSteady[2], -1, frames[0], g2, 2, 0);
    makeNum(kSteady[0], -1, frames[0], g2, 0, 2);
    makeNum(kSteady[1], -1, frames[0], g2, 1, 2);
    makeNum(kSteady[3], 5, frames[0], g2, 2, 2);
    makeNum(kSteady[4], 6, frames[0], g2, 3, 2);
    g2->addWidget(label(7, QStringLiteral("x100 msec"), frames[0]), 3, 4);
    programGrid = new PhaseGridView(programCells, frames[0]);
    programGrid->setObjectName(QStringLiteral("table3"));
    // The grid below the fields, so that the page keeps to the window's width.
    g2->addWidget(programGrid, 4, 0, 1, 6, Qt::AlignTop | Qt::AlignLeft);
    // Column 5 and row 5 hold no field; they take the spare room so that the fields stay together
    // at the top left.
    g2->setColumnStretch(5, 1);
    g2->setRowStretch(5, 1);
    right->addWidget(frames[0]);

    auto* transientRow = new QHBoxLayout;
    // fra(3): the program's transient.
    frames[1] = new QGroupBox(QStringLiteral("Transient"), view);
    frames[1]->setObjectName(QStringLiteral("fra3"));
    auto* g3 = new QGridLayout(frames[1]);
    makeNum(kTransient[0], 8, frames[1], g3, 0, 0);
    // The arrays are indexed by control number, so places without a control on this page stay null
    // and a loop over them must check for that.
    ckb[6] = new QCheckBox(QStringLiteral("Auto RMS"), frames[1]);
    ckb[6]->setObjectName(QStringLiteral("ckb6"));
    g3->addWidget(ckb[6], 1, 0, 1, 2);
    // Radio buttons with the same parent exclude each other, so checking one clears the other;
    // showFieldPair() counts on this.
    optTransBased[0] = new QRadioButton(QStringLiteral("Time Based"), frames[1]);
    optTransBased[0]->setObjectName(QStringLiteral("optTransBased0"));
    optTransBased[1] = new QRadioButton(QStringLiteral("Cycle Based"), frames[1]);
    optTransBased[1]->setObjectName(QStringLiteral("optTransBased1"));
    g3->addWidget(optTransBased[0], 2, 0, 1, 2);
    g3->addWidget(optTransBased[1], 3, 0, 1, 2);
    g3->addWidget(label(9, QStringLiteral("Segments:"), frames[1]), 4, 0);
    g3->addWidget(label(10, QString(), frames[1]), 4, 1);
    g3->setRowStretch(5, 1);
    transientRow->addWidget(frames[1]);

    // fra(4): the selected segment and its phase grid.
    frames[2] = new QGroupBox(QStringLiteral("Transient Segment X"), view);
    frames[2]->setObjectName(QStringLiteral("fra4"));
    auto* g4 = new QGridLayout(frames[2]);
    makeNum(kSegment[0], 11, frames[2], g4, 0, 0);
    makeNum(kSegment[1], 12, frames[2], g4, 1, 0);
    g4->addWidget(label(13, QStringLiteral("Sec"), frames[2]), 1, 2);
    g4->addWidget(label(14, QStringLiteral("1 Cycle"), frames[2]), 1, 3);
    // "1 Cycle" stands in for the duration field and its "Sec", so it starts hidden;
    // showFieldPair() swaps them.
    lbl[14]->hide();
    segmentGrid = new PhaseGridView(segmentCells, frames[2]);
    segmentGrid->setObjectName(QStringLiteral("table4"));
    g4->addWidget(segmentGrid, 2, 0, 1, 5, Qt::AlignTop | Qt::AlignLeft);
    g4->setColumnStretch(4, 1);
    g4->setRowStretch(3, 1);
    transientRow->addWidget(frames[2], 1);
    right->addLayout(transientRow);
    right->addStretch(1);

    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    trvProgSeg->setMinimumWidth(trvProgSeg->fontMetrics().horizontalAdvance(QStringLiteral("Segment 100")) * 2);
    split->addWidget(trvProgSeg, 1);
    split->addWidget(view, 3);

    // Ctrl+A (Ctrl+Alt+A) in the tree, or anywhere on the page while no
    // node is selected, walks every program.
    connect(trvProgSeg, &ProgramTree::keyDown, this, [this](int key, Qt::KeyboardModifiers m) {
        if (key == Qt::Key_A && (m & Qt::ControlModifier))
            emit selectAllPrograms(m & Qt::AltModifier);
    });
    // Must come last: it uses lbl[10] and the frames, which have to exist by then. The page thus
    // starts empty with its frames hidden.
    databaseClosed();
}

void ProgramsPage::setNodeImage(QTreeWidgetItem* node, QChar image)
{
    struct Picture {
        QVariant mark;
        QIcon icon;
    };
    // Each picture is drawn once, on the first call, and then shared by the nodes that show it.
    static const Picture plus{QVariant(QStringLiteral("+")), treePicture(QLatin1Char('+'))};
    static const Picture minus{QVariant(QStringLiteral("-")), treePicture(QLatin1Char('-'))};
    static const Picture seg{QVariant(QStringLiteral("^")), treePicture(QLatin1Char('^'))};
    if (!node)
        return;
    const Picture* p = image == QLatin1Char('+')   ? &plus
                       : image == QLatin1Char('-') ? &minus
                       : image == QLatin1Char('^') ? &seg
                                                   : nullptr;
    if (p) {
        node->setData(0, kImageRole, p->mark);
        node->setIcon(0, p->icon);
    } else {
        // An unknown mark is kept without an icon; a null character clears both, and nodeImage()
        // then returns a null character.
        node->setData(0, kImageRole, image.isNull() ? QVariant() : QVariant(QString(image)));
        node->setIcon(0, QIcon());
    }
}

QChar ProgramsPage::nodeImage(const QTreeWidgetItem* node) const
{
    const QString s = node ? node->data(0, kImageRole).toString() : QString();
    return s.isEmpty() ? QChar() : s.at(0);
}

void ProgramsPage::setNodes(ProgramNodes* nodes)
{
    // Without this the page would go on following the previous session, or would be connected
    // twice if given the same object again.
    if (mProgramNodes)
        disconnect(mProgramNodes, nullptr, this, nullptr);
    mProgramNodes = nodes;
    if (nodes) {
        connect(nodes, &ProgramNodes::Reset, this, &ProgramsPage::showProgramNodes);
        connect(nodes, &ProgramNodes::NodeChanged, this, &ProgramsPage::showProgramNode);
    }
    showProgramNodes();
}

void ProgramsPage::showProgramNodes()
{
    QTreeWidget* tree = trvProgSeg;
    // The expanding below would otherwise reach the itemExpanded handler and be written back to
    // ProgramNodes as if the user had done it.
    QSignalBlocker block(tree);
    tree->setUpdatesEnabled(false);
    tree->clear();
    // clear() has deleted the items, so their pointers must go from the index too.
    mNodes.clear();
    if (mProgramNodes && mProgramNodes->loaded()) {
        QList<QTreeWidgetItem*> roots;
        roots.reserve(kProgramNodes);
        for (int p = 0; p < kProgramNodes; ++p) {
            const ProgramNodes::Node& n = mProgramNodes->node(p);
            auto* node = new QTreeWidgetItem;
            const QString key = ProgramView::programKey(p);
            node->setText(0, p == 0 ? QStringLiteral("Manual Mode") : QStringLiteral("Program %1").arg(p));
            node->setData(0, Qt::UserRole, key);
            node->setForeground(0, n.stored ? QColor(0, 0, 0) : kGrayText);
            mNodes.insert(key, node);
            setNodeImage(node, n.picture);
            addSegmentNodes(node, p, n.segments);
            roots << node;
        }
        tree->addTopLevelItems(roots);
        // Expanding has to wait until the nodes are in the tree, since an item outside a tree
        // ignores setExpanded().
        for (int p = 0; p < kProgramNodes; ++p)
            if (mProgramNodes->node(p).expanded)
                roots[p]->setExpanded(true);
    }
    tree->setUpdatesEnabled(true);
}

// Updates one program's item in place rather than rebuilding it, and touches only what differs.
// With segments 1, 2, 3 shown and 1, 2, 4 in the program, node 3 is removed and node 4 added.
void ProgramsPage::showProgramNode(int program)
{
    QTreeWidgetItem* item = node(ProgramView::programKey(program));
    if (!item || !mProgramNodes)
        return;
    const ProgramNodes::Node& n = mProgramNodes->node(program);
    const QColor colour = n.stored ? QColor(0, 0, 0) : kGrayText;
    if (item->foreground(0).color() != colour)
        item->setForeground(0, colour);
    // Segment nodes the program no longer has go; the ones it gained come
    // after the ones shown.
    QList<int> shown;
    // Runs backwards because removeNode() deletes the child and shifts those after it; prepending
    // keeps shown in tree order.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = item->child(i);
        const int seg = ProgramView::segmentOfKey(keyOf(child));
        if (n.segments.contains(seg))
            shown.prepend(seg);
        else
            removeNode(child);
    }
    QList<int> added;
    for (int seg : n.segments)
        if (!shown.contains(seg))
            added << seg;
    addSegmentNodes(item, program, added);
    if (nodeImage(item) != n.picture)
        setNodeImage(item, n.picture);
    if (item->isExpanded() != n.expanded) {
        QSignalBlocker block(trvProgSeg);
        item->setExpanded(n.expanded);
    }
}

namespace {
// A segment node. Its caption ("Segment 3"), key ("P5S3") and picture
// ("^") follow from its numbers and are made when asked for, so that the
// hundred nodes of a program cost little to add; anything set on the node
// afterwards holds over them.
class SegmentNode : public QTreeWidgetItem {
public:
    SegmentNode(int program, int segment) : mProgram(program), mSegment(segment) {}

    QVariant data(int column, int role) const override
    {
        // Anything set on the node, and any role not made here (bit 0), comes from the base class.
        if (column != 0 || (mSet & bit(role)) || bit(role) == 0)
            return QTreeWidgetItem::data(column, role);
        static const QVariant mark(QStringLiteral("^"));
        static const QVariant picture(treePicture(QLatin1Char('^')));
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString(QStringLiteral("Segment ") + QString::number(mSegment));
        case Qt::UserRole:
            return ProgramView::segmentKey(mProgram, mSegment);
        case kImageRole:
            return mark;
        default: // Qt::DecorationRole
            return picture;
        }
    }

    void setData(int column, int role, const QVariant& value) override
    {
        // Marked before the value is stored, because the base class announces the change and a
        // view may read data() at once. An empty value counts as set too: clearing the picture
        // with setNodeImage() does not bring "^" back.
        if (column == 0)
            mSet |= bit(role);
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    // Gives each role made on demand its own bit in mSet; a node whose text and key were both set
    // holds 1 + 2 = 3.
    static int bit(int role)
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: // one value in a tree item
            return 1;
        case Qt::UserRole:
            return 2;
        case kImageRole:
            return 4;
        case Qt::DecorationRole:
            return 8;
        default:
            return 0;
        }
    }

    int mProgram;
    int mSegment;
    int mSet = 0; // the roles set on the node itself
};

// Room in the key index for every node a full tree has (100 programs of up
// to 100 segments), so that adding segment nodes does not grow it step by step.
constexpr qsizetype kNodesOfAFullTree = 101 * 101;
} // namespace

QTreeWidgetItem* ProgramsPage::addSegmentNode(QTreeWidgetItem* programNode, int program, int segment)
{
    auto* child = new SegmentNode(program, segment);
    if (programNode)
        programNode->addChild(child);
    // An entry already under this key would be replaced, so the segment must not have a node yet.
    mNodes.insert(ProgramView::segmentKey(program, segment), child);
    return child;
}

void ProgramsPage::addSegmentNodes(QTreeWidgetItem* programNode, int program, const QList<int>& segments)
{
    if (!programNode || segments.isEmpty())
        return;
    // A full tree has 100 program keys and 100 x 100 segment keys, 10,100 in all, which fits in
    // 10,201. Checked on each call, as clearing the index may give the room back.
    if (mNodes.capacity() < kNodesOfAFullTree)
        mNodes.reserve(kNodesOfAFullTree);
    // Must build the same key as ProgramView::segmentKey(), which the node itself reports: "P5S"
    // and 3 give "P5S3".
    const QString prefix = ProgramView::programKey(program) + QLatin1Char('S');
    QList<QTreeWidgetItem*> children;
    children.reserve(segments.size());
    for (int segment : segments) {
        children << new SegmentNode(program, segment);
        mNodes.insert(prefix + QString::number(segment), children.last());
    }
    programNode->addChildren(children);
}

void ProgramsPage::removeNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Deleting a program node deletes its segment nodes as well, so their keys go first. One level
    // is enough, since segment nodes have no children.
    for (int i = 0; i < node->childCount(); ++i)
        mNodes.remove(keyOf(node->child(i)));
    mNodes.remove(keyOf(node));
    delete node;
}

QTreeWidgetItem* ProgramsPage::node(const QString& key) const
{
    return mNodes.value(key, nullptr);
}

QString ProgramsPage::keyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// Falls back to the current item when nothing is selected, so a node that has only the focus still
// counts.
QTreeWidgetItem* ProgramsPage::selectedNode() const
{
    const QList<QTreeWidgetItem*> sel = trvProgSeg->selectedItems();
    if (!sel.isEmpty())
        return sel.front();
    return trvProgSeg->currentItem();
}

int ProgramsPage::selectedProgram() const
{
    const QTreeWidgetItem* node = selectedNode();
    if (!node)
        return -1;
    // A segment node answers for its parent: "P5S2" leads to "P5" and so to 5.
    return ProgramView::programOfKey(keyOf(node->parent() ? node->parent() : node));
}

// Gives 0 for a program node and also when there is no node; selectedProgram() tells the two apart
// with its -1.
int ProgramsPage::selectedSegment() const
{
    const QTreeWidgetItem* node = selectedNode();
    if (!node || !node->parent())
        return 0;
    return ProgramView::segmentOfKey(keyOf(node));
}

bool ProgramsPage::selectNode(const QString& key)
{
    QTreeWidgetItem* n = node(key);
    if (!n)
        return false;
    selectNode(n);
    return true;
}

void ProgramsPage::selectNode(QTreeWidgetItem* n)
{
    QSignalBlocker block(trvProgSeg);
    trvProgSeg->setCurrentItem(n);
    if (n)
        n->setSelected(true);
}

void ProgramsPage::showFieldPair(bool cycle)
{
    {
        // Both buttons are blocked because checking one also unchecks the other, and each would
        // report its change.
        QSignalBlocker b0(optTransBased[0]);
        QSignalBlocker b1(optTransBased[1]);
        optTransBased[cycle ? 1 : 0]->setChecked(true);
    }
    lbl[14]->setVisible(cycle);
    num[16]->setVisible(!cycle);
    lbl[13]->setVisible(!cycle);
}

// The radio button itself holds this state; until showFieldPair() or the user checks one, the
// answer is false.
bool ProgramsPage::cycleBased() const
{
    return optTransBased[1]->isChecked();
}

void ProgramsPage::refreshGrids()
{
    programGrid->refresh();
    segmentGrid->refresh();
}

// Leaves the connection to ProgramNodes in place, so a later Reset fills the tree again.
void ProgramsPage::databaseClosed()
{
    {
        QSignalBlocker block(trvProgSeg);
        trvProgSeg->clear();
        mNodes.clear();
    }
    for (QLineEdit* e : num)
        if (e)
            e->clear();
    lbl[10]->clear();
    for (QGroupBox* f : frames)
        f->hide();
}

void ProgramsPage::keyPressEvent(QKeyEvent* e)
{
    // Reached when the focused child passes the key on. With a node selected or current, the key
    // goes to the base class instead.
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier) && !selectedNode()) {
        emit selectAllPrograms(e->modifiers() & Qt::AltModifier);
        e->accept();
        return;
    }
    SessionPage::keyPressEvent(e);
}

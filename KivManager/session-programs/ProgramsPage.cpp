#include "ProgramsPage.h"

#include <QPainter>

#include "Database.h"
#include "KivError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

ProgramTree::ProgramTree(QWidget* parent) : QTreeWidget(parent)
{
    connect(this, &QTreeWidget::itemClicked, this, [this] { emit nodeClick(); });
}

void ProgramTree::keyPressEvent(QKeyEvent* e)
{
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(e);
    if (currentItem() != before)
        emit nodeClick();
}

namespace {
struct Field {
    int index;
    const char* label;
    const char* field;
};
const Field kSteady[] = {{0, "Freq:", "FREQ"},
                         {1, "Ilim:", "CURR:LIM"},
                         {2, "Ratio:", "XFMRRATIO"},
                         {3, "IprA:", "CURR:PROT:LEV"},
                         {4, "IprT:", "CURR:PROT:TOUT"}};
const Field kTransient[] = {{14, "Events:", "EVENTS"}};
const Field kSegment[] = {{15, "Freq:", "FSEG"}, {16, "Duration:", "TSEG"}};

QString nodeKey(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}
} // namespace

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

ProgramsPage::ProgramsPage(QWidget* parent)
    : SessionPage(QStringLiteral("Programs"), QStringLiteral("Programs"), parent)
{
    setObjectName(QStringLiteral("fra1"));
    trvProgSeg = new ProgramTree(this);
    trvProgSeg->setObjectName(QStringLiteral("trvProgSeg"));
    trvProgSeg->setHeaderHidden(true);
    connect(trvProgSeg, &ProgramTree::nodeClick, this, &ProgramsPage::nodeClick);

    auto makeNum = [this](const Field& f, QGroupBox* box, QGridLayout* grid, int row, int col) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QStringLiteral("num%1").arg(f.index));
        num[size_t(f.index)] = e;
        grid->addWidget(new QLabel(QString::fromLatin1(f.label), box), row, col);
        grid->addWidget(e, row, col + 1);
        return e;
    };

    auto* view = new QWidget(this);
    auto* right = new QVBoxLayout(view);
    right->setContentsMargins(0, 0, 0, 0);

    // fra(2): the program's steady state values.
    frames[0] = new QGroupBox(QStringLiteral("Program X Steady State Values"), view);
    frames[0]->setObjectName(QStringLiteral("fra2"));
    auto* g2 = new QGridLayout(frames[0]);
    cbo[0] = new QComboBox(frames[0]);
    cbo[0]->setObjectName(QStringLiteral("cbo0"));
    cbo[1] = new QComboBox(frames[0]);
    cbo[1]->setObjectName(QStringLiteral("cbo1"));
    g2->addWidget(new QLabel(QStringLiteral("Form:"), frames[0]), 0, 0);
    g2->addWidget(cbo[0], 0, 1);
    makeNum(kSteady[0], frames[0], g2, 0, 2);
    makeNum(kSteady[1], frames[0], g2, 0, 4);
    g2->addWidget(new QLabel(QStringLiteral("Coupling:"), frames[0]), 1, 0);
    g2->addWidget(cbo[1], 1, 1);
    makeNum(kSteady[2], frames[0], g2, 1, 2);
    makeNum(kSteady[3], frames[0], g2, 1, 4);
    makeNum(kSteady[4], frames[0], g2, 2, 4);
    g2->addWidget(new QLabel(QStringLiteral("x100 msec"), frames[0]), 2, 6);
    ckb[6] = new QCheckBox(QStringLiteral("Auto RMS"), frames[0]);
    ckb[6]->setObjectName(QStringLiteral("ckb6"));
    g2->addWidget(ckb[6], 2, 0, 1, 2);
    for (int c : {1, 3, 5})
        g2->setColumnStretch(c, 1);
    right->addWidget(frames[0]);

    programGrid = new QTableWidget(view);
    programGrid->setObjectName(QStringLiteral("table3"));
    right->addWidget(programGrid, 1);

    auto* transientRow = new QHBoxLayout;
    // fra(3): the program's transient.
    frames[1] = new QGroupBox(QStringLiteral("Transient"), view);
    frames[1]->setObjectName(QStringLiteral("fra3"));
    auto* g3 = new QGridLayout(frames[1]);
    makeNum(kTransient[0], frames[1], g3, 0, 0);
    g3->addWidget(new QLabel(QStringLiteral("Segments:"), frames[1]), 1, 0);
    lblSegments = new QLabel(frames[1]);
    lblSegments->setObjectName(QStringLiteral("lbl10"));
    g3->addWidget(lblSegments, 1, 1);
    optTransBased[0] = new QRadioButton(QStringLiteral("Time Based"), frames[1]);
    optTransBased[1] = new QRadioButton(QStringLiteral("Cycle Based"), frames[1]);
    g3->addWidget(optTransBased[0], 2, 0, 1, 2);
    g3->addWidget(optTransBased[1], 3, 0, 1, 2);
    transientRow->addWidget(frames[1]);

    // fra(4): the selected segment.
    frames[2] = new QGroupBox(QStringLiteral("Transient Segment X"), view);
    frames[2]->setObjectName(QStringLiteral("fra4"));
    auto* g4 = new QGridLayout(frames[2]);
    makeNum(kSegment[0], frames[2], g4, 0, 0);
    makeNum(kSegment[1], frames[2], g4, 1, 0);
    g4->addWidget(new QLabel(QStringLiteral("Sec"), frames[2]), 1, 2);
    lblOneCycle = new QLabel(QStringLiteral("1 Cycle"), frames[2]);
    lblOneCycle->setObjectName(QStringLiteral("lbl14"));
    lblOneCycle->hide();
    g4->addWidget(lblOneCycle, 2, 1);
    transientRow->addWidget(frames[2], 1);
    right->addLayout(transientRow);

    segmentGrid = new QTableWidget(view);
    segmentGrid->setObjectName(QStringLiteral("table4"));
    right->addWidget(segmentGrid, 1);
    for (QTableWidget* t : {programGrid, segmentGrid})
        t->verticalHeader()->setVisible(false);

    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    trvProgSeg->setMinimumWidth(trvProgSeg->fontMetrics().horizontalAdvance(QStringLiteral("Segment 100")) * 2);
    split->addWidget(trvProgSeg, 1);
    split->addWidget(view, 3);
    databaseClosed();
}

namespace {
// The tree's pictures: "+" for a program with segments, "^" for a segment.
QIcon treePicture(QChar mark)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 128));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QString(mark));
    return QIcon(pm);
}
} // namespace

void ProgramsPage::showProgramNodes(const std::vector<ProgramNode>& nodes)
{
    static const QIcon plus = treePicture(QLatin1Char('+'));
    static const QIcon segment = treePicture(QLatin1Char('^'));
    QTreeWidget* tree = trvProgSeg;
    QSignalBlocker block(tree);
    tree->setUpdatesEnabled(false);
    tree->clear();
    QList<QTreeWidgetItem*> roots;
    roots.reserve(int(nodes.size()));
    for (const ProgramNode& n : nodes) {
        auto* node = new QTreeWidgetItem;
        node->setText(0, n.text);
        node->setData(0, Qt::UserRole, n.key);
        node->setForeground(0, n.stored ? QColor(0, 0, 0) : kGrayText);
        if (!n.segments.empty())
            node->setIcon(0, plus);
        for (int seg : n.segments) {
            auto* child = new QTreeWidgetItem(node);
            child->setText(0, QStringLiteral("Segment %1").arg(seg));
            child->setData(0, Qt::UserRole, ProgramNode::segmentKey(n.program, seg));
            child->setIcon(0, segment);
        }
        roots << node;
    }
    tree->addTopLevelItems(roots);
    tree->setUpdatesEnabled(true);
}

int ProgramsPage::selectedProgram() const
{
    const QTreeWidgetItem* node = trvProgSeg->currentItem();
    if (!node)
        return -1;
    const QTreeWidgetItem* prog = node->parent() ? node->parent() : node;
    return nodeKey(prog).mid(1).toInt();
}

int ProgramsPage::selectedSegment() const
{
    const QTreeWidgetItem* node = trvProgSeg->currentItem();
    if (!node || !node->parent())
        return 0;
    const QString key = nodeKey(node);
    return key.mid(key.indexOf(QLatin1Char('S')) + 1).toInt();
}

bool ProgramsPage::selectNode(const QString& key)
{
    for (int i = 0; i < trvProgSeg->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = trvProgSeg->topLevelItem(i);
        if (nodeKey(item) == key) {
            trvProgSeg->setCurrentItem(item);
            return true;
        }
        for (int j = 0; j < item->childCount(); ++j)
            if (nodeKey(item->child(j)) == key) {
                trvProgSeg->setCurrentItem(item->child(j));
                return true;
            }
    }
    return false;
}

void ProgramsPage::showProgram(Recordset& program, Recordset& segments)
{
    PageText::fillGrid(programGrid, program);
    PageText::fillGrid(segmentGrid, segments);
    for (const Field& f : kSteady)
        num[size_t(f.index)]->setText(PageText::fieldText(program, QString::fromLatin1(f.field)));
    for (const Field& f : kTransient)
        num[size_t(f.index)]->setText(PageText::fieldText(program, QString::fromLatin1(f.field)));

    // The segment fields show the selected segment's row, found by its SEG.
    const int seg = selectedSegment();
    bool found = false;
    int highest = 0;
    if (segments.isOpen() && !segments.isEmpty()) {
        for (segments.moveFirst(); !segments.eof(); segments.moveNext()) {
            const int s = PageText::fieldText(segments, QStringLiteral("SEG")).trimmed().toInt();
            highest = std::max(highest, s);
            if (s == seg && !found) {
                found = true;
                for (const Field& f : kSegment)
                    num[size_t(f.index)]->setText(PageText::fieldText(segments, QString::fromLatin1(f.field)));
            }
        }
        segments.moveFirst();
    }
    const bool hasSegments = segments.isOpen() && !segments.isEmpty();
    lblSegments->setText(hasSegments ? QString::number(highest) : QString());
    frames[1]->setVisible(hasSegments);
    frames[2]->setVisible(found);
    if (found)
        frames[2]->setTitle(QStringLiteral("Transient Segment %1").arg(seg));
    else
        for (const Field& f : kSegment)
            num[size_t(f.index)]->clear();
}

void ProgramsPage::databaseClosed()
{
    {
        QSignalBlocker block(trvProgSeg);
        trvProgSeg->clear();
    }
    Recordset none;
    PageText::fillGrid(programGrid, none);
    PageText::fillGrid(segmentGrid, none);
    for (QLineEdit* e : num)
        if (e)
            e->clear();
    lblSegments->clear();
    frames[1]->hide();
    frames[2]->hide();
}

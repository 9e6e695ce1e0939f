#pragma once

#include "PhaseGrid.h"
#include "ProgramNodes.h"
#include "SessionPage.h"
#include "SettingsLoad.h"

#include <QHash>
#include <QPointer>
#include <QTreeWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
#include "PhaseGridView.h"

// The program tree. A node chosen by the user (a left click, a right click,
// or the keyboard moving the selection) is reported with nodeClick;
// selecting a node from code reports nothing. Mouse presses and releases
// and keys are reported first, as the window's handlers need them.
class ProgramTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ProgramTree(QWidget* parent = nullptr);

signals:
    void nodeClick(QTreeWidgetItem* node);
    // x in twips from the tree's left edge.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double xTwips);
    void mouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTreeWidgetItem* mPressed = nullptr;
};

// The Programs page: the tree of the controller's 100 programs (manual mode
// and programs 1 to 99) with their segments, and the view of the node
// selected in it: the program's steady state values (frame fra(2)) with
// the phase grid table(3), its transient (fra(3)) and the selected segment
// (fra(4)) with the phase grid table(4). The page holds num(0..4),
// num(14..16), cbo(0..1), ckb(6) and the option pair optTransBased of the
// window's control arrays.
class ProgramsPage : public SessionPage {
    Q_OBJECT
public:
    // The phase grids show the session's cells (program and segment).
    ProgramsPage(PhaseGrid& programCells, PhaseGrid& segmentCells, QWidget* parent = nullptr);

    // The tree draws a session's program nodes (gray for a program the
    // settings file lacks, its picture, open or closed, a "^" child per
    // segment) and follows their changes; the user opening or closing a
    // node changes them. nullptr: no tree.
    void setNodes(ProgramNodes* nodes);

    // Nodes by key ("P5", "P5S2"); nullptr when the tree has none.
    QTreeWidgetItem* node(const QString& key) const;
    static QString keyOf(const QTreeWidgetItem* node);
    // The first selected node, or nullptr.
    QTreeWidgetItem* selectedNode() const;
    // The program of the selected node (its own, or its parent's for a
    // segment node), and the segment of a segment node (0 for a program
    // node); -1 while no node is selected.
    int selectedProgram() const;
    int selectedSegment() const;
    // Selects the node of that key without reporting it; false when there
    // is none.
    bool selectNode(const QString& key);
    void selectNode(QTreeWidgetItem* node);
    // Adds segment node "P<program>S<segment>" below its program node.
    QTreeWidgetItem* addSegmentNode(QTreeWidgetItem* programNode, int program, int segment);
    // Adds the nodes of several segments below their program node in one
    // step (the tree lays out once, not once a node).
    void addSegmentNodes(QTreeWidgetItem* programNode, int program, const QList<int>& segments);
    // Removes a node (and forgets its key).
    void removeNode(QTreeWidgetItem* node);
    // Tree pictures: '+', '-', '^', or none (a null character).
    void setNodeImage(QTreeWidgetItem* node, QChar image);
    QChar nodeImage(const QTreeWidgetItem* node) const;

    // "Cycle Based" for a lowest segment time of 0, else "Time Based".
    void showFieldPair(bool cycleBased);
    bool cycleBased() const;
    // Re-reads both phase grids into their views.
    void refreshGrids();
    void databaseClosed() override;

    // The field of table Program or Segment that a control shows.
    static QString numField(int index);

    ProgramTree* trvProgSeg = nullptr;
    std::array<QLineEdit*, 17> num{};
    std::array<QComboBox*, 9> cbo{};
    std::array<QCheckBox*, 7> ckb{};
    std::array<QRadioButton*, 2> optTransBased{};
    // fra(2), fra(3), fra(4): steady state, transient, transient segment.
    std::array<QGroupBox*, 3> frames{};
    // lbl(5) to lbl(14) of the window's labels.
    std::array<QLabel*, 15> lbl{};
    PhaseGrid& programCells;
    PhaseGrid& segmentCells;
    PhaseGridView* programGrid = nullptr;  // table(3)
    PhaseGridView* segmentGrid = nullptr;  // table(4)

protected:
    void keyPressEvent(QKeyEvent* e) override;

signals:
    // The user chose a node of the tree.
    void nodeClick(QTreeWidgetItem* node);
    // Ctrl+A on the page while the tree has the focus or no node is
    // selected; alt: Alt was held.
    void selectAllPrograms(bool alt);

private:
    // The whole tree afresh, none selected; one program's node.
    void showProgramNodes();
    void showProgramNode(int program);

    QHash<QString, QTreeWidgetItem*> mNodes;
    QPointer<ProgramNodes> mProgramNodes;
};

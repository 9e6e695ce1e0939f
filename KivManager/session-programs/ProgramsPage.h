#pragma once

#include "SessionPage.h"
#include "SettingsLoad.h"

#include <QTreeWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

// The program tree: a node chosen by the user (a click, or the keyboard
// moving the selection) is reported with nodeClick; selecting a node from
// code reports nothing.
class ProgramTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ProgramTree(QWidget* parent = nullptr);

signals:
    void nodeClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The Programs page: the tree of the controller's 100 programs (manual mode
// and programs 1 to 99) with their segments, and the view of the node
// selected in it: the program's steady state values (frame fra(2)), its
// transient (fra(3)) and the selected segment (fra(4)), with the program's
// and the segment's grids. The page holds num(0..4), num(14..16), cbo(0..1),
// ckb(6) and the option pair optTransBased of the window's control arrays.
class ProgramsPage : public SessionPage {
    Q_OBJECT
public:
    explicit ProgramsPage(QWidget* parent = nullptr);

    // Rebuilds the tree from the program nodes of a database: a node for
    // each program (gray without a Program row, with the "+" picture when it
    // has segments) and a "^" child per segment; none selected or expanded.
    void showProgramNodes(const std::vector<ProgramNode>& nodes);
    // The program of the selected node (its own, or its parent's for a
    // segment node), and the segment of a segment node (0 for a program
    // node); -1 while no node is selected.
    int selectedProgram() const;
    int selectedSegment() const;
    // Selects the node of that key ("P5", "P5S2") without reporting it;
    // false when there is none.
    bool selectNode(const QString& key);
    // Shows a program's row and its segments' rows, each field in the
    // control of its name; the record sets stay on their first rows.
    void showProgram(Recordset& program, Recordset& segments);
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
    QLabel* lblSegments = nullptr;   // lbl(10): the highest segment
    QLabel* lblOneCycle = nullptr;   // lbl(14): "1 Cycle"
    QTableWidget* programGrid = nullptr;  // table(1)
    QTableWidget* segmentGrid = nullptr;  // table(2)

signals:
    // The user chose a node of the tree.
    void nodeClick();
};

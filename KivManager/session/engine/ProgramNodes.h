#pragma once

#include <QChar>
#include <QList>
#include <QObject>
#include <QString>
#include <vector>

class Database;

// One root node of the program tree: "P0" "Manual Mode", "P1" "Program 1"
// ... "P99"; stored when table Program holds the program, with one child
// per Segment row in ascending SEG order.
struct ProgramNode {
    int program = 0;
    QString key;
    QString text;
    bool stored = false;
    std::vector<int> segments;  // SEG numbers, ascending
    static QString segmentKey(int program, int seg) { return QStringLiteral("P%1S%2").arg(program).arg(seg); }
};
constexpr int kProgramNodes = 100;

// The 100 program nodes of a database. A missing Program table leaves every
// node unstored; a missing Segment table leaves every program without
// segments; segment rows of a program without a Program row are not shown.
std::vector<ProgramNode> ReadProgramNodes(Database& db);

// The program tree of a session: for each program 0 to 99 whether the
// settings file holds it, its picture, whether it is open and the segment
// nodes below it. The windows over the engine draw it; what the session
// learns from a program's rows changes it here.
class ProgramNodes : public QObject {
    Q_OBJECT
public:
    struct Node {
        bool stored = false;
        QChar picture;          // '+', '-' or none
        bool expanded = false;
        QList<int> segments;    // in the order the tree shows them
    };

    explicit ProgramNodes(QObject* parent = nullptr);

    // The tree of a settings file: every program closed, the ones with
    // segments with the picture '+'. Reset follows.
    void Load(Database& db);
    // No tree (no settings file). Reset follows.
    void Clear();
    bool loaded() const { return mLoaded; }

    // A program's node; a number outside 0 to 99 gives an empty node.
    const Node& node(int program) const;
    bool hasSegment(int program, int segment) const;

    // Each change below is announced with NodeChanged when it changes
    // anything.
    void SetStored(int program, bool stored);
    void SetPicture(int program, QChar picture);
    // Opens or closes a node as the user does: the picture follows ('-'
    // open, '+' closed) when the node has one.
    void SetExpanded(int program, bool expanded);
    // No picture, closed.
    void DropPicture(int program);
    // Adds segment nodes the program lacks, after the ones it has.
    void AddSegments(int program, const QList<int>& segments);
    // Removes the segment nodes seg + 1, seg + 2, ... up to the first one
    // the program lacks.
    void RemoveSegmentsAfter(int program, int segment);

signals:
    // The whole tree is new.
    void Reset();
    void NodeChanged(int program);

private:
    Node* at(int program);
    bool mLoaded = false;
    std::vector<Node> mNodes = std::vector<Node>(kProgramNodes);
};

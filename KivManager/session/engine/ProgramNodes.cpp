/*
 * Builds the list of program nodes from the settings file and keeps their display state: stored or
 * not, segments, picture and expansion. ReadProgramNodes collects the data, and Load turns it into
 * nodes and replaces the whole list at once. Load and Clear announce this with Reset; the
 * single-node methods emit NodeChanged, and only when something really changed. Program numbers
 * double as indexes into the list.
 */
#include "ProgramNodes.h"

#include "Database.h"
#include "KivError.h"
#include "NumberText.h"

#include <optional>

std::vector<ProgramNode> ReadProgramNodes(Database& db)
{
    std::vector<ProgramNode> nodes(kProgramNodes);
    for (int i = 0; i < kProgramNodes; ++i) {
        nodes[i].program = i;
        nodes[i].key = QStringLiteral("P%1").arg(i);
        nodes[i].text = i == 0 ? QStringLiteral("Manual Mode") : QStringLiteral("Program %1").arg(i);
    }
    // One pass over each table gives what a query per program would: the
    // programs present, and their segments in SEG order.
    auto number = [](const QVariant& v) -> std::optional<int> {
        // A missing value, a text that is no number and a number that toInt16 cannot convert all
        // give nothing, and the caller skips the row.
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        const auto d = KivText::parseInvariant(v.toString());
        if (!d)
            return std::nullopt;
        const auto i = KivText::toInt16(*d);
        return i ? std::optional<int>(*i) : std::nullopt;
    };
    // A table without the field reads as no programs (or no segments).
    auto hasField = [&db](const QString& table, const QString& field) {
        try {
            return db.hasField(table, field);
        } catch (const KivError&) {
            return false;
        }
    };
    try {
        if (!hasField(QStringLiteral("Program"), QStringLiteral("Program")))
            return nodes;
        for (const QVariant& v : db.readField(Query(QStringLiteral("Program")), QStringLiteral("Program")))
            if (const auto p = number(v); p && *p >= 0 && *p < kProgramNodes)
                nodes[*p].stored = true;
    } catch (const KivError&) {
        // A failed read still returns the full list, with keys and texts but without stored marks.
        return nodes;
    }
    try {
        if (!hasField(QStringLiteral("Segment"), QStringLiteral("Program"))
            || !hasField(QStringLiteral("Segment"), QStringLiteral("SEG")))
            return nodes;
        // Sorting by SEG alone is enough, because rows are dealt out to their programs in that
        // order. Program and segment pairs 1/1, 2/1, 1/2 give program 1 the list 1, 2 and program
        // 2 the list 1.
        const QList<QVariantList> rows =
            db.readFields(Query(QStringLiteral("Segment")).orderBy(QStringLiteral("SEG")),
                          {QStringLiteral("Program"), QStringLiteral("SEG")});
        for (const QVariantList& row : rows) {
            const auto p = number(row[0]);
            // The range test must come before the index. Segments of a program without a row in
            // the Program table are dropped.
            if (!p || *p < 0 || *p >= kProgramNodes || !nodes[*p].stored)
                continue;
            const auto s = number(row[1]);
            if (s)
                nodes[*p].segments.push_back(*s);
        }
    } catch (const KivError&) {
    }
    return nodes;
}

ProgramNodes::ProgramNodes(QObject* parent) : QObject(parent) {}

void ProgramNodes::Load(Database& db)
{
    // Filled aside and moved in at the end, so listeners to Reset find a complete list. Fresh
    // nodes also mean that earlier pictures and expansion do not carry over.
    std::vector<Node> nodes(kProgramNodes);
    for (const ProgramNode& n : ReadProgramNodes(db)) {
        Node& to = nodes[size_t(n.program)];
        to.stored = n.stored;
        to.segments = QList<int>(n.segments.begin(), n.segments.end());
        if (!to.segments.isEmpty())
            to.picture = QLatin1Char('+');
    }
    mNodes = std::move(nodes);
    mLoaded = true;
    emit Reset();
}

void ProgramNodes::Clear()
{
    // Keeps kProgramNodes empty entries instead of none, because at() and node() test the number
    // against that constant and not against the list's size.
    mNodes.assign(kProgramNodes, Node());
    mLoaded = false;
    emit Reset();
}

ProgramNodes::Node* ProgramNodes::at(int program)
{
    return program >= 0 && program < kProgramNodes ? &mNodes[size_t(program)] : nullptr;
}

const ProgramNodes::Node& ProgramNodes::node(int program) const
{
    // Static, so the reference returned for a number out of range stays valid after the call.
    static const Node none;
    return program >= 0 && program < kProgramNodes ? mNodes[size_t(program)] : none;
}

bool ProgramNodes::hasSegment(int program, int segment) const
{
    return node(program).segments.contains(segment);
}

void ProgramNodes::SetStored(int program, bool stored)
{
    Node* n = at(program);
    if (!n || n->stored == stored)
        return;
    n->stored = stored;
    emit NodeChanged(program);
}

void ProgramNodes::SetPicture(int program, QChar picture)
{
    Node* n = at(program);
    if (!n || n->picture == picture)
        return;
    n->picture = picture;
    emit NodeChanged(program);
}

void ProgramNodes::SetExpanded(int program, bool expanded)
{
    Node* n = at(program);
    if (!n)
        return;
    // A node without a picture stays without one, though its expanded flag is still set. Otherwise
    // the picture follows the flag: + becomes - on expanding and + again on collapsing.
    const QChar picture = n->picture.isNull() ? QChar() : expanded ? QLatin1Char('-') : QLatin1Char('+');
    if (n->expanded == expanded && n->picture == picture)
        return;
    n->expanded = expanded;
    n->picture = picture;
    emit NodeChanged(program);
}

void ProgramNodes::DropPicture(int program)
{
    Node* n = at(program);
    if (!n || (n->picture.isNull() && !n->expanded))
        return;
    // Picture and expansion go together, so the node does not stay expanded without a picture; its
    // segment list is kept.
    n->picture = QChar();
    n->expanded = false;
    emit NodeChanged(program);
}

void ProgramNodes::AddSegments(int program, const QList<int>& segments)
{
    Node* n = at(program);
    if (!n)
        return;
    bool added = false;
    // New numbers go to the end without sorting, and those already there are skipped: adding 2, 3
    // to 1, 2 gives 1, 2, 3. One signal covers the whole batch.
    for (int s : segments)
        if (!n->segments.contains(s)) {
            n->segments << s;
            added = true;
        }
    if (added)
        emit NodeChanged(program);
}

void ProgramNodes::RemoveSegmentsAfter(int program, int segment)
{
    Node* n = at(program);
    if (!n)
        return;
    bool removed = false;
    // Counts upwards and stops at the first number not found, so it relies on numbering without
    // gaps. From 1, 2, 3, 4 with segment 2, it removes 3 and 4 and ends at 5.
    for (int s = segment + 1; n->segments.removeOne(s); ++s)
        removed = true;
    if (removed)
        emit NodeChanged(program);
}

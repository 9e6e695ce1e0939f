/*
 * Reads the text that defines an operator form and holds the answers as a three-column table
 * model. ParseInputDefinition cuts the text into a heading and items, and fill() turns these into
 * rows, each with a shown text and separate cell data. The edit methods then change single rows
 * and signal the views, and values() writes the rows back as text lines. Commas part the fields of
 * an item and TABs the parts of a value, so one value can carry a list's start text and its
 * choices.
 */
#include "PromptInput.h"

#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <algorithm>

namespace {

constexpr int kMaxChoices = 9999;

// The lines of a text: each ends at CR, an LF right after the CR is
// skipped; a lone LF stays in its line. Calls `line` until it answers false.
template <class F>
void forEachLine(const QString& text, F&& line)
{
    // An empty text still gives one empty line, while a CR at the very end adds none: "A", CR, LF,
    // "B", CR calls `line` with "A" and "B" only.
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos <= n) {
        qsizetype end = text.indexOf(u'\r', pos);
        if (end < 0)
            end = n;
        if (!line(QStringView(text).mid(pos, end - pos)))
            return;
        if (end >= n)
            return;
        pos = end + 1;
        if (pos < n && text.at(pos) == u'\n')
            ++pos;
        if (pos >= n)
            return;
    }
}

// A field with its control characters other than TAB as blanks, trimmed.
// Most fields hold none: they are copied once.
QString cleaned(QStringView field)
{
    const bool control = std::any_of(field.begin(), field.end(), [](QChar c) { return c.unicode() < 32 && c != u'\t'; });
    return control ? ScrubControlChars(field.toString()) : KivText::trimBlanks(field).toString();
}

// The comma fields of a line, cleaned (a field cannot hold a comma).
QStringList commaFields(QStringView line)
{
    QStringList out;
    out.reserve(4);
    for (QStringView f : line.tokenize(u','))
        out.append(cleaned(f));
    return out;
}

std::optional<int> wholeNumber(const QString& text)
{
    // The usual type field, a few plain digits, reads the same in every
    // locale.
    if (!text.isEmpty() && text.size() <= 4
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return text.toInt();
    // The short cut above stops at 9999, which fits 16 bits, so only this path needs the range
    // check. The locale's reading is tried first and the invariant one only when that fails.
    std::optional<double> v = KivText::parseLocale(text);
    if (!v)
        v = KivText::parseInvariant(text);
    if (!v)
        return std::nullopt;
    const std::optional<std::int16_t> i = KivText::toInt16(*v);
    if (!i)
        return std::nullopt;
    return int(*i);
}

} // namespace

QStringList ValueParts(const QString& value)
{
    QStringList out;
    for (QStringView p : QStringView(value).tokenize(u'\t'))
        out.append(cleaned(p));
    return out;
}

InputDefinition ParseInputDefinition(const QString& text)
{
    InputDefinition def;
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (first) {
            // The heading is kept as written: it is neither split at commas nor trimmed, and it
            // may be empty without ending the form.
            first = false;
            def.heading = line.toString();
            return true;
        }
        if (line.isEmpty() || def.items.size() >= kMaxInputItems)
            return false;
        const QStringList f = commaFields(line);
        InputItem item;
        // value() gives an empty string for a field the line lacks, so "Name,0" is an item with no
        // value and no report field.
        item.label = f.value(0);
        const std::optional<int> type = wholeNumber(f.value(1));
        if (!type) {
            def.typeError = f.value(1);
            return false;
        }
        item.type = *type;
        item.value = f.value(2);
        item.field = f.value(3);
        def.items.append(std::move(item));
        return true;
    });
    return def;
}

// ---------------------------------------------------------------- model

InputGridModel::InputGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void InputGridModel::fill(const InputDefinition& def)
{
    beginResetModel();
    mRows.clear();
    mRows.reserve(def.items.size());
    for (const InputItem& item : def.items) {
        Row r;
        r.label = item.label;
        r.type = item.type;
        r.cellData = item.value;
        r.field = item.field;
        // The type may be a number outside the enum; such a row falls to the default case but
        // still keeps its label, cell data and field.
        switch (InputItemType(item.type)) {
        case InputItemType::Textbox:
            r.shown = item.value;
            break;
        case InputItemType::Checkbox: {
            const QString state = ValueParts(item.value).value(0);
            r.cellData = state;
            // Only the exact text "Off" gives the unchecked picture. The state text itself is
            // stored as it came, and values() reports it that way.
            r.picture = state == QStringLiteral("Off") ? QStringLiteral("CHECK_OFF") : QStringLiteral("CHECK_ON");
            break;
        }
        case InputItemType::Listbox:
            // Only the first part is shown; cellData keeps the whole field, from which choices()
            // later takes the list.
            r.shown = ValueParts(item.value).value(0);
            break;
        default:
            // An unknown type shows nothing rather than a value left from
            // an earlier form.
            break;
        }
        mRows.append(std::move(r));
    }
    endResetModel();
    // Raised only after endResetModel(), so the views are not left in an open reset and already
    // show the rows read before the bad one.
    if (def.typeError)
        throw KivError(13, QStringLiteral("frmUserPrompt"),
                       QStringLiteral("Type mismatch: \"%1\" is no item type.").arg(*def.typeError));
}

QString InputGridModel::values() const
{
    QStringList lines;
    lines.reserve(mRows.size());
    for (const Row& r : mRows)
        lines.append(r.label + u',' + (r.type == int(InputItemType::Checkbox) ? r.cellData : r.shown));
    return lines.join(QStringLiteral("\r\n"));
}

const InputGridModel::Row& InputGridModel::row(int index) const
{
    // One shared empty row stands in for a bad index, so callers get a valid reference. A
    // reference to a real row lasts only until the rows are next filled.
    static const Row none;
    return valid(index) ? mRows[index] : none;
}

bool InputGridModel::toggleCheck(int row)
{
    if (!valid(row) || mRows[row].type != int(InputItemType::Checkbox))
        return false;
    Row& r = mRows[row];
    const bool on = r.cellData == QStringLiteral("On");
    r.cellData = on ? QStringLiteral("Off") : QStringLiteral("On");
    r.picture = on ? QStringLiteral("CHECK_OFF") : QStringLiteral("CHECK_ON");
    changed(row);
    return true;
}

QString InputGridModel::setEditedText(int row, const QString& text)
{
    if (!valid(row))
        return QString();
    QString t = text;
    // values() parts label and value with a comma, so a comma typed by the operator must not stay
    // in the text.
    t.replace(u',', u' ');
    mRows[row].shown = t.trimmed();
    changed(row);
    return mRows[row].shown;
}

void InputGridModel::setShownText(int row, const QString& text)
{
    if (!valid(row))
        return;
    mRows[row].shown = text;
    changed(row);
}

QStringList InputGridModel::choices(int row, int* selected) const
{
    if (selected)
        *selected = -1;
    QStringList out;
    if (!valid(row))
        return out;
    const QStringList parts = ValueParts(mRows[row].cellData);
    // Part 0 is the start value, so choices begin at part 1. With the parts "B", "A", "B", "C" and
    // "B" shown, the list is A, B, C and the selected index is 1.
    for (qsizetype i = 1; i < parts.size() && out.size() < kMaxChoices; ++i) {
        if (parts[i].isEmpty())
            break;
        out.append(parts[i]);
        if (selected && parts[i] == mRows[row].shown)
            *selected = int(out.size() - 1);
    }
    return out;
}

void InputGridModel::changed(int row)
{
    // No roles are named, so views refresh every role of the row's three cells, the picture and
    // cell data included.
    emit dataChanged(index(row, 0), index(row, 2));
}

int InputGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

int InputGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant InputGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !valid(index.row()))
        return {};
    const Row& r = mRows[index.row()];
    switch (index.column()) {
    case 0:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return r.label;
        if (role == CellDataRole)
            return r.type;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case 1:
        if (role == Qt::DisplayRole)
            return r.shown;
        if (role == CellDataRole)
            return r.cellData;
        if (role == PictureRole)
            return r.picture;
        if (role == Qt::DecorationRole && !r.picture.isEmpty() && mPictures)
            return mPictures(r.picture);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (role == Qt::AccessibleTextRole && r.type == int(InputItemType::Checkbox))
            return r.cellData;
        break;
    case 2:
        if (role == Qt::DisplayRole)
            return r.field;
        break;
    default:
        break;
    }
    return {};
}

Qt::ItemFlags InputGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Not marked editable, so a view's standard editor does not open; changes come in through
    // toggleCheck(), setEditedText() and setShownText().
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

#pragma once

// The operator prompt's input form: the definition text a User Input step
// or a script hands over, and the grid of values the operator fills in.
//
// A definition is read line by line (a line ends at CR, one LF right after
// it is skipped). Line 1 is the heading; each further line up to the first
// empty one is an item "label,type,value,field" (at most 10,000 items; the
// rest is ignored). Fields are trimmed and their control characters other
// than TAB become blanks, so a value can hold TAB-separated parts: a check
// box's state is its first part ("Off" is unchecked), a list's first part
// is the value shown and the others are the choices.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The item types of a User Input step.
enum class InputItemType { Textbox = 0, Checkbox = 1, Listbox = 2 };

struct InputItem {
    QString label;
    int type = 0;
    QString value;  // the whole value field
    QString field;  // the report form field that receives the value
};

struct InputDefinition {
    QString heading;
    QList<InputItem> items;
    // Set when an item's type is not a whole number: the items before it
    // are read, that one and the rest are not.
    std::optional<QString> typeError;
};

constexpr int kMaxInputItems = 10000;

// Reads a definition text. Never fails; a bad type field is reported in
// typeError.
InputDefinition ParseInputDefinition(const QString& text);

// The TAB-separated parts of a value field, each trimmed and cleaned.
QStringList ValueParts(const QString& value);

// The three columns of the input grid, one row per item: column 0 the label
// (its cell data the item type), column 1 the value shown (its cell data the
// initial value, a check box's state or a list's whole value field, and for
// a check box the "CHECK_ON"/"CHECK_OFF" picture), column 2 the report field
// (hidden in the window). The User Input step reads the cells directly after
// the prompt closed.
class InputGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The role of the cell data (the grid's second value of a cell).
    static constexpr int CellDataRole = Qt::UserRole;
    // The role of a cell's picture key ("CHECK_ON", "CHECK_OFF" or empty).
    static constexpr int PictureRole = Qt::UserRole + 1;

    explicit InputGridModel(QObject* parent = nullptr);

    // Fills the rows from a definition (rows left from an earlier form are
    // dropped). A definition whose type field was not a whole number raises
    // KivError 13 (type mismatch) after the rows before it were filled.
    void fill(const InputDefinition& definition);

    // The value lines "label,value" joined by CR LF (a check box gives its
    // state, the others the shown text); empty without rows.
    QString values() const;

    // One row's cells.
    struct Row {
        QString label;
        int type = -1;
        QString shown;     // the value shown
        QString cellData;  // the value's cell data
        QString picture;   // the value's picture key
        QString field;
    };
    // A row; for a row that is not there, one with no texts and type -1.
    const Row& row(int index) const;

    // A click on a check box's value: "On" becomes "Off", anything else
    // "On". False for a row that is no check box.
    bool toggleCheck(int row);
    // The text an edit leaves in a text row: commas become blanks, trimmed.
    // Answers the stored text.
    QString setEditedText(int row, const QString& text);
    // The shown text of a list row after a choice.
    void setShownText(int row, const QString& text);

    // A list row's choices (the value parts from the second on, up to the
    // first empty one, at most 9,999) and the index of the last one equal to
    // the shown text (-1 for none).
    QStringList choices(int row, int* selected = nullptr) const;

    // Pictures for the decoration role, by key.
    void setPictures(std::function<QVariant(const QString& key)> pictures) { mPictures = std::move(pictures); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool valid(int row) const { return row >= 0 && row < mRows.size(); }
    void changed(int row);

    QList<Row> mRows;
    std::function<QVariant(const QString&)> mPictures;
};

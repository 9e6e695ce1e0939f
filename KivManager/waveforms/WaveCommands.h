#pragma once

// The edit commands of the library window's sample grid and graph menus
// (select, copy, paste, undo; scale, set, offset, noise, clipped sine,
// flips, zero DC offset, mirror) and the sample grid's cell editor, which
// types a value into one or many selected samples. They work on the
// window's current waveform and end each change through the window's
// commit, so that the row, the graph and the undo copies follow.

#include <QObject>
#include <QPoint>
#include <QString>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QModelIndex;
class frmWaves;

class WaveCommands : public QObject {
    Q_OBJECT
public:
    enum Id {
        SelectAll = 24576,
        Copy = 24577,
        Paste = 24578,
        Undo = 24579,
        Scale = 24581,
        Set = 24582,
        Offset = 24583,
        Noise = 24584,
        ClippedSine = 24585,
        Ring = 24586,
        FlipVertical = 24587,
        FlipHorizontal = 24588,
        ZeroDc = 24589,
        Mirror = 24601,
    };

    explicit WaveCommands(frmWaves* window);

    // The sample grid's menu.
    QMenu* samplePopup() const { return mSamplePopup; }
    // Adds the sample items (Select All to Zero DC Offset) to another menu.
    void addSampleItems(QMenu* menu);
    // Commits an open cell edit, then shows the menu at the point; the
    // chosen item runs its command.
    void DoWaveCommand(QMenu* menu, const QPoint& globalPos);
    void run(int id);
    // Ctrl with A, C, V or Z (from a grid or the graph): the command of that
    // item while it is enabled. True when the key is one of them.
    bool ctrlKey(int key);

    void SetUndoState(int state);
    // Waveform #1 cannot be edited: its changing items are greyed.
    void UpdateEditAvailability(bool editable);

    // The cell editor over the sample grid's "Percent" column and the
    // synthesis grid's "Mag %" and "Phase".
    QLineEdit* txtCellEdit = nullptr;
    bool cellEditOpen() const;
    // Ends an open edit, applying its value (txtCellEdit's focus loss).
    void commitCellEdit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addItem(QMenu* menu, int id, const QString& text);
    bool selection(int& firstRow, int& lastRow, int gridIndex = 0) const;
    void ShowEmptySelection();
    std::optional<double> PromptSelectionValue(const QString& prompt, bool needSelection);
    void finishChange();
    void writeText(int index);
    void selectRows(int currentRow, int otherRow);
    bool editableCell(int gridIndex, const QModelIndex& cell) const;
    bool beginCellEdit(int gridIndex, const QModelIndex& cell, const QString& first);
    void commitHarmonic(float typed, bool force);
    int lastShownRow(int gridIndex) const;
    void cancelCellEdit();
    void rewriteSelectedTexts();
    void liveCopy(const QString& text);
    void SelectGridRow(int row);

    frmWaves* w;
    QMenu* mSamplePopup = nullptr;
    std::multimap<int, QAction*> mItems;   // by id, in every menu
    std::vector<float> mCopyBuffer;
    int mEditGrid = 0, mEditCol = 2;
    int mEditRow = 0, mEditFirstRow = 0, mEditLastRow = 0;
    QString mEditTag;
    bool mForceCommit = false;
    bool mCommitting = false;
};

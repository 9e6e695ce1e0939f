#pragma once

// The editors of the operator prompt's input grid: a click on a check box's
// value toggles it; a click on a text or list value opens a text box or a
// drop-down list over the cell. From the keyboard the grid behaves as every
// grid of the program: typing or F2 opens the editor of the current row's
// value (Space toggles a check box), Enter commits, Escape puts the text
// back, Tab leaves. An edit ends when its editor loses the focus: a text
// has its commas made blanks and is trimmed, a list takes the chosen entry.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QTableView;
class InputGridModel;

class InputGridEditors : public QObject {
    Q_OBJECT
public:
    // `defaultFocus` moves the focus where the window wants it after Enter
    // or Escape in the text editor.
    InputGridEditors(QTableView* grid, InputGridModel* model, std::function<void()> defaultFocus);

    QLineEdit* txtEdit = nullptr;
    QComboBox* cboEdit = nullptr;
    // The last text the text editor stored (the grid's tag).
    const QString& lastText() const { return mLastText; }
    int editRow() const { return mRow; }
    int editColumn() const { return mColumn; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool open(int row, const QString& first);
    void openText(int row, const QString& first);
    void openList(int row);
    void endText();
    void endList();

    QPointer<QTableView> mGrid;
    QPointer<QWidget> mViewport;
    InputGridModel* mModel;
    std::function<void()> mDefaultFocus;
    int mRow = -1;
    int mColumn = -1;
    QString mBefore;
    QString mLastText;
};

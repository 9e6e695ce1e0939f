#pragma once

// The controls scripts add to the operator prompt. Each kind of control is
// an array whose element 0 is a hidden template; AddControl clones the
// template into the next index. Scripts reach an element's properties under
// the names below, with positions and sizes in twips in the coordinates of
// the prompt window's client area. What the operator does to an element is
// queued as a record in its Tag (see PromptEvents) until the script reads
// the prompt's Events.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class ControlArray;

class ScriptControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Index READ index)
    Q_PROPERTY(int Left READ left WRITE setLeft)
    Q_PROPERTY(int Top READ top WRITE setTop)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(int Height READ height WRITE setHeight)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QVariant Value READ value WRITE setValue)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(bool Enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(QString Tag READ tag WRITE setTag)
    Q_PROPERTY(int ListIndex READ listIndex WRITE setListIndex)
    Q_PROPERTY(int ListCount READ listCount)
public:
    ScriptControl(ControlArray* array, int index, QWidget* widget);

    QWidget* widget() const { return mWidget; }
    int index() const { return mIndex; }

    int left() const;
    int top() const;
    int width() const;
    int height() const;
    void setLeft(int twips);
    void setTop(int twips);
    void setWidth(int twips);
    void setHeight(int twips);
    QString caption() const;
    void setCaption(const QString& caption);
    QString text() const;
    void setText(const QString& text);
    QVariant value() const;
    void setValue(const QVariant& value);
    bool visible() const;
    void setVisible(bool visible);
    bool enabled() const;
    void setEnabled(bool enabled);
    QString tag() const { return mTag; }
    void setTag(const QString& tag) { mTag = tag; }
    QString& queue() { return mTag; }
    int listIndex() const;
    void setListIndex(int index);
    int listCount() const;

    Q_INVOKABLE void AddItem(const QString& item);
    Q_INVOKABLE void Clear();
    Q_INVOKABLE void Move(int left, int top);
    Q_INVOKABLE void SetFocus();

    // Queues a record of this element (the handler text names the event).
    void raise(const QString& handler, const QString& argument = QString());

private:
    QPoint origin() const;

    ControlArray* mArray;
    int mIndex;
    QPointer<QWidget> mWidget;
    QString mTag;
};

// One array of script controls.
class ControlArray : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ count)
    Q_PROPERTY(int UBound READ ubound)
    Q_PROPERTY(QString Name READ name)
public:
    enum class Kind {
        Button, Check, Combo, Img, List, Number, Pict, SButton, Text, Graph, Label, Frame, Progress, Rtf
    };

    // The array's template is made in `area` at once (hidden); `window` is
    // the window whose client area the positions refer to.
    ControlArray(const QString& name, Kind kind, QWidget* area, QWidget* window, QObject* parent = nullptr);

    const QString& name() const { return mName; }
    Kind kind() const { return mKind; }
    int count() const { return int(mItems.size()); }
    int ubound() const { return count() - 1; }
    QWidget* window() const { return mWindow; }
    QWidget* area() const { return mArea; }

    Q_INVOKABLE QObject* Item(int index) const;
    ScriptControl* at(int index) const;
    const QList<ScriptControl*>& items() const { return mItems; }

    // A new element at index Count, a copy of the template, hidden.
    ScriptControl* add();

    // Whether the array's events are queued (the arrays without events and
    // the frames are not).
    bool forwardsEvents() const;

private:
    QWidget* make(QWidget* parent) const;
    void forward(ScriptControl* c);

    QString mName;
    Kind mKind;
    QPointer<QWidget> mArea;
    QPointer<QWidget> mWindow;
    QList<ScriptControl*> mItems;
};

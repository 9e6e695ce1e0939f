#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

// The setup values of a session as the user sees them: the text of each
// value field (0..16), the state of each switch (0..6) and the choices and
// choice of each list (0..8), by the numbers the session window gives its
// controls. The window keeps them current as it shows values; every other
// window reads them here and follows the change signals. A number out of
// range reads as empty (or off, or no choice) and is never stored.
class SetupValues : public QObject {
    Q_OBJECT
public:
    static constexpr int FieldCount = 17;
    static constexpr int SwitchCount = 7;
    static constexpr int ListCount = 9;

    using QObject::QObject;

    QString text(int field) const;
    bool checked(int sw) const;
    QStringList items(int list) const;
    // The chosen item's index (-1: none) and text (empty: none).
    int current(int list) const;
    QString currentText(int list) const;

    void setText(int field, const QString& text);
    void setChecked(int sw, bool on);
    void setItems(int list, const QStringList& items, int current);
    void setCurrent(int list, int current);
    // Back to empty fields, switches off and empty lists (a closed session).
    void clear();

signals:
    void textChanged(int field, const QString& text);
    void checkedChanged(int sw, bool on);
    void listChanged(int list);

private:
    struct List {
        QStringList items;
        int current = -1;
    };
    std::array<QString, FieldCount> mText;
    std::array<bool, SwitchCount> mChecked{};
    std::array<List, ListCount> mLists;
};

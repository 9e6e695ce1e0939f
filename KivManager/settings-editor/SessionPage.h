#pragma once

#include <QFrame>
#include <QString>

class Database;
class QTableWidget;
class QTextEdit;
class Recordset;

// One page of the session window, shown when its tab is selected. The
// window calls databaseLoaded when it has loaded its settings database
// (a settings file at load, the session's cache at connect) and
// databaseClosed when it closes it; a page shows nothing without one.
class SessionPage : public QFrame {
    Q_OBJECT
public:
    SessionPage(const QString& key, const QString& caption, QWidget* parent = nullptr);

    // The key of the page's tab and the tab's caption.
    QString key() const { return mKey; }
    QString caption() const { return mCaption; }

    virtual void databaseLoaded(Database& db);
    virtual void databaseClosed();

private:
    QString mKey;
    QString mCaption;
};

// A page that is one read-only text box, which still takes the keyboard
// focus so that its text can be scrolled and selected.
class TextPage : public SessionPage {
    Q_OBJECT
public:
    TextPage(const QString& key, const QString& caption, const QString& boxName, QWidget* parent = nullptr);

    void databaseClosed() override;

    QTextEdit* box = nullptr;
};

namespace PageText {
// Fills a grid with the rows of a record set under the fields' own names
// (no record set: the grid keeps its columns and loses its rows); the record set stays on its first row.
void fillGrid(QTableWidget* grid, Recordset& rs);
// The rows of a record set as "name = value" lines.
QString rowsText(Recordset& rs);
// A field's text, or an empty text when the record set has no such field
// or no current row.
QString fieldText(const Recordset& rs, const QString& field);
} // namespace PageText

#pragma once


#include <QObject>
#include <QString>
#include <functional>

class KeyedStatusBar;
class QProgressBar;
class QPushButton;
class QWidget;
class ShowThrottle;
class StatusLamps;
class StatusPanel;
class ToggleButton;

// The bottom row of a session window: the status bar (the event lamps, the
// executing program, and while an exchange runs its progress and status
// text) and, in a row above its right end, the front-panel keys. The keys
// follow the engine's front-panel state and the lamps the engine's lamps.
class StatusBarView : public QObject {
    Q_OBJECT
public:
    explicit StatusBarView(QWidget* window);

    // Gives a status bar the pictures of the session's status panels.
    static void addStatusImages(KeyedStatusBar* bar);

    QWidget* row() const { return mRow; }
    StatusPanel* panel(const QString& key) const;
    // The keys show while the status bar shows.
    void placeKeys();
    // The widths the indicator panels and the keys need, side by side.
    int panelsWidth() const;
    int keysWidth() const;
    // The busy layout (the progress bar in its panel, the status text, the
    // wait cursor) or the lamps again.
    void showBusy(bool busy, ShowThrottle& shown, QProgressBar* progress);
    // A status text in the STATUS panel: a long one from the word after
    // its first "...ing " on.
    void showStatusText(const QString& text);
    // The PROG panel: the executing program's text, raised while active.
    void showProgramPanel(bool active, const QString& text);

    // The panels draw the engine's lamps; a guest shows those its session
    // has lit, a new session starts with every lamp out. LampShown follows
    // each change.
    void bindLamps(StatusLamps& lamps, bool guest);

    // A click on a status panel: CAPTURE brings the Probe page, PROG the
    // executing program on the Programs page (a failure reported), a lit
    // lamp has the engine do its job and goes out when the job is done.
    struct PanelClick {
        std::function<void(const QString& tabKey)> selectTab;
        std::function<void()> showExecutingProgram;
        std::function<void(const QString& text)> report;
    };
    void panelClick(StatusPanel* clicked, StatusLamps& lamps, const PanelClick& hooks);

    KeyedStatusBar* staStatus = nullptr;
    ToggleButton* cmdExecute = nullptr;
    ToggleButton* cmdOutput = nullptr;
    ToggleButton* cmdTrans = nullptr;
    ToggleButton* cmdLock = nullptr;
    ToggleButton* cmdBeep = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdStatus = nullptr;
    QPushButton* cmdProgView = nullptr;

signals:
    void LampShown(StatusPanel* panel);

private:
    QWidget* mRow = nullptr;
};

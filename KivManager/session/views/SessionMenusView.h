#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;
class SessionTransient;
class WaveformsPageView;
class WindowListMenu;

// The menus of a session window: File, Edit, Window and Help, which show in
// the main window's menu bar while the window is the active child, and the
// popup menus "Waveform" (on the waveform graph) and "Transient". File's
// Open and Exit, the Window list and Help run the main window's commands;
// the window connects the rest to its own operations.
class SessionMenusView : public QObject {
    Q_OBJECT
public:
    explicit SessionMenusView(QWidget* window);

    // Save ("Save As Text") and Print work while the session has its
    // settings file.
    void enableFileOutput(bool enable);
    // The Edit menu's file items for the page of that tab key.
    void showPageFiles(const QString& key);
    // The Edit menu stands in the menu bar while a page it works on shows
    // (Programs, Waveforms); elsewhere it is hidden.
    void showEditFor(const QString& key);
    // Exactly one of "Zoom Rect" and "Pan" is checked.
    void checkDrag(bool zoom);
    // The Window list, current for the window.
    void refreshWindowList();
    // The "Waveform" menu works the Waveforms page: "Cursor" shows or hides
    // the graph's cursor (its check mark has already turned), "Default"
    // puts the axes back to -100..100 % and 0..360 degrees, "Zoom Rect" and
    // "Pan" choose what a drag on the graph does. A right-button release on
    // the graph opens the menu.
    void bindWaveforms(WaveformsPageView* view);
    // "Zoom Rect" or "Pan" chosen (exactly one is checked; zoom at the start).
    void zoom();
    void pan();
    // A load of the settings: the graph drags as a zoom rectangle, and the
    // cursor shows as last chosen.
    void showStoredWaveformChoices();
    // The "Transient" menu's commands go to the transient view.
    void bindTransient(SessionTransient* trans);

    QMenu* file = nullptr;
    QMenu* edit = nullptr;
    QMenu* window = nullptr;
    QMenu* help = nullptr;
    QMenu* waveform = nullptr;
    QMenu* trans = nullptr;
    QAction* fileOpenView = nullptr;
    QAction* fileSave = nullptr;
    QAction* filePrint = nullptr;
    QAction* fileExit = nullptr;
    QAction* editImport = nullptr;
    QAction* editExport = nullptr;
    QAction* editPrint = nullptr;
    QAction* editDelete = nullptr;
    QAction* editInsert = nullptr;
    QAction* waveformCursor = nullptr;
    QAction* waveformDefault = nullptr;
    QAction* waveformZoom = nullptr;
    QAction* waveformPan = nullptr;
    QAction* transExport = nullptr;
    QAction* transPrint = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* mWindow;
    WindowListMenu* mWindowList = nullptr;
    WaveformsPageView* mWaveforms = nullptr;
};

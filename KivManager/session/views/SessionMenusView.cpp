/*
 * Builds the menus of a session window and keeps their captions, visibility and check marks in
 * step with the page shown. The constructor creates every menu, but the waveform and transient
 * commands get their targets later, through the two bind methods. Until the waveforms view is
 * bound, choosing zoom or pan only moves the check marks; afterwards it also triggers the page's
 * own action. The graph's right-click menu comes from an event filter installed by the same
 * binding.
 */
#include "SessionMenusView.h"

#include "AppSettings.h"
#include "ChildWindowParts.h"
#include "ProgramValues.h"
#include "SessionParts.h"
#include "WaveGraph.h"
#include "WaveformsPage.h"
#include "WaveformsPageView.h"
#include "WindowList.h"
#include "frmMDI.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

// The window is the parent of this object and of the menus, so Qt deletes them along with it.
SessionMenusView::SessionMenusView(QWidget* w) : QObject(w), mWindow(w)
{
    // The menus show in the main window's menu bar while this window is the
    // active child; the window draws no menu bar of its own.
    file = new QMenu(QStringLiteral("&File"), w);
    fileOpenView = file->addAction(QStringLiteral("Open Settings File..."));
    fileSave = file->addAction(QStringLiteral("Save As Text..."));
    filePrint = file->addAction(QStringLiteral("Print..."));
    file->addSeparator();
    fileExit = file->addAction(QStringLiteral("Exit"));
    // The main window is looked up when the command is chosen, not now; without one the command
    // does nothing.
    connect(fileOpenView, &QAction::triggered, this, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuFileOpenView_Click();
    });
    connect(fileExit, &QAction::triggered, this, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuFileExit_Click();
    });

    edit = new QMenu(QStringLiteral("&Edit"), w);
    editImport = edit->addAction(QStringLiteral("Import..."));
    editExport = edit->addAction(QStringLiteral("Export..."));
    editPrint = edit->addAction(QStringLiteral("Print..."));
    edit->addSeparator();
    editDelete = edit->addAction(QStringLiteral("Delete"));
    editInsert = edit->addAction(QStringLiteral("Insert"));
    // Hidden until showEditFor is called with a page that has files to edit.
    edit->menuAction()->setVisible(false);

    window = new QMenu(QStringLiteral("&Window"), w);
    help = new QMenu(QStringLiteral("&Help"), w);
    mWindowList = new WindowListMenu(window);
    // The list is refreshed just before the menu opens, so it need not follow windows that open or
    // close in between.
    connect(window, &QMenu::aboutToShow, this, [this] { refreshWindowList(); });
    AddMainHelpItems(help);

    // Popup menus, never in the menu bar. "Text" belongs to the Probe page;
    // "Waveform" opens on the waveform graph.
    waveform = new QMenu(QStringLiteral("Waveform"), w);
    waveformCursor = waveform->addAction(QStringLiteral("Cursor"));
    waveformDefault = waveform->addAction(QStringLiteral("Default"));
    waveformZoom = waveform->addAction(QStringLiteral("Zoom Rect"));
    waveformPan = waveform->addAction(QStringLiteral("Pan"));
    for (QAction* a : {waveformCursor, waveformZoom, waveformPan})
        a->setCheckable(true);
    // Connected to triggered, which setChecked does not emit. That lets checkDrag set the marks
    // without calling zoom or pan again.
    connect(waveformZoom, &QAction::triggered, this, &SessionMenusView::zoom);
    connect(waveformPan, &QAction::triggered, this, &SessionMenusView::pan);
    checkDrag(true);

    trans = new QMenu(QStringLiteral("Transient"), w);
    transExport = trans->addAction(QStringLiteral("Export..."));
    transPrint = trans->addAction(QStringLiteral("Print..."));
}

void SessionMenusView::enableFileOutput(bool enable)
{
    fileSave->setEnabled(enable);
    filePrint->setEnabled(enable);
}

// Keys other than these two leave the captions as they are.
void SessionMenusView::showPageFiles(const QString& key)
{
    if (key == QLatin1String("Programs")) {
        editImport->setText(QStringLiteral("Import Program..."));
        editExport->setText(QStringLiteral("Export Program..."));
    } else if (key == QLatin1String("Waveforms")) {
        editImport->setText(QStringLiteral("Import Waveform..."));
        editExport->setText(QStringLiteral("Export Waveform..."));
        editDelete->setText(QStringLiteral("Delete"));
        editInsert->setVisible(false);
    }
}

void SessionMenusView::showEditFor(const QString& key)
{
    // Hiding the menu's own action takes the whole menu out of the menu bar, not just its entries.
    edit->menuAction()->setVisible(key == QLatin1String("Programs") || key == QLatin1String("Waveforms"));
}

// Keeps exactly one of the two marked. Choosing a checkable action flips its mark, so choosing
// Zoom Rect while it is marked would clear it; setting both here puts it back.
void SessionMenusView::checkDrag(bool zoom)
{
    waveformZoom->setChecked(zoom);
    waveformPan->setChecked(!zoom);
}

void SessionMenusView::refreshWindowList()
{
    RefreshWindowList(*mWindowList, mWindow);
}

// Call it once, since a second call would connect the commands again. The view must outlive their
// use, because the handlers and the event filter keep its plain pointer.
void SessionMenusView::bindWaveforms(WaveformsPageView* view)
{
    mWaveforms = view;
    connect(waveformCursor, &QAction::triggered, this, [view](bool checked) { view->AnnotateWave(checked); });
    connect(waveformDefault, &QAction::triggered, this, [view] { view->page()->waveGraph->defaultAxes(); });
    view->page()->graph->installEventFilter(this);
}

// Opens the menu on release of the right button, at the pointer's screen position. The event is
// not consumed, so the graph still handles it, and popup returns at once without waiting for a
// choice.
bool SessionMenusView::eventFilter(QObject* watched, QEvent* e)
{
    if (mWaveforms && watched == mWaveforms->page()->graph && e->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
        waveform->popup(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
    return QObject::eventFilter(watched, e);
}

void SessionMenusView::zoom()
{
    checkDrag(true);
    // The page's own action does the zooming; this menu only passes the choice on.
    if (mWaveforms)
        mWaveforms->page()->mnuWaveformZoom->trigger();
}

void SessionMenusView::pan()
{
    checkDrag(false);
    if (mWaveforms)
        mWaveforms->page()->mnuWaveformPan->trigger();
}

// Zoom is the fixed starting choice; only the cursor mark comes from the settings.
void SessionMenusView::showStoredWaveformChoices()
{
    zoom();
    // Case and surrounding blanks do not matter, so " true " sets the mark; a missing or different
    // value clears it.
    waveformCursor->setChecked(GetSetting(SettingsSection(), QStringLiteral("Waveform Cursor")).trimmed().compare(
                                   QStringLiteral("True"), Qt::CaseInsensitive) == 0);
}

// The parameter hides the menu member of the same name. As the context object of both connections,
// it ends them when it is destroyed.
void SessionMenusView::bindTransient(SessionTransient* trans)
{
    connect(transExport, &QAction::triggered, trans, [trans] { trans->ExportData(); });
    connect(transPrint, &QAction::triggered, trans, [trans] { trans->PrintData(); });
}

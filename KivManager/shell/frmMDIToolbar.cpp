// The main window's menus, its toolbar and how the toolbar follows and
// serves the active child window.
#include "frmMDI.h"

#include "ProgramValues.h"
#include "WindowList.h"
#include "WaitCursor.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>

// ---------------------------------------------------------------- factories

namespace {
// The object lives inside the function, so it is constructed on the first call, whatever order the
// static initialisers of other source files run in.
WindowFactories& factories()
{
    static WindowFactories f;
    return f;
}

// One row of kButtons. The key ties everything together: it is stored on the action, looked up by
// tlbButton and compared in tlbMDI_ButtonClick, so a changed key has to be changed in all those
// places.
struct ButtonDef {
    const char* key;
    const char* tip;
    // Not used for Print, Studio and Help, whose pictures buttonIcon draws.
    QStyle::StandardPixmap icon;
};

// The toolbar buttons in order, with their design tool tips.
const ButtonDef kButtons[] = {
    {"New", "New", QStyle::SP_FileIcon},
    {"Open", "Open Settings File", QStyle::SP_DialogOpenButton},
    {"Save", "Save", QStyle::SP_DialogSaveButton},
    {"SaveAs", "Save As...", QStyle::SP_DriveFDIcon},
    {"Revert", "", QStyle::SP_BrowserReload},
    {"Print", "", QStyle::SP_CustomBase},  // drawn
    {"Read", "Read Settings From KIV", QStyle::SP_ArrowDown},
    {"Write", "Write Settings To KIV", QStyle::SP_ArrowUp},
    {"Control", "KIV Control", QStyle::SP_ComputerIcon},
    {"Studio", "KIV Studio", QStyle::SP_DesktopIcon},
    {"Help", "Help Topics", QStyle::SP_DialogHelpButton},
    {"About", "About Kiv Manager", QStyle::SP_MessageBoxInformation},
};

// The dynamic property that holds a button's key. Separators don't have it, so they read as an
// empty string and match no key in tlbButton.
const char* const kKeyProperty = "Key";

// A 24-pixel button picture drawn by draw on a clear, smoothed canvas.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting ends before the icon takes the pixmap; otherwise p would stay active on pm until
    // the function returns.
    p.end();
    return QIcon(pm);
}

// A small printer: the style offers none.
QIcon printerIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        // Edges sit on half pixels because a one-pixel pen is centred on its line: at 6.5 it fills
        // pixel 6 exactly, while at 6 it would smear over pixels 5 and 6.
        p.drawRect(QRectF(6.5, 2.5, 11, 8));  // paper going in
        p.setBrush(QColor(120, 130, 145));
        // Painted after the upper sheet and before the lower one. The sheet going in reaches down
        // to 10.5 and the body starts at 9.5, so the body hides its lower edge.
        p.drawRoundedRect(QRectF(2.5, 9.5, 19, 9), 2, 2);  // body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 15.5, 11, 6));  // paper coming out
        p.setPen(QColor(60, 60, 60));
        p.drawLine(QPointF(8.5, 18), QPointF(15.5, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 200, 80));
        p.drawEllipse(QRectF(17, 11.5, 2.5, 2.5));  // lamp
    });
}

// A page of text: the report a window saves as text, unlike the floppy
// of a window's own Save.
QIcon textFileIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        // The upper right corner is cut off between (15.5, 1.5) and (20.5, 6.5); the two lines
        // drawn after the polygon turn the cut into a folded corner.
        const QPointF page[] = {{4.5, 1.5}, {15.5, 1.5}, {20.5, 6.5}, {20.5, 22.5}, {4.5, 22.5}};
        p.drawPolygon(page, 5);
        p.drawLine(QPointF(15.5, 1.5), QPointF(15.5, 6.5));
        p.drawLine(QPointF(15.5, 6.5), QPointF(20.5, 6.5));
        p.setPen(QPen(QColor(40, 90, 170), 1.5));
        // The first line of text, at 9.5, ends at x = 13 like a heading; the other three run to
        // 18.
        for (qreal y : {9.5, 12.5, 15.5, 18.5})
            p.drawLine(QPointF(7, y), QPointF(y < 10 ? 13 : 18, y));
    });
}

// The program's own picture for its windows: a sine wave on a panel.
QIcon programIcon()
{
    QIcon icon;
    // Each size is drawn on its own, so the icon has a sharp picture for title bars as well as for
    // task switchers and need not shrink a single one.
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // All coordinates below are for a 32-unit square. At size 16 the factor is 0.5, so the
        // 29-unit panel becomes 14.5 pixels wide.
        p.scale(size / 32.0, size / 32.0);
        p.setPen(QPen(QColor(20, 50, 100), 1.5));
        p.setBrush(QColor(35, 90, 165));
        p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
        QPainterPath wave;
        for (int x = 0; x <= 22; ++x) {
            // One full period over 22 units, from x = 5 to x = 27 around the middle line y = 16.
            // The sine is subtracted because y grows downwards: at x = 5 the point is near y =
            // 7.1, so the wave rises first.
            const QPointF at(5 + x, 16 - 9 * std::sin(x * 2 * M_PI / 22));
            if (x == 0)
                wave.moveTo(at);
            else
                wave.lineTo(at);
        }
        p.setPen(QPen(QColor(255, 220, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath fills as well as strokes, so the panel's brush is switched off for the open
        // curve.
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
        icon.addPixmap(pm);
    }
    return icon;
}

// A question mark on a blue disc: the help topics.
QIcon helpIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(20, 50, 100), 1));
        p.setBrush(QColor(35, 90, 165));
        p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
        QFont f = p.font();
        // A size in pixels, not points, keeps the mark inside the 21-pixel disc at any screen
        // resolution.
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1.5, 1.5, 21, 21), Qt::AlignCenter, QStringLiteral("?"));
    });
}

// The picture of a toolbar button: drawn where the style's says something
// else (the style has no printer; its desktop and lifebuoy read as a book
// and a red cross).
QIcon buttonIcon(const QStyle* style, const ButtonDef& b)
{
    const QLatin1String key(b.key);
    if (key == QLatin1String("Print"))
        return printerIcon();
    if (key == QLatin1String("Studio"))
        return programIcon();
    if (key == QLatin1String("Help"))
        return helpIcon();
    // Print has returned before this point, so its SP_CustomBase placeholder is not passed to the
    // style.
    return style->standardIcon(b.icon);
}

// An exact, case-sensitive match against the listed class names; the empty kind matches none of
// the lists used in this code.
bool isOneOf(const QString& kind, std::initializer_list<const char*> kinds)
{
    for (const char* k : kinds)
        if (kind == QLatin1String(k))
            return true;
    return false;
}

// Sets a flag for the length of a scope and clears it again, also when the
// window it belongs to went away meanwhile.
class NewTagScope {
public:
    // Both arguments are the same object seen through two types, and doc must not be null. The
    // QPointer is needed beside the plain mDoc because only it notices when the window is deleted.
    NewTagScope(QWidget* window, DocumentWindow* doc) : mWindow(window), mDoc(doc)
    {
        mDoc->mnuFileNewTag = QStringLiteral("TOOLBAR");
    }
    ~NewTagScope()
    {
        // If New closed and deleted the window, mWindow is null by now and mDoc points to freed
        // memory, so the Tag is left alone.
        if (mWindow)
            mDoc->mnuFileNewTag.clear();
    }

private:
    QPointer<QWidget> mWindow;
    DocumentWindow* mDoc;
};

} // namespace

void SetWindowFactories(WindowFactories f)
{
    // Replaces the whole set; members left empty in f are empty afterwards, not kept from an
    // earlier call.
    factories() = std::move(f);
}

const WindowFactories& GetWindowFactories()
{
    // A reference to the live set, so a caller sees what a later SetWindowFactories puts there.
    return factories();
}

// ---------------------------------------------------------------- document windows

void DocumentWindow::Form_Activate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set;
        // The default for windows without toolbar wishes of their own: the idle set. Index 10 lies
        // above 8, so no window list entry is ticked. The set is a named variable because
        // FormActivate takes it by reference and may fill in its print tip.
        main->FormActivate(true, 10, set);
    }
}

void DocumentWindow::Form_Deactivate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set;
        // Passes the idle set too, so the states of the window being left don't linger when the
        // next child sets none.
        main->FormActivate(false, 10, set);
    }
}

// ---------------------------------------------------------------- building

void frmMDI::buildMenus()
{
    QMenuBar* bar = menuBar();
    mnuFile = bar->addMenu(QStringLiteral("&File"));
    mnuFileOpenView = mnuFile->addAction(QStringLiteral("Open Settings File..."));
    mnuFile->addSeparator();
    mnuFileRead = mnuFile->addAction(QStringLiteral("Read KIV Settings..."));
    mnuFileWrite = mnuFile->addAction(QStringLiteral("Write KIV Settings..."));
    mnuFileControl = mnuFile->addAction(QStringLiteral("KIV Control"));
    mnuFileStudio = mnuFile->addAction(QStringLiteral("KIV Studio"));
    mnuFile->addSeparator();
    mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
    connect(mnuFileOpenView, &QAction::triggered, this, &frmMDI::mnuFileOpenView_Click);
    connect(mnuFileRead, &QAction::triggered, this, &frmMDI::mnuFileRead_Click);
    connect(mnuFileWrite, &QAction::triggered, this, &frmMDI::mnuFileWrite_Click);
    connect(mnuFileControl, &QAction::triggered, this, &frmMDI::mnuFileControl_Click);
    connect(mnuFileStudio, &QAction::triggered, this, &frmMDI::mnuFileStudio_Click);
    connect(mnuFileExit, &QAction::triggered, this, &frmMDI::mnuFileExit_Click);
    // The same test hides the Studio button in buildToolbar, so menu and toolbar agree.
    mnuFileStudio->setVisible(IsWin2000OrLater());
    // The ZAD console: opened once, brought forward after; the Run menu is
    // there while it is.
    QAction* zadConsole = new QAction(QStringLiteral("&ZAD Console"), mnuFile);
    zadConsole->setObjectName(QStringLiteral("mnuFileZAD"));
    // At this point the list ends with KIV Studio, a separator and Exit. The index of Exit minus 1
    // is that separator, so the console is inserted right after KIV Studio; value() falls back to
    // Exit if there is no such index.
    const QList<QAction*> items = mnuFile->actions();
    mnuFile->insertAction(items.value(items.indexOf(mnuFileExit) - 1, mnuFileExit), zadConsole);
    connect(zadConsole, &QAction::triggered, this, [this] {
        if (mFrmZAD) {
            ActivateForm(mFrmZAD);
            return;
        }
        // Looked up at the click, not when the menu is built, so the factories may be set later.
        // With no function set, the item does nothing.
        const auto& open = GetWindowFactories().openZadConsole;
        if (!open)
            return;
        {
            // The braces keep the wait cursor's object alive only while the console is being
            // opened.
            WaitCursor busy;
            mFrmZAD = open();
        }
        if (!mFrmZAD)
            return;
        // Runs once for a newly opened console, not when an open one is brought forward. zad() is
        // null if the window doesn't implement ZadConsole.
        if (ZadConsole* z = zad())
            z->Cleanup();
        // Only the visible flag changes. showMenusOf puts mnuRun in the standard bar whether or
        // not a console is open, so the flag survives a change of child window.
        mnuRun->menuAction()->setVisible(true);
        // With mnuRun as the context object the connection ends when the menu is destroyed, so a
        // console that outlives the menu doesn't reach a dead pointer.
        connect(mFrmZAD, &QObject::destroyed, mnuRun, [run = mnuRun] { run->menuAction()->setVisible(false); });
    });

    mnuWindow = bar->addMenu(QStringLiteral("&Window"));
    mnuWindowList = new WindowListMenu(mnuWindow);
    // Nothing is listed until the first refresh.
    mnuWindow->menuAction()->setVisible(false);

    mnuRun = bar->addMenu(QStringLiteral("Run"));
    mnuRunStep = mnuRun->addAction(QStringLiteral("Run Step"));
    mnuRunResume = mnuRun->addAction(QStringLiteral("Resume"));
    mnuRun->addSeparator();
    mnuRunError = mnuRun->addAction(QStringLiteral("Show Error"));
    mnuRun->menuAction()->setVisible(false);
    connect(mnuRunStep, &QAction::triggered, this, &frmMDI::mnuRunStep_Click);
    connect(mnuRunResume, &QAction::triggered, this, &frmMDI::mnuRunResume_Click);
    connect(mnuRunError, &QAction::triggered, this, &frmMDI::mnuRunError_Click);

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuHelpTopics = mnuHelp->addAction(QStringLiteral("Help Topics"));
    mnuHelp->addSeparator();
    mnuHelpAbout = mnuHelp->addAction(QStringLiteral("About"));
    connect(mnuHelpTopics, &QAction::triggered, this, &frmMDI::mnuHelpTopics_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMDI::mnuHelpAbout_Click);

    // A popup only, never in the menu bar.
    mnuComboList = new QMenu(QStringLiteral("ComboList"), this);
    mnuComboListImport = mnuComboList->addAction(QStringLiteral("Import..."));
    mnuComboListExport = mnuComboList->addAction(QStringLiteral("Export..."));
    connect(mnuComboListImport, &QAction::triggered, this, &frmMDI::mnuComboListImport_Click);
    connect(mnuComboListExport, &QAction::triggered, this, &frmMDI::mnuComboListExport_Click);
}

void frmMDI::buildToolbar()
{
    tlbMDI = addToolBar(QStringLiteral("Toolbar"));
    tlbMDI->setObjectName(QStringLiteral("tlbMDI"));
    tlbMDI->setMovable(false);
    tlbMDI->setFloatable(false);
    tlbMDI->setIconSize(QSize(24, 24));
    // Every window shows the program's picture, never the toolkit's.
    QApplication::setWindowIcon(programIcon());
    QStyle* st = style();
    // Counts buttons, not separators: 6 is Read and 10 is Help. A button added to kButtons before
    // them shifts both numbers used in the loop.
    int i = 0;
    for (const ButtonDef& b : kButtons) {
        const QString key = QString::fromLatin1(b.key);
        // Separators after the document buttons and before Help, as on the
        // classic toolbar.
        if (i == 6 || i == 10)
            tlbMDI->addSeparator();
        const QIcon icon = buttonIcon(st, b);
        QAction* a = tlbMDI->addAction(icon, key);
        a->setObjectName(QStringLiteral("tlb") + key);
        // Has to be set before tlbToolButton(key) is called below, because that finds the action
        // through this property.
        a->setProperty(kKeyProperty, key);
        a->setToolTip(QString::fromLatin1(b.tip));
        // The key is captured by value, since the loop's string is gone long before a click.
        connect(a, &QAction::triggered, this, [this, key] { tlbMDI_ButtonClick(key); });
        if (QToolButton* tb = tlbToolButton(key)) {
            // The drop-down arrow asks the active window (ButtonDropDown),
            // which may fill the menu before it opens.
            auto* menu = new QMenu(tb);
            connect(menu, &QMenu::aboutToShow, this, [this, key] { tlbMDI_ButtonDropDown(key); });
            // The menu is only parked here, owned by the button. SetButtonState attaches it when
            // the state asks for a drop-down. It is stored as a QObject pointer, the type
            // SetButtonState reads back.
            tb->setProperty("kivDropMenu", QVariant::fromValue<QObject*>(menu));
        }
        ++i;
    }
    tlbButton(QStringLiteral("Studio"))->setVisible(IsWin2000OrLater());
    // Keys for the buttons no menu may carry: a child with menus of its own
    // replaces the File menu that holds Read, Write, KIV Control and KIV
    // Studio, and Save and Print do what the active child makes of them
    // (the sequence editor's Save As Text and Print are on this tool bar
    // only).
    const std::pair<const char*, QKeySequence> keys[] = {
        {"Read", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {"Write", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        {"Control", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {"Studio", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
        {"Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Print", QKeySequence(Qt::CTRL | Qt::Key_P)},
    };
    for (const auto& [key, sequence] : keys) {
        QAction* a = tlbButton(QString::fromLatin1(key));
        a->setShortcut(sequence);
        // The keys work while the main window is active. They obey the button states as well: a
        // disabled action ignores its shortcut, so Ctrl+S does nothing while Save is greyed.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // The look before any child window was activated: the idle set.
    ToolbarSet idle;
    // Covers the six buttons a ToolbarSet has a state for; the others keep the look they were
    // built with. The tips from kButtons stay until the first FormActivate replaces them.
    for (const auto& [key, state] : {std::pair{"New", idle.newState}, {"Open", idle.openState},
                                     {"Save", idle.saveState}, {"SaveAs", idle.saveAsState},
                                     {"Revert", idle.revertState}, {"Print", idle.printState}})
        SetButtonState(tlbButton(QString::fromLatin1(key)), state);
}

const QStringList& frmMDI::toolbarKeys()
{
    // Built once, on the first call, in the order of kButtons.
    static const QStringList keys = [] {
        QStringList k;
        for (const ButtonDef& b : kButtons)
            k << QString::fromLatin1(b.key);
        return k;
    }();
    return keys;
}

QAction* frmMDI::tlbButton(const QString& key) const
{
    // A new key is found only after buildToolbar has set it on its action; an unknown key gives
    // null.
    for (QAction* a : tlbMDI->actions())
        if (a->property(kKeyProperty).toString() == key)
            return a;
    return nullptr;
}

QToolButton* frmMDI::tlbToolButton(const QString& key) const
{
    QAction* a = tlbButton(key);
    // Null when there is no such action, or when the toolbar shows it with some other widget.
    return a ? qobject_cast<QToolButton*>(tlbMDI->widgetForAction(a)) : nullptr;
}

// ---------------------------------------------------------------- button states

void frmMDI::SetButtonState(QAction* button, int state)
{
    if (!button)
        return;
    // The low two bits choose the look: 1 is greyed, 2 is hidden, 0 and 3 are normal. Bit 4 adds
    // the drop-down arrow on its own. State 5, for example, is 4 + 1: a greyed button with an
    // arrow.
    const int shown = state & 3;
    button->setVisible(shown != 2);
    button->setEnabled(shown != 1);
    if (QToolButton* tb = tlbToolButton(button->property(kKeyProperty).toString())) {
        auto* menu = qobject_cast<QMenu*>(tb->property("kivDropMenu").value<QObject*>());
        if (state & 4) {
            tb->setMenu(menu);
            tb->setPopupMode(QToolButton::MenuButtonPopup);
        } else {
            // This only detaches the menu. It still belongs to the button and stays in the
            // property, so a later state with bit 4 can attach it again.
            tb->setMenu(nullptr);
            tb->setPopupMode(QToolButton::DelayedPopup);
        }
    }
}

void frmMDI::FormActivate(bool active, int index, int newState, const QString& newTip, int openState,
                          const QString& openTip, int saveState, const QString& saveTip, int saveAsState,
                          const QString& saveAsTip, int revertState, const QString& revertTip, int printState,
                          QString& printTip)
{
    // Only indices up to 8 can have an entry to tick in the window list. Document windows pass 10
    // and skip this.
    if (index <= 8)
        if (QAction* e = mnuWindowList->entry(index))
            e->setChecked(active);
    RefreshWindowList(*mnuWindowList, nullptr);

    // The key has to be one of kButtons: SetButtonState accepts a null button, but setting the tip
    // needs a real one.
    auto apply = [this](const char* key, int state, const QString& tip) {
        QAction* b = tlbButton(QString::fromLatin1(key));
        SetButtonState(b, state);
        b->setToolTip(tip);
        return b;
    };
    apply("New", newState, newTip);
    // Both flags are asked because SetButtonState uses them separately: state 1 disables without
    // hiding, and state 2 hides while setting enabled to true.
    QAction* open = apply("Open", openState, openTip);
    // A hidden Open button leaves nothing to open from the File menu either.
    mnuFileOpenView->setEnabled(open->isEnabled() && open->isVisible());
    // The text is more than a label: the Open button reads it back in tlbMDI_ButtonClick to choose
    // the file kind for a results window.
    mnuFileOpenView->setText(openTip);
    // The report a window saves as text has a picture of its own.
    apply("Save", saveState, saveTip)
        ->setIcon(saveTip == QLatin1String("Save As Text") ? textFileIcon() : style()->standardIcon(QStyle::SP_DialogSaveButton));
    apply("SaveAs", saveAsState, saveAsTip);
    apply("Revert", revertState, revertTip);
    // printTip is a reference, so the default also ends up in the caller's string.
    if (printTip.isEmpty())
        printTip = QStringLiteral("Print");
    apply("Print", printState, printTip);
}

void frmMDI::FormActivate(bool active, int index, ToolbarSet& s)
{
    // The set is taken by non-const reference because s.printTip may come back filled with
    // "Print".
    FormActivate(active, index, s.newState, s.newTip, s.openState, s.openTip, s.saveState, s.saveTip,
                 s.saveAsState, s.saveAsTip, s.revertState, s.revertTip, s.printState, s.printTip);
}

void frmMDI::subWindowActivated(QMdiSubWindow* sub)
{
    QWidget* now = sub ? sub->widget() : nullptr;
    // A guarded copy, since mActiveDocument is overwritten below while the old window still has to
    // be told, and that window may already be gone.
    QPointer<QWidget> old = mActiveDocument;
    // A repeated report for the same child changes nothing. When both are null the code goes on
    // and sets the idle look.
    if (old && old == now)
        return;
    // The area reports no active child while the main window itself is
    // inactive (a dialog is up); its child is still the one to serve.
    if (!now && old && mMdiArea->subWindowList().contains(WindowRegistry::frameOf(old))
        && IsWindowShown(old) && !WindowRegistry::frameOf(old)->isMinimized())
        return;
    // Set before the old window is deactivated, so refreshMenus already compares with the new
    // child if it is called from there.
    mActiveDocument = now;
    showMenusOf(now);
    if (auto* d = old ? dynamic_cast<DocumentWindow*>(old.data()) : nullptr) {
        d->Form_Deactivate();
    } else {
        // The old window is gone, was never there or is no DocumentWindow, so nobody else would
        // reset the buttons.
        ToolbarSet idle;
        FormActivate(false, 10, idle);
    }
    // Form_Deactivate runs the window's own code and may lead to another activation. The new child
    // is activated only if it is still the active document.
    if (now && mActiveDocument == now)
        if (auto* d = dynamic_cast<DocumentWindow*>(now))
            d->Form_Activate();
}

void frmMDI::showMenusOf(QWidget* child)
{
    QList<QMenu*> menus;
    auto* d = child ? dynamic_cast<DocumentWindow*>(child) : nullptr;
    if (d)
        menus = d->childMenus();
    // A child's own childMenus replace the whole bar. Without them the standard bar is shown, with
    // the child's barMenus, if it has some, placed between File and Window.
    if (menus.isEmpty()) {
        menus = {mnuFile};
        if (d)
            menus << d->barMenus();
        menus << mnuWindow << mnuRun << mnuHelp;
    }
    QList<QAction*> wanted;
    for (QMenu* m : menus)
        if (m)
            wanted << m->menuAction();
    QMenuBar* bar = menuBar();
    // An unchanged bar is left alone, so switching between windows with the same menus doesn't
    // take it apart and rebuild it.
    if (bar->actions() == wanted)
        return;
    // actions() returns a copy of the list, so removing while looping is fine. The actions
    // themselves belong to their menus and are not deleted.
    for (QAction* a : bar->actions())
        bar->removeAction(a);
    bar->addActions(wanted);
}

void frmMDI::refreshMenus(QWidget* child)
{
    // Another window's changed menus can wait: subWindowActivated calls showMenusOf when that
    // window becomes active.
    if (child && child == mActiveDocument)
        showMenusOf(child);
}

// ---------------------------------------------------------------- dispatch

void frmMDI::tlbMDI_ButtonClick(const QString& key)
{
    // Most buttons depend on these three values. kind is the class name, which picks the branch;
    // doc is null when no child is active or when it is no DocumentWindow, so each branch tests it
    // before use.
    QWidget* active = activeChild();
    const QString kind = WindowKind(active);
    DocumentWindow* doc = dynamic_cast<DocumentWindow*>(active);

    if (key == QStringLiteral("New")) {
        if (doc) {
            // Lives until the click handler has returned, so the window can read the Tag "TOOLBAR"
            // while New runs, and only then.
            NewTagScope scope(active, doc);
            doc->mnuFileNew_Click();
        }
    } else if (key == QStringLiteral("Open")) {
        if (!active) {
            mnuFileOpenView_Click();
        } else if (kind == QStringLiteral("frmZADResults")) {
            // The text is the Open tip the active window last passed to FormActivate. A tip with
            // "data" in it, in any case, gives 4; any other gives 5.
            int k = mnuFileOpenView->text().contains(QStringLiteral("data"), Qt::CaseInsensitive) ? 4 : 5;
            OpenFile(k);
        } else if (doc && kind == QStringLiteral("frmWaves")) {
            doc->ImportWaveform();
        } else if (doc && isOneOf(kind, {"frmKivMeter", "frmDaq6133Meter"})) {
            doc->mnuFileImport_Click();
        } else if (doc && isOneOf(kind, {"frmTestSequence", "frmTestPlan", "frmReport"})) {
            doc->mnuFileOpen_Click();
        } else {
            mnuFileOpenView_Click();
        }
    } else if (key == QStringLiteral("Save")) {
        if (kind == QStringLiteral("frmZADResults")) {
            auto* r = dynamic_cast<ZadResultsWindow*>(active);
            if (!r)
                return;
            // A titled, unprotected result is saved together with its partner, data and report in
            // one go, and both are then protected. An untitled or protected one goes to SaveAs, so
            // a second click on Save asks for a new file instead of overwriting.
            if (!r->resultsFileTitle().isEmpty() && !r->PROTECT()) {
                if (ZadConsole* z = zad()) {
                    for (ZadResultsWindow* d : {z->dataDocument(), z->reportDocument()}) {
                        if (d) {
                            d->SaveFile();
                            d->setPROTECT(true);
                        }
                    }
                }
            } else {
                r->SaveAs();
            }
        } else if (!doc) {
            // The branches below all use doc without testing it again.
            return;
        } else if (kind == QStringLiteral("frmViewEdit")) {
            doc->mnuFileSave_Click();
        } else if (kind == QStringLiteral("frmWaves")) {
            doc->ExportWaveform();
        } else if (kind == QStringLiteral("frmOutputSeq")) {
            doc->SaveRTF();
        } else if (kind == QStringLiteral("frmTransient")) {
            doc->ExportData();
        } else if (isOneOf(kind, {"frmKivMeter", "frmDaq6133Meter"})) {
            doc->mnuFileExport_Click();
        } else if (isOneOf(kind, {"frmTestSequence", "frmTestPlan", "frmReport"})) {
            doc->mnuFileSave_Click();
        }
    } else if (key == QStringLiteral("SaveAs")) {
        if (doc)
            doc->mnuFileSaveAs_Click();
    } else if (key == QStringLiteral("Revert")) {
        if (doc)
            doc->mnuFileRevert_Click();
    } else if (key == QStringLiteral("Print")) {
        // Disabled for the length of the call, so a second click cannot
        // start a second print.
        QPointer<QAction> print = tlbButton(QStringLiteral("Print"));
        print->setEnabled(false);
        if (kind == QStringLiteral("frmZADResults")) {
            if (auto* r = dynamic_cast<ZadResultsWindow*>(active))
                r->PrintReport();
        } else if (doc) {
            if (isOneOf(kind, {"frmViewEdit", "frmKivMeter", "frmDaq6133Meter", "frmReport"}))
                doc->mnuFilePrint_Click();
            else if (kind == QStringLiteral("frmWaves"))
                doc->PrintWaveform();
            else if (kind == QStringLiteral("frmOutputSeq"))
                doc->PrintSequence();
            else if (kind == QStringLiteral("frmTransient"))
                doc->PrintData();
        }
        // The handler may have run long enough for the toolbar to be destroyed, in which case the
        // guarded pointer is null.
        if (print)
            print->setEnabled(true);
    } else if (key == QStringLiteral("Read")) {
        mnuFileRead_Click();
    } else if (key == QStringLiteral("Write")) {
        mnuFileWrite_Click();
    } else if (key == QStringLiteral("Control")) {
        mnuFileControl_Click();
    } else if (key == QStringLiteral("Studio")) {
        mnuFileStudio_Click();
    } else if (key == QStringLiteral("About")) {
        mnuHelpAbout_Click();
    } else if (key == QStringLiteral("Help")) {
        mnuHelpTopics_Click();
    }
}

void frmMDI::tlbMDI_ButtonDropDown(const QString& key)
{
    QToolButton* button = tlbToolButton(key);
    // With no DocumentWindow active nobody fills the menu, and it keeps the entries it had.
    if (auto* doc = dynamic_cast<DocumentWindow*>(activeChild()))
        doc->ButtonDropDown(button);
}

ZadConsole* frmMDI::zad() const
{
    // Null both when no console is open and when the open window doesn't implement ZadConsole, so
    // callers test the result.
    return mFrmZAD ? dynamic_cast<ZadConsole*>(mFrmZAD.data()) : nullptr;
}

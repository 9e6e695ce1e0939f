/*
 * Shows a report in a rich text editor window, with its File, Window and Help menus, and offers
 * that window to the test sequence window. The form owns the ReportDocument, and the editor works
 * directly on its text; the menu handlers load, save and choose templates through it and share one
 * printer for page parameters, preview and printing. Edits by the user reach the document's dirty
 * mark through ReportEditor. ReportLink creates the form hidden, forwards the sequence window's
 * calls to it and unloads it at the end; RegisterReportWindow() installs the factory that makes
 * these links.
 */
#include "frmReport.h"

#include "HiddenChild.h"
#include "AppSettings.h"
#include "ChildWindowParts.h"
#include "DialogService.h"
#include "PathHelpers.h"
#include "PrintDialog.h"
#include "RtfFormat.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QTextEdit>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Base of the numbers stored in the popup's items: template 2 carries 0x6002 there, but plain 2 in
// the File submenu.
constexpr int kTemplateCommand = 0x6000;

// The report's editor: a key, a drop or a paste that changes the text
// marks the report changed; a key that changes nothing (a menu key, an
// arrow) does not.
class ReportEditor : public QTextEdit {
public:
    using QTextEdit::QTextEdit;
    // May be left empty; track() tests it before the call.
    std::function<void()> edited;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        track([&] { QTextEdit::keyPressEvent(e); });
    }
    void inputMethodEvent(QInputMethodEvent* e) override
    {
        track([&] { QTextEdit::inputMethodEvent(e); });
    }
    void dropEvent(QDropEvent* e) override
    {
        track([&] { QTextEdit::dropEvent(e); });
    }
    void insertFromMimeData(const QMimeData* source) override
    {
        // A paste by key or a drop can reach this from inside another tracked handler, so edited
        // may be called twice for one action and has to bear that.
        track([&] { QTextEdit::insertFromMimeData(source); });
    }

private:
    template <class F>
    void track(F&& handle)
    {
        // The revision moves on when the text is edited, so comparing it around the handler tells
        // an edit from a mere key press. Text that the program inserts through a cursor does not
        // pass here and sets no dirty mark by this way.
        const int before = document()->revision();
        handle();
        if (document()->revision() != before && edited)
            edited();
    }
};

} // namespace

frmReport::frmReport(QWidget* parent) : QWidget(parent), mReport(std::make_unique<ReportDocument>())
{
    setObjectName(QStringLiteral("frmReport"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* editor = new ReportEditor(this);
    editor->edited = [this] { mReport->setDirty(true); };
    tec = editor;
    tec->setObjectName(QStringLiteral("tec"));
    // The editor shows the report's own document, not a copy, so typed text is in the report at
    // once and no step is needed to bring it over before saving.
    tec->setDocument(mReport->document());
    tec->setTabChangesFocus(false);
    tec->setAcceptRichText(true);
    root->addWidget(tec);
    mReport->appender().setView(tec);
    mReport->setHost(this);
    buildMenus();
    // Every new start lists the templates again: the New submenu follows.
    connect(mReport.get(), &ReportDocument::TemplateReload, this, [this] { fillTemplateMenu(mnuFileNew, false); });
    mPrinter.setOutputFormat(QPrinter::NativeFormat);
    setMinimumSize(240, 160);
    resize(640, 520);
    WindowRegistry::add(this);
}

frmReport::~frmReport()
{
    // The registry, the report's host and the appender's view all refer to objects about to go, so
    // these links are cut while everything still exists.
    WindowRegistry::remove(this);
    mReport->setHost(nullptr);
    mReport->appender().setView(nullptr);
    // The editor goes before the document it shows.
    QTextEdit* editor = tec;
    // Deleted by hand, because a child left to the QWidget destructor would go after the members,
    // and so after mReport and the document it owns.
    tec = nullptr;
    delete editor;
}

void frmReport::placeHidden()
{
    PlaceHiddenChild(this);
}

// ---------------------------------------------------------------- menus

void frmReport::buildMenus()
{
    mnuFile = new QMenu(QStringLiteral("&File"), this);
    mnuFileNew = mnuFile->addMenu(QStringLiteral("&New"));
    mnuFileNew->setObjectName(QStringLiteral("mnuFileNew"));
    // Opening the submenu is the New item's click with an empty tag: it
    // does nothing; the items below it choose a template.
    connect(mnuFileNew, &QMenu::aboutToShow, this, [this] { mnuFileNew_Click(); });
    mnuFileOpen = mnuFile->addAction(QStringLiteral("&Open..."));
    mnuFile->addSeparator();
    mnuFileSave = mnuFile->addAction(QStringLiteral("&Save"));
    mnuFileSaveAs = mnuFile->addAction(QStringLiteral("Save &As..."));
    mnuFile->addSeparator();
    mnuFilePageLayout = mnuFile->addAction(QStringLiteral("Page La&yout"));
    mnuFilePageLayout->setCheckable(true);
    mnuFilePageParameters = mnuFile->addAction(QStringLiteral("Page Pa&rameters..."));
    mnuFilePrintSetup = mnuFile->addAction(QStringLiteral("Print Set&up..."));
    mnuFilePrintPreview = mnuFile->addAction(QStringLiteral("Print Pre&view"));
    mnuFilePrint = mnuFile->addAction(QStringLiteral("&Print..."));
    mnuFile->addSeparator();
    mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"));
    connect(mnuFileOpen, &QAction::triggered, this, [this] { mnuFileOpen_Click(); });
    connect(mnuFileSave, &QAction::triggered, this, [this] { mnuFileSave_Click(); });
    connect(mnuFileSaveAs, &QAction::triggered, this, [this] { mnuFileSaveAs_Click(); });
    connect(mnuFilePageLayout, &QAction::triggered, this, [this] { mnuFilePageLayout_Click(); });
    connect(mnuFilePageParameters, &QAction::triggered, this, [this] { mnuFilePageParameters_Click(); });
    connect(mnuFilePrintSetup, &QAction::triggered, this, [this] { mnuFilePrintSetup_Click(); });
    connect(mnuFilePrintPreview, &QAction::triggered, this, [this] { mnuFilePrintPreview_Click(); });
    connect(mnuFilePrint, &QAction::triggered, this, [this] { mnuFilePrint_Click(); });
    // Exit is the main window's command and not a close of this report; without a main window it
    // does nothing.
    connect(mnuFileExit, &QAction::triggered, this, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuFileExit_Click();
    });

    mnuWindow = new QMenu(QStringLiteral("&Window"), this);
    mnuWindowView = new WindowListMenu(mnuWindow);
    // The list is made anew each time the menu opens, so it shows the windows present at that
    // moment.
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] { RefreshWindowList(*mnuWindowView, this); });

    mnuHelp = new QMenu(QStringLiteral("&Help"), this);
    AddMainHelpItems(mnuHelp);
    // Comes last because it fills mnuFileNew, which has to exist by then.
    BuildTemplateMenu();
}

QList<QMenu*> frmReport::childMenus() const
{
    return {mnuFile, mnuWindow, mnuHelp};
}

void frmReport::fillTemplateMenu(QMenu* menu, bool popup)
{
    const ReportTemplates& t = mReport->templates();
    // Clearing deletes the actions the menu owns. The pointers in mnuFileTemplate are then stale,
    // which is why the list is replaced below whenever the File submenu is filled.
    menu->clear();
    QList<QAction*> items;
    for (int i = 0; i < t.count(); ++i) {
        QAction* a = menu->addAction(t.captions()[i]);
        a->setCheckable(true);
        a->setChecked(i == t.chosen());
        // The number is only stored with the item; the handler below uses the index it captured,
        // so both kinds of menu choose the same template.
        a->setData(popup ? kTemplateCommand + i : i);
        // Chosen once the menu has closed: a new start may ask first.
        connect(a, &QAction::triggered, this, [this, i] {
            QMetaObject::invokeMethod(this, [this, i] { mReport->chooseTemplate(i); }, Qt::QueuedConnection);
        });
        items.append(a);
    }
    if (!popup)
        mnuFileTemplate = items;
}

void frmReport::BuildTemplateMenu()
{
    // The document renews its list first, since fillTemplateMenu() only shows what templates()
    // holds.
    mReport->BuildTemplateMenu();
    fillTemplateMenu(mnuFileNew, false);
}

void frmReport::ButtonDropDown(QToolButton* button)
{
    // Only the drop-down of the toolbar button with the key "New" holds templates; other buttons,
    // and one without an action, are left alone.
    if (!button || !button->defaultAction() || button->defaultAction()->property("Key").toString() != QStringLiteral("New"))
        return;
    // Lists the templates again and refills the File submenu, so the button's menu filled next
    // shows the same entries.
    BuildTemplateMenu();
    if (QMenu* menu = button->menu())
        fillTemplateMenu(menu, true);
}

// ---------------------------------------------------------------- activation

void frmReport::Form_Activate()
{
    // Set first, because UpdateToolbarState() returns at once while the form is not active.
    mActive = true;
    UpdateToolbarState();
    RefreshWindowList(*mnuWindowView, this);
    BuildTemplateMenu();
}

void frmReport::Form_Deactivate()
{
    mActive = false;
}

void frmReport::UpdateToolbarState()
{
    // The toolbar belongs to the main window and serves whichever form is active; a report in the
    // background must not put its own states there.
    if (!mActive)
        return;
    const bool save = mReport->saveAllowed();
    // The menu item is set before the main window is looked up, so it is right even without one.
    // The same flag then gives the toolbar's save state.
    mnuFileSave->setEnabled(save);
    frmMDI* main = frmMDI::instance();
    if (!main)
        return;
    ToolbarSet set;
    set.newState = 4;
    set.newTip = QStringLiteral("New");
    set.openState = 0;
    set.openTip = QStringLiteral("Open...");
    set.saveState = save ? 0 : 1;
    set.saveTip = QStringLiteral("Save");
    set.saveAsState = 0;
    set.saveAsTip = QStringLiteral("Save As...");
    set.revertState = 2;
    set.revertTip.clear();
    set.printState = 0;
    set.printTip.clear();
    main->FormActivate(true, 10, set);
}

void frmReport::activateForm()
{
    ActivateForm(this);
}

void frmReport::formActivate()
{
    // Repeats the activation work for a form that is already active; it does not make an inactive
    // one active.
    if (mActive)
        Form_Activate();
}

void frmReport::hideWindow()
{
    // Hides the frame around the form, not just the form inside it, which would leave an empty
    // frame behind.
    WindowRegistry::frameOf(this)->hide();
}

void frmReport::closeEvent(QCloseEvent* e)
{
    if (mUnloading) {
        e->accept();
        return;
    }
    // The close box hides the report; it keeps what it holds.
    e->ignore();
    // The event is already refused, so the answer in cancel is not looked at; the call lets the
    // report do its own part of the closing.
    int cancel = 0;
    mReport->Form_QueryUnload(cancel, 0);
}

void frmReport::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Shown for the first time, the frame may reach past the main window's
    // area: it is moved back inside once the area has placed it.
    QTimer::singleShot(0, this, [this] { WindowRegistry::keepInside(this); });
}

// ---------------------------------------------------------------- File menu

void frmReport::mnuFileNew_Click()
{
    // Opening the submenu runs this handler too, so the tag is what keeps a mere look at the
    // templates from clearing the report.
    if (mnuFileNewTag == QStringLiteral("TOOLBAR"))
        mReport->Clear();
}

std::optional<QString> frmReport::askFile(bool save)
{
    QString folder, name;
    SplitPath(mReport->reportPath(), folder, name);
    FileDialogRequest req;
    req.title = save ? QStringLiteral("Save Test Report:") : QStringLiteral("Open Test Report:");
    req.initialDir = folder;
    req.fileName = name;
    req.filter = QStringLiteral("Rich Text (*.rtf)|*.rtf");
    // Opening asks for an existing file; saving allows a new name and asks before an existing file
    // is replaced.
    req.mustExist = !save;
    req.overwritePrompt = save;
    const std::optional<FileDialogResult> chosen =
        save ? DialogService::instance().saveFile(req) : DialogService::instance().openFile(req);
    // A cancelled dialog and an empty name are treated alike: the callers get no value and leave
    // the report as it is, and the remembered folder stays too.
    if (!chosen || chosen->fileName.isEmpty())
        return std::nullopt;
    ReportDocument::setReportFolder(FolderOfPath(chosen->fileName));
    return chosen->fileName;
}

void frmReport::mnuFileOpen_Click()
{
    // Asked before the file dialog, so a refusal here keeps the present report and no file has to
    // be chosen for nothing.
    if (!mReport->PromptSave())
        return;
    // The report takes the path only when the file has been read.
    if (const std::optional<QString> file = askFile(false))
        mReport->LoadFile(*file);
}

void frmReport::mnuFileSave_Click()
{
    // Only a report loaded from or saved to its path writes there without
    // a name being chosen.
    if (mReport->pathIsOwn())
        mReport->SaveFile(QString());
    else
        mnuFileSaveAs_Click();
}

void frmReport::mnuFileSaveAs_Click()
{
    if (const std::optional<QString> file = askFile(true))
        mReport->SaveFile(*file);
}

void frmReport::mnuFilePageLayout_Click()
{
    const bool page = mnuFilePageLayout->isChecked();
    if (page) {
        // The text wraps at the paper's width less its side margins, in twips of 1440 to the inch:
        // 12240 with two margins of 1440 leaves 9360, or 6.5 inches. The lower bound keeps one
        // inch of text when the margins use up the paper.
        const Rtf::PageSetup s = Rtf::pageSetup(*mReport->document());
        tec->setLineWrapMode(QTextEdit::FixedPixelWidth);
        tec->setLineWrapColumnOrWidth(
            int(Rtf::twipsToPixels(std::max(1440, s.paperWidth - s.marginLeft - s.marginRight))));
    } else {
        tec->setLineWrapMode(QTextEdit::WidgetWidth);
    }
}

void frmReport::mnuFilePageParameters_Click()
{
    tec->setReadOnly(false);
    const Rtf::PageSetup s = Rtf::pageSetup(*mReport->document());
    // The printer takes over the report's page first, so the dialog opens with the report's
    // values: 12240 twips become 8.5 inches. The size is set before the margins because Qt checks
    // margins against the page.
    mPrinter.setPageSize(QPageSize(QSizeF(s.paperWidth / 1440.0, s.paperHeight / 1440.0), QPageSize::Inch));
    mPrinter.setPageMargins(QMarginsF(s.marginLeft / 1440.0, s.marginTop / 1440.0, s.marginRight / 1440.0,
                                      s.marginBottom / 1440.0),
                            QPageLayout::Inch);
    QPageSetupDialog dialog(&mPrinter, this);
    dialog.setWindowTitle(QStringLiteral("Page Parameters"));
    // Only an accepted dialog writes back to the document; after a cancel its page set-up is
    // unchanged.
    if (ShowModal(dialog) == QDialog::Accepted) {
        const QPageLayout layout = mPrinter.pageLayout();
        // The full rectangle follows the orientation, so a landscape choice comes back with width
        // and height exchanged.
        const QSizeF paper = layout.fullRect(QPageLayout::Inch).size();
        const QMarginsF m = layout.margins(QPageLayout::Inch);
        Rtf::PageSetup n;
        // Rounded, not cut, so that small errors of the conversion do not shift the page: 8.4999
        // inches give 12240 twips again, where cutting would give 12239.
        n.paperWidth = int(std::lround(paper.width() * 1440));
        n.paperHeight = int(std::lround(paper.height() * 1440));
        n.marginLeft = int(std::lround(m.left() * 1440));
        n.marginRight = int(std::lround(m.right() * 1440));
        n.marginTop = int(std::lround(m.top() * 1440));
        n.marginBottom = int(std::lround(m.bottom() * 1440));
        Rtf::setPageSetup(*mReport->document(), n);
    }
    tec->setReadOnly(true);
}

void frmReport::mnuFilePrintSetup_Click()
{
    // The answer is not needed, since nothing is printed here; preview and print use this same
    // printer object.
    ShowPrintDialog(mPrinter, QStringLiteral("Print Setup"));
}

void frmReport::printTo(QPrinter& printer)
{
    const Rtf::PageSetup s = Rtf::pageSetup(*mReport->document());
    // The margins come from the document at each printing, so they win over margins set on the
    // printer before; the paper size stays the printer's own.
    printer.setPageMargins(QMarginsF(s.marginLeft / 1440.0, s.marginTop / 1440.0, s.marginRight / 1440.0,
                                     s.marginBottom / 1440.0),
                           QPageLayout::Inch);
    // A clone is printed, so laying the text out for the printer does not touch the document shown
    // in the editor.
    std::unique_ptr<QTextDocument> copy(mReport->document()->clone());
    copy->print(&printer);
}

void frmReport::mnuFilePrintPreview_Click()
{
    QPrintPreviewDialog preview(&mPrinter, this);
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview may ask for its pages more than once, for instance after a change of paper, and
    // each request prints the report anew. The connection ends with the local dialog.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printTo(*p); });
    ShowModal(preview);
}

void frmReport::mnuFilePrint_Click()
{
    if (ShowPrintDialog(mPrinter, QStringLiteral("Print")))
        printTo(mPrinter);
}

// ---------------------------------------------------------------- registration

namespace {

// The test sequence window's handle on its report window; letting it go
// unloads the window.
class ReportLink : public SequenceReport {
public:
    // The window is created without a parent and the owner is not used, so its life is tied to
    // this link alone and not to a parent widget.
    explicit ReportLink(QWidget* /*owner*/) : mWindow(new frmReport)
    {
        mWindow->placeHidden();
    }
    ~ReportLink() override
    {
        if (mWindow) {
            // Marked first, so that a close event from now on is accepted instead of hiding the
            // window. The deletion waits for the event loop, so a handler of the window that is
            // still on the stack can return.
            mWindow->setUnloading();
            mWindow->deleteLater();
        }
    }
    QWidget* window() override { return mWindow; }
    void Init() override
    {
        if (mWindow)
            mWindow->Init();
    }
    // With the window gone there is nothing to save, and true lets the caller go on.
    bool PromptSave() override { return !mWindow || mWindow->PromptSave(); }
    bool Form_QueryUnload(int unloadMode) override
    {
        int cancel = 0;
        if (mWindow)
            mWindow->Form_QueryUnload(cancel, unloadMode);
        return cancel != 0;
    }
    RichAppender& appender() override { return mWindow->report().appender(); }
    QString templateName() const override { return mWindow ? mWindow->report().templateName() : QString(); }
    bool SetReportTemplate(const QString& name) override { return !mWindow || mWindow->report().SetReportTemplate(name); }
    bool Dirty() const override { return mWindow && mWindow->Dirty(); }
    bool CheckFormField(const QString& name) override { return !mWindow || mWindow->report().CheckFormField(name); }
    bool GetFormFieldInfo(int index, QString& name, int& fieldType) override
    {
        qint32 id = 0, type = 0;
        // A negative index is refused before it reaches the report. The field's id is read but not
        // passed on, and fieldType is written only on success.
        if (!mWindow || index < 0 || !mWindow->report().GetFormFieldInfo(index, name, id, type))
            return false;
        fieldType = type;
        return true;
    }
    bool SetFormField(const QString& name, const QString& value, bool checkBox) override
    {
        return mWindow && mWindow->report().SetFormField(name, value, checkBox);
    }
    void GetFile(QString& path, bool& dirty, QString& templateName) const override
    {
        // Cleared first, so a caller gets an empty path, no dirty mark and no template name when
        // the window is gone, and not its own old values.
        path.clear();
        dirty = false;
        templateName.clear();
        if (mWindow)
            mWindow->report().GetFile(path, dirty, templateName);
    }
    bool SaveFile(const QString& path) override { return mWindow && mWindow->SaveFile(path); }
    bool GetReportTemplate(int index, QString& name) const override
    {
        return mWindow && index >= 0 && mWindow->report().GetReportTemplate(index, name);
    }
    bool GetFormField(const QString& name, QString& value) const override
    {
        return mWindow && mWindow->report().GetFormField(name, value);
    }
    QMetaObject::Connection subscribeFileDirty(QObject* context, std::function<void()> changed) override
    {
        // An empty connection tells the caller that nothing was subscribed.
        if (!mWindow || !changed)
            return {};
        // The subscription ends when its context object is destroyed; without one the window
        // itself serves. The signal's flag is dropped, so the callback asks Dirty() if it needs
        // the state.
        return QObject::connect(&mWindow->report(), &ReportDocument::FileDirty, context ? context : mWindow.data(),
                                [changed](bool) { changed(); });
    }
    QMetaObject::Connection subscribeTemplateReload(QObject* context, std::function<void()> reloaded) override
    {
        if (!mWindow || !reloaded)
            return {};
        return QObject::connect(&mWindow->report(), &ReportDocument::TemplateReload,
                                context ? context : mWindow.data(), [reloaded] { reloaded(); });
    }

private:
    // Becomes null by itself if the window is destroyed elsewhere, which is what the tests in the
    // members above rely on.
    QPointer<frmReport> mWindow;
};

} // namespace

void RegisterReportWindow()
{
    // Each call makes a new link with a window of its own, and whoever holds the returned pointer
    // decides how long that window lives.
    SetSequenceReportFactory([](QWidget* owner) { return std::make_unique<ReportLink>(owner); });
}

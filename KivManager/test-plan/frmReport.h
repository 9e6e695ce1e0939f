#pragma once

// The report window: a document window that shows one test report as a
// page in a rich-text editor over its whole client area, with its menus in
// the main window's menu bar. The test sequence window creates it hidden;
// the user brings it up from the Window list. Its close box only hides it.
// The report itself is the plain class ReportDocument.

#include "ReportDocument.h"
#include "SequenceReport.h"
#include "ShellInterfaces.h"

#include <QPrinter>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class QTextEdit;
class QToolButton;
class WindowListMenu;

class frmReport : public QWidget, public DocumentWindow, private ReportDocument::Host {
    Q_OBJECT
public:
    explicit frmReport(QWidget* parent = nullptr);
    ~frmReport() override;

    ReportDocument& report() { return *mReport; }

    // Puts the window, hidden, into the main window's document area (when
    // there is a main window).
    void placeHidden();
    // The owner unloads the window: a close from now on goes through.
    void setUnloading() { mUnloading = true; }

    // ---- the owners' members ----
    void Init() { mReport->Init(); }
    void Clear() { mReport->Clear(); }
    bool PromptSave() { return mReport->PromptSave(); }
    void Form_QueryUnload(int& cancel, int unloadMode) { mReport->Form_QueryUnload(cancel, unloadMode); }
    bool LoadFile(const QString& path) { return mReport->LoadFile(path); }
    bool SaveFile(const QString& path) { return mReport->SaveFile(path); }
    bool Dirty() const { return mReport->Dirty(); }

    // ---- document window ----
    void Form_Activate() override;
    void Form_Deactivate() override;
    QList<QMenu*> childMenus() const override;
    void mnuFileNew_Click() override;
    void mnuFileOpen_Click() override;
    void mnuFileSave_Click() override;
    void mnuFileSaveAs_Click() override;
    void mnuFilePrint_Click() override;
    void ButtonDropDown(QToolButton* button) override;
    void UpdateToolbarState();
    // Rebuilds the New submenu from the template list.
    void BuildTemplateMenu();

    // ---- controls and menus ----
    QTextEdit* tec = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuFileNew = nullptr;
    QList<QAction*> mnuFileTemplate;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFilePageLayout = nullptr;
    QAction* mnuFilePageParameters = nullptr;
    QAction* mnuFilePrintSetup = nullptr;
    QAction* mnuFilePrintPreview = nullptr;
    QAction* mnuFilePrint = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuWindow = nullptr;
    WindowListMenu* mnuWindowView = nullptr;
    QMenu* mnuHelp = nullptr;

    bool mActive = false;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // ReportDocument::Host
    void activateForm() override;
    void formActivate() override;
    void saveAsDialog() override { mnuFileSaveAs_Click(); }
    void updateToolbarState() override { UpdateToolbarState(); }
    void hideWindow() override;
    QString caption() const override { return windowTitle(); }
    void setCaption(const QString& caption) override { setWindowTitle(caption); }

    void buildMenus();
    void fillTemplateMenu(QMenu* menu, bool popup);
    std::optional<QString> askFile(bool save);
    void mnuFilePageLayout_Click();
    void mnuFilePageParameters_Click();
    void mnuFilePrintSetup_Click();
    void mnuFilePrintPreview_Click();
    void printTo(QPrinter& printer);

    std::unique_ptr<ReportDocument> mReport;
    QPrinter mPrinter;
    bool mUnloading = false;
};

// Registers the report window with the test sequence window.
void RegisterReportWindow();

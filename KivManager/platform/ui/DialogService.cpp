/*
 * Sends the program's prompts to one replaceable service and supplies the default service, built
 * on Qt's own dialogs. The free functions look the service up on each call, so a newly installed
 * one answers from the next prompt on. Message boxes return an answer even when closed without a
 * choice, while input, file and folder prompts return no value on a cancel. Opening and saving
 * share one routine that translates the request for QFileDialog and the result back.
 */
#include "DialogService.h"

#include "AppInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Not owned, so whoever installs a service must install another one or nullptr before destroying
// it.
DialogService* gInstalled = nullptr;

QtDialogService& qtService()
{
    static QtDialogService s;
    return s;
}

} // namespace

DialogService& DialogService::instance()
{
    return gInstalled ? *gInstalled : static_cast<DialogService&>(qtService());
}

void DialogService::install(DialogService* service)
{
    // Without an application object only this pointer changes. When the Qt service is restored,
    // the property holds a null pointer.
    gInstalled = service;
    // Plug-in libraries reach the installed service through the application.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty("kivDialogService", QVariant::fromValue(static_cast<void*>(service)));
}

DialogService* DialogService::installed()
{
    return gInstalled;
}

int MsgBox(const QString& prompt, int style, const QString& title)
{
    // The default title is filled in before the call, so the installed service receives it already
    // resolved.
    return DialogService::instance().msgBox(prompt, style, title.isEmpty() ? AppInfo::title() : title);
}

int ShowModal(QDialog& dialog)
{
    return DialogService::instance().runModal(dialog);
}

std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    return DialogService::instance().inputBox(prompt, title.isEmpty() ? AppInfo::title() : title,
                                              defaultText);
}

std::optional<QString> PasswordBox(const QString& prompt, const QString& title)
{
    return DialogService::instance().passwordBox(prompt, title.isEmpty() ? AppInfo::title() : title);
}

// ---- Qt dialogs ----

int QtDialogService::msgBox(const QString& prompt, int style, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(prompt);
    // A style packs three fields. vbYesNo | vbQuestion | vbDefaultButton2 is 4 + 32 + 256 = 292:
    // masked with 0x70 it gives 32, with 7 it gives 4, with 0x300 it gives 256. The icon field is
    // compared whole because vbExclamation (48) is the bits of vbCritical and vbQuestion together.
    switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { QMessageBox::StandardButton b; int answer; };
    std::vector<B> buttons;
    // The order within each list matters: the default button is chosen by its position here,
    // wherever Qt places it on screen.
    switch (style & 7) {
    case vbOKCancel: buttons = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbAbortRetryIgnore:
        buttons = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
        break;
    case vbYesNoCancel:
        buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
        break;
    case vbYesNo: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: buttons = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: buttons = {{QMessageBox::Ok, vbOK}}; break;
    }
    for (const B& b : buttons)
        box.addButton(b.b);
    const int def = (style & 0x300) == vbDefaultButton3 ? 2 : (style & 0x300) == vbDefaultButton2 ? 1 : 0;
    // vbYesNo with vbDefaultButton3 gives index 2 for two buttons; the check skips it and leaves
    // the default to Qt.
    if (def < int(buttons.size()))
        box.setDefaultButton(buttons[def].b);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const B& b : buttons)
        if (b.b == pressed)
            return b.answer;
    // Closed with Escape or the window's close box.
    for (const B& b : buttons)
        if (b.answer == vbCancel || b.answer == vbNo)
            return b.answer;
    // With neither Cancel nor No in the list the first button answers, such as vbOK for a plain
    // box. Every case above fills the list, so front() is valid.
    return buttons.front().answer;
}

std::optional<QString> QtDialogService::inputBox(const QString& prompt, const QString& title,
                                                 const QString& defaultText)
{
    bool ok = false;
    const QString s = QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Normal,
                                            defaultText, &ok);
    // The flag, not the text, marks a cancel: an empty text confirmed with OK is returned as a
    // value.
    if (!ok)
        return std::nullopt;
    return s;
}

std::optional<QString> QtDialogService::passwordBox(const QString& prompt, const QString& title)
{
    bool ok = false;
    const QString s =
        QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return s;
}

QStringList QtDialogService::qtFilters(const QString& filter)
{
    // "Text (*.txt)|*.txt;*.log" splits into two parts and becomes "Text (*.txt *.log)". Parts are
    // read in pairs, so a last one without a partner is dropped, and an empty filter gives an
    // empty list.
    QStringList out;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        QString name = parts[i];
        if (name.contains(u'('))
            name = name.left(name.indexOf(u'(')).trimmed();
        // Both values go into one arg call, so a percent sign followed by a digit in the name is
        // not taken for a placeholder.
        out << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return out;
}

static std::optional<FileDialogResult> runFileDialog(const FileDialogRequest& req, bool save)
{
    QFileDialog dlg(QApplication::activeWindow(), req.title, req.initialDir);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : (req.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    if (!req.overwritePrompt)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = QtDialogService::qtFilters(req.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // The index is 1-based: 2 selects filters[1]. One outside the list leaves Qt's own
        // selection in place.
        if (req.filterIndex >= 1 && req.filterIndex <= filters.size())
            dlg.selectNameFilter(filters[req.filterIndex - 1]);
    }
    if (!req.fileName.isEmpty())
        dlg.selectFile(req.fileName);
    QCheckBox* readOnly = nullptr;
    if (!save && req.readOnlyBox) {
        // Qt's own dialog, so the box can sit below the file list.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        // If the layout is not a grid, no box is added and the result reports readOnly as false.
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
            readOnly = new QCheckBox(QStringLiteral("Open as &read-only"), &dlg);
            // rowCount() is the first row below the existing ones, and a column span of -1 reaches
            // to the right edge.
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
        }
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    FileDialogResult r;
    r.readOnly = readOnly && readOnly->isChecked();
    r.fileName = dlg.selectedFiles().first();
    // Back to a 1-based index: the second filter is found at 1 and gives 2. A filter that is not
    // in the list gives -1 + 1 = 0, which is raised to 1 below.
    r.filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (r.filterIndex < 1)
        r.filterIndex = 1;
    return r;
}

std::optional<FileDialogResult> QtDialogService::openFile(const FileDialogRequest& req)
{
    return runFileDialog(req, false);
}

std::optional<FileDialogResult> QtDialogService::saveFile(const FileDialogRequest& req)
{
    return runFileDialog(req, true);
}

int QtDialogService::runModal(QDialog& dialog)
{
    return dialog.exec();
}

std::optional<QString> QtDialogService::chooseFolder(const QString& title, const QString& initialDir)
{
    const QString d = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, initialDir);
    // Qt reports a cancelled folder dialog as an empty string.
    if (d.isEmpty())
        return std::nullopt;
    return d;
}

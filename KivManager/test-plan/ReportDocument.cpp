/*
 * Holds the test report: its rich text, file path, changed state, template and a table of its form
 * fields. Init() starts a report from the chosen template and fills the field table; the form
 * field methods then look names up there and find the field in the document again before they
 * touch it. Loading, saving and appending all pass through setDirty(), which keeps caption,
 * toolbar and listeners in step. Window work is left to mHost, which must be set before Init(),
 * since the caption is read from it.
 */
#include "ReportDocument.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "RichText.h"
#include "RtfFormFields.h"
#include "RtfFormat.h"
#include "RtfReader.h"
#include "WaitCursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextFrame>

namespace {

const QString kTitle = QStringLiteral("Test Report");

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A text field that holds only its place holder reads as empty.
bool isPlaceHolder(const QString& text)
{
    // The place holder is a run of en spaces (U+2002) of any length; a single other character
    // makes the text a real value.
    return !text.isEmpty() && text == QString(text.size(), QChar(0x2002));
}

// Reads a report file whole: false when it cannot be read, is not RTF or
// ends before it is complete. `into` is only written when all is well.
bool readReport(const QString& path, QTextDocument* into)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    // The file is parsed into a scratch document first, because a broken file shows only once it
    // has been read. Only after a full success is it parsed again into `into`, so a failure leaves
    // the caller's document untouched.
    QTextDocument trial;
    trial.setUndoRedoEnabled(false);
    const RtfReadResult r = RtfReader::read(bytes, &trial);
    if (!r.ok || r.truncated)
        return false;
    RtfReader::read(bytes, into);
    return true;
}

} // namespace

ReportDocument::ReportDocument(QObject* parent)
    : QObject(parent), mAppender(std::make_unique<RichAppender>(&mDoc))
{
    mDoc.setUndoRedoEnabled(false);
    // Text added through the appender marks the report as changed, so callers that append need not
    // do it.
    mAppender->appended = [this] { setDirty(true); };
}

ReportDocument::~ReportDocument() = default;

QString ReportDocument::reportFolder()
{
    return GetSetting(SettingsSection(), reportFolderKey(), AppInfo::programPath(QStringLiteral("Test Reports")));
}

void ReportDocument::setReportFolder(const QString& folder)
{
    SaveSetting(SettingsSection(), reportFolderKey(), folder);
}

QString ReportDocument::freeName(const QString& folder)
{
    const QDir dir(folder);
    // Counting goes on past #100 until a name is free: a new report never
    // takes the name of a report already there.
    for (int n = 0;; ++n) {
        // With "untitled.rtf" and "untitled #1.rtf" in the folder, n runs to 2 and the answer is
        // "untitled #2.rtf". The name is only looked up, not reserved.
        const QString candidate = n == 0 ? QStringLiteral("untitled.rtf") : QStringLiteral("untitled #%1.rtf").arg(n);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

// ---------------------------------------------------------------- starting

void ReportDocument::Init()
{
    const QString folder = reportFolder();
    mReportPath = QDir(folder).filePath(freeName(folder));
    // The path is only a proposal until a load or save succeeds; this flag keeps saveAllowed()
    // false until then, even if a file of that name turns up.
    mPathOwn = false;
    BuildTemplateMenu();

    mDoc.clear();
    const QString file = mTemplates.chosenFile();
    if (file.isEmpty() || !readReport(file, &mDoc)) {
        // Blank, or a template that cannot be read: an empty page.
        mDoc.clear();
        Rtf::PageSetup page;
        page.marginLeft = page.marginRight = page.marginTop = page.marginBottom = 720;
        Rtf::setPageSetup(mDoc, page);
    }
    // The content was replaced, so the appender gets a fresh cursor, which stands at the start of
    // the document.
    mAppender->caret() = QTextCursor(&mDoc);
    scanFields();
    setDirty(false);
    // setDirty() does nothing when the state stays the same, so the new path would not reach the
    // caption without this call.
    refreshCaption();
    emit TemplateReload(mTemplateName);
}

void ReportDocument::Clear()
{
    if (PromptSave())
        Init();
}

void ReportDocument::scanFields()
{
    mFields.clear();
    const QList<Rtf::FormField> found = Rtf::formFields(mDoc);
    for (int i = 0; i < found.size(); ++i) {
        ReportFieldEntry e;
        e.Name = found[i].name;
        // The id is the field's place in the document, counted from 1; locate() relies on this to
        // find it again.
        e.ObjectId = i + 1;
        e.FieldType = found[i].type;
        if (e.FieldType == Rtf::FormFieldText) {
            QTextCursor c(&mDoc);
            // charFormat() describes the character before the cursor, so the cursor goes one past
            // the start to read the field's first character.
            c.setPosition(found[i].start + 1);
            const QTextCharFormat f = c.charFormat();
            const QStringList families = f.fontFamilies().toStringList();
            e.Typeface = families.isEmpty() ? mDoc.defaultFont().family() : families.first();
            const double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : mDoc.defaultFont().pointSizeF();
            // Twips are twentieths of a point, so 12 pt is stored as 240. A format without a size
            // of its own takes the document's default font size.
            e.TwipsSize = qint32(std::lround(pt * 20));
            // A bit set: 1 bold, 2 italic, 4 underlined, so bold and underlined text gives 5.
            e.Style = (f.fontWeight() >= QFont::Bold ? 1 : 0) | (f.fontItalic() ? 2 : 0) | (f.fontUnderline() ? 4 : 0);
        }
        mFields.append(e);
    }
}

// ---------------------------------------------------------------- files

bool ReportDocument::LoadFile(const QString& path)
{
    // The file is read whole before the report takes it: a file that cannot
    // be read leaves the report's path, content and changed state as they were.
    const QString target = path.isEmpty() ? mReportPath : path;
    if (!readReport(target, &mDoc)) {
        MsgBox(QStringLiteral("Error Opening \"%1\".").arg(fileNameOf(target)), vbCritical | vbOKOnly, kTitle);
        return false;
    }
    mReportPath = target;
    mPathOwn = true;
    mAppender->caret() = QTextCursor(&mDoc);
    setDirty(false);
    refreshCaption();
    return true;
}

bool ReportDocument::SaveFile(const QString& path)
{
    if (!path.isEmpty())
        mReportPath = path;
    if (mReportPath.isEmpty())
        return false;
    bool ok = false;
    {
        WaitCursor wait;
        ok = SaveRtfFile(mDoc, mReportPath);
    }
    if (ok) {
        mPathOwn = true;
        setDirty(false);
        refreshCaption();
    } else {
        // The report stays marked as changed here, which is how PromptSave() and
        // Form_QueryUnload() learn that a save did not happen.
        mHost->setCaption(QStringLiteral("Error Saving \"%1\"").arg(fileNameOf(mReportPath)));
    }
    return ok;
}

void ReportDocument::askSave(const QString& title, int& answer)
{
    mHost->activateForm();
    answer = MsgBox(QStringLiteral("Save changes to \"%1\"?").arg(fileNameOf(mReportPath)), vbYesNoCancel | vbQuestion,
                    title);
    mHost->formActivate();
}

// True means the caller may discard the content: nothing was changed, the user said No, or the
// save went through. The save dialog returns no result, so after Yes the changed state decides,
// and a dialog that saved nothing counts as a stop.
bool ReportDocument::PromptSave()
{
    if (!mDirty)
        return true;
    int answer = vbCancel;
    askSave(kTitle, answer);
    if (answer == vbYes) {
        mHost->saveAsDialog();
        return !mDirty;
    }
    return answer == vbNo;
}

void ReportDocument::Form_QueryUnload(int& cancel, int unloadMode)
{
    // Only a negative mode asks about unsaved changes. Mode 0 hides the window and cancels the
    // unload, so the report stays in memory; other modes leave `cancel` as the caller set it.
    if (unloadMode < 0 && mDirty) {
        int answer = vbCancel;
        askSave(QStringLiteral("Save Test Report"), answer);
        if (answer == vbCancel) {
            cancel = 1;
            return;
        }
        if (answer == vbYes) {
            mHost->saveAsDialog();
            cancel = mDirty ? 1 : 0;
        }
    }
    if (unloadMode == 0) {
        mHost->hideWindow();
        cancel = 1;
    }
}

// ---------------------------------------------------------------- state

QString ReportDocument::composedCaption() const
{
    return QStringLiteral("Test Report - ") + fileNameOf(mReportPath) + (mDirty ? QStringLiteral("*") : QString());
}

void ReportDocument::refreshCaption()
{
    const QString caption = composedCaption();
    if (caption != mHost->caption())
        mHost->setCaption(caption);
}

void ReportDocument::setDirty(bool dirty)
{
    // Host and listeners hear only of real changes, so appending many texts in a row gives a
    // single FileDirty signal.
    if (dirty == mDirty)
        return;
    mDirty = dirty;
    refreshCaption();
    mHost->updateToolbarState();
    emit FileDirty(dirty);
}

void ReportDocument::GetFile(QString& path, bool& dirty, QString& templateName) const
{
    path = mReportPath;
    dirty = mDirty;
    templateName = mTemplateName;
}

bool ReportDocument::saveAllowed() const
{
    // A plain save needs changes to write, a path that was loaded or saved before, and a file
    // still at that path.
    return mDirty && mPathOwn && QFileInfo::exists(mReportPath);
}

// ---------------------------------------------------------------- form fields

bool ReportDocument::CheckFormField(const QString& name) const
{
    // An empty name passes this check, though GetFormField() and SetFormField() answer false for
    // it.
    if (name.isEmpty())
        return true;
    for (const ReportFieldEntry& e : mFields)
        if (e.Name == name)
            return true;
    return false;
}

bool ReportDocument::GetFormFieldInfo(int index, QString& name, qint32& objectId, qint32& fieldType) const
{
    if (index < 0)
        throw KivError(9, QStringLiteral("GetFormFieldInfo"), QStringLiteral("Subscript out of range"));
    // Past the end is a normal answer, so a caller can count up from 0 until it gets false; only a
    // negative index raises an error.
    if (index >= mFields.size())
        return false;
    const ReportFieldEntry& e = mFields[index];
    name = e.Name;
    objectId = e.ObjectId;
    fieldType = e.FieldType;
    return true;
}

namespace {

// The document's field that an entry's object id stands for, when it is
// still that field.
bool locate(const QTextDocument& doc, const ReportFieldEntry& e, Rtf::FormField& field)
{
    // Positions move as the text changes, so the fields are listed afresh on each call. Id 3
    // stands for found[2], and only while name and type there still match the entry.
    const QList<Rtf::FormField> found = Rtf::formFields(doc);
    const int i = e.ObjectId - 1;
    if (i < 0 || i >= found.size() || found[i].name != e.Name || found[i].type != e.FieldType)
        return false;
    field = found[i];
    return true;
}

} // namespace

bool ReportDocument::GetFormField(const QString& name, QString& value, bool /*unused*/) const
{
    if (name.isEmpty())
        return false;
    for (const ReportFieldEntry& e : mFields) {
        if (e.Name != name)
            continue;
        Rtf::FormField field;
        // The first entry of that name decides: if it can no longer be found, later ones with the
        // same name are not tried.
        if (!locate(mDoc, e, field))
            return false;
        value = Rtf::formFieldValue(mDoc, field);
        if (e.FieldType != Rtf::FormFieldCheckBox && isPlaceHolder(value))
            value.clear();
        return true;
    }
    return false;
}

bool ReportDocument::SetFormField(const QString& name, const QString& value, bool checkBox)
{
    if (name.isEmpty())
        return false;
    const int type = checkBox ? Rtf::FormFieldCheckBox : Rtf::FormFieldText;
    for (const ReportFieldEntry& e : mFields) {
        // The type must match as well, so a text field and a check box that share a name can be
        // set separately.
        if (e.Name != name || e.FieldType != type)
            continue;
        Rtf::FormField field;
        if (!locate(mDoc, e, field))
            return false;
        // Only the exact text "On" checks the box; every other value, an empty one included,
        // clears it.
        if (checkBox)
            return Rtf::setFormFieldChecked(mDoc, field, value == QStringLiteral("On"));
        return Rtf::setFormFieldText(mDoc, field, value);
    }
    return false;
}

// ---------------------------------------------------------------- templates

void ReportDocument::BuildTemplateMenu()
{
    mTemplates.Build();
    mTemplateName = mTemplates.templateName();
}

bool ReportDocument::GetReportTemplate(int index, QString& name) const
{
    if (index < 0)
        throw KivError(9, QStringLiteral("GetReportTemplate"), QStringLiteral("Subscript out of range"));
    if (index > mTemplates.count() - 1)
        return false;
    name = mTemplates.captions()[index];
    return true;
}

bool ReportDocument::SetReportTemplate(const QString& name)
{
    // The list is built anew first, so the name is looked up among the current templates.
    BuildTemplateMenu();
    const int k = int(mTemplates.captions().indexOf(name));
    if (k < 0)
        return false;
    chooseTemplate(k);
    return true;
}

void ReportDocument::chooseTemplate(int k)
{
    // Chosen before Clear(), because Init() loads the chosen file. Clear() may stop at the save
    // question, and then the present content stays.
    mTemplates.choose(k);
    Clear();
}

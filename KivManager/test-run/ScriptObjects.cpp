/*
 * Gives scripts a selection over a QTextDocument and a file dialog driven by properties. The
 * selection is a start and a length, held to the document's current end on reading, since the text
 * can change between two script calls. Each operation builds its own QTextCursor from them. Format
 * changes go to the selected text, or wait in a pending format until text is next written at the
 * caret. The dialog copies its properties into a request and writes the operator's choice back
 * into them.
 */
#include "ScriptObjects.h"

#include "DialogService.h"
#include "KivError.h"
#include "RichText.h"
#include "ScriptEngine.h"

#include <QColor>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

ScriptRichText::ScriptRichText(QTextDocument* document, QObject* parent) : QObject(parent), mDoc(document)
{
}

void ScriptRichText::setDocument(QTextDocument* document)
{
    mDoc = document;
    // A start and length taken from the former document mean nothing in the new one.
    mStart = mLength = 0;
}

QTextDocument& ScriptRichText::doc() const
{
    // The QPointer turns null when the document is destroyed, so a script that kept this object
    // gets an error, not a dangling pointer.
    if (!mDoc)
        throw KivError(KivErr::BadData, QStringLiteral("TM"), QStringLiteral("The rich-text box is gone."));
    return *mDoc;
}

int ScriptRichText::end() const
{
    // Qt counts the closing paragraph separator too: "abc" has 4 characters and its last caret
    // position is 3.
    return std::max(0, doc().characterCount() - 1);
}

QString ScriptRichText::text() const
{
    return doc().toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

void ScriptRichText::setText(const QString& text)
{
    QString plain = text;
    // The pair has to go first; replacing CR alone first would turn one CR LF into two breaks.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    SetDocumentRtf(&doc(), BlankRtf());
    QTextCursor(&doc()).insertText(plain);
    mStart = mLength = 0;
}

QString ScriptRichText::textRtf() const
{
    return DocumentRtf(doc());
}

void ScriptRichText::setTextRtf(const QString& rtf)
{
    SetDocumentRtf(&doc(), rtf);
    mStart = mLength = 0;
}

QString ScriptRichText::selText() const
{
    QTextCursor c(&doc());
    const int from = std::min(mStart, end());
    c.setPosition(from);
    // With an end of 10, start 8 and length 5 select positions 8 to 10.
    c.setPosition(std::min(from + mLength, end()), QTextCursor::KeepAnchor);
    return c.selectedText().replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
}

void ScriptRichText::setSelText(const QString& text)
{
    QTextCursor c(&doc());
    const int from = std::min(mStart, end());
    c.setPosition(from);
    c.setPosition(std::min(from + mLength, end()), QTextCursor::KeepAnchor);
    QTextCharFormat format = c.charFormat();
    // Pending attributes override those found at the cursor and are used up by this one write.
    format.merge(mPending);
    mPending = QTextCharFormat();
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    c.insertText(plain, format);
    // The caret moves behind the new text, so repeated writes follow one another.
    mStart = c.position();
    mLength = 0;
}

int ScriptRichText::selStart() const
{
    return std::min(mStart, end());
}

void ScriptRichText::setSelStart(int start)
{
    mStart = std::clamp(start, 0, end());
    mLength = 0;
}

int ScriptRichText::selLength() const
{
    return std::clamp(mLength, 0, end() - selStart());
}

void ScriptRichText::setSelLength(int length)
{
    mLength = std::clamp(length, 0, end() - selStart());
}

QTextCharFormat ScriptRichText::selFormat() const
{
    QTextCursor c(&doc());
    // The format of the first selected character is the one after it.
    c.setPosition(std::min(selStart() + (selLength() > 0 ? 1 : 0), end()));
    QTextCharFormat format = c.charFormat();
    // A script reads back the bold, colour or size it has just set at a bare caret.
    if (selLength() == 0)
        format.merge(mPending);
    return format;
}

void ScriptRichText::applyFormat(const QTextCharFormat& format)
{
    if (selLength() == 0) {
        // Merging lets bold and then a colour, set one after the other, both reach the next text.
        mPending.merge(format);
        return;
    }
    QTextCursor c(&doc());
    c.setPosition(selStart());
    c.setPosition(selStart() + selLength(), QTextCursor::KeepAnchor);
    c.mergeCharFormat(format);
}

bool ScriptRichText::selBold() const
{
    return selFormat().fontWeight() >= QFont::Bold;
}

void ScriptRichText::setSelBold(bool bold)
{
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    applyFormat(f);
}

int ScriptRichText::selColor() const
{
    const QColor c = selFormat().foreground().color();
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

void ScriptRichText::setSelColor(int color)
{
    QTextCharFormat f;
    // The reverse of selColor: 33023 gives red 255, green 128 and blue 0.
    f.setForeground(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    applyFormat(f);
}

double ScriptRichText::selFontSize() const
{
    const double points = selFormat().fontPointSize();
    // A format without a size of its own reports 0, so the document's default font answers.
    return points > 0 ? points : doc().defaultFont().pointSizeF();
}

void ScriptRichText::setSelFontSize(double points)
{
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(points >= 1 && points <= 1638))
        throw KivError(380, QString(), QStringLiteral("Invalid property value"));
    QTextCharFormat f;
    f.setFontPointSize(points);
    applyFormat(f);
}

// ---------------------------------------------------------------- FD

void ScriptFileDialog::ShowOpen()
{
    show(false);
}

void ScriptFileDialog::ShowSave()
{
    show(true);
}

void ScriptFileDialog::show(bool save)
{
    FileDialogRequest req;
    req.title = DialogTitle.isEmpty() ? (save ? QStringLiteral("Save As") : QStringLiteral("Open")) : DialogTitle;
    req.initialDir = InitDir;
    req.fileName = FileName;
    req.filter = Filter;
    req.filterIndex = FilterIndex;
    req.overwritePrompt = (Flags & OverwritePrompt) != 0;
    req.mustExist = (Flags & FileMustExist) != 0;
    req.readOnlyBox = !save && (Flags & HideReadOnly) == 0;
    DialogService& dialogs = DialogService::instance();
    // Operator time: the script's time-out clock stands still.
    const ScriptWaitScope operatorTime;
    const std::optional<FileDialogResult> chosen = save ? dialogs.saveFile(req) : dialogs.openFile(req);
    if (!chosen) {
        if (CancelError)
            throw KivError(32755, QStringLiteral("CommonDialog"), QStringLiteral("Cancel was selected."));
        return;
    }
    FileName = chosen->fileName;
    // Name "log" with DefaultExt "txt" or ".txt" becomes "log.txt"; "log.dat" stays as it is.
    if (!DefaultExt.isEmpty() && QFileInfo(FileName).suffix().isEmpty())
        FileName += u'.' + QString(DefaultExt).remove(u'.');
    FilterIndex = chosen->filterIndex;
}

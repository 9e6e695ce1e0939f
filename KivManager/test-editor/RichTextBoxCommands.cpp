/*
 * Moves text between a rich-text box and a file picked in a dialog, and places the caret from a
 * typed line and column. Load and Save both get their file from askFile, and the filter chosen
 * there, not the file's extension, decides between RTF and plain text. Load fills a separate
 * document and passes it to the box only once the reading succeeded. A failed read or write ends
 * in a message box, a cancelled dialog ends silently.
 */
#include "RichTextBoxCommands.h"

#include "AtomicFile.h"
#include "Cp1252.h"
#include "DialogService.h"
#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "RichText.h"
#include "WaitCursor.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>
#include <optional>

namespace RichTextBoxCommands {

namespace {

// The file of a box's Load or Save; nothing when the user cancelled.
std::optional<FileDialogResult> askFile(bool save)
{
    FileDialogRequest req;
    req.initialDir = GetTestSequencePath();
    req.title = save ? QStringLiteral("Save File:") : QStringLiteral("Load File:");
    req.filter = save ? QStringLiteral("Rich Text (*.rtf)|*.rtf|Text (*.txt)|*.txt")
                      : QStringLiteral("Rich Text (*.rtf)|*.rtf|Word 97-2002 & 6.0/95 - RTF (*.doc)|*.doc|Text (*.txt)|*.txt");
    std::optional<FileDialogResult> chosen =
        save ? DialogService::instance().saveFile(req) : DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return std::nullopt;
    // Runs before the file is read or written, so it happens even when the load or save then
    // fails.
    SaveTestSequencePath(chosen->fileName);
    return chosen;
}

// A number of the answer less one, rounded half to even, never below 0.
std::optional<int> indexOf(const QString& text)
{
    // Typed numbers count from 1, Qt's blocks and offsets from 0: "3" gives 2, "0" gives 0, and
    // "2.5" gives 1.5, which rounds to 2.
    const auto v = KivText::parseInvariant(KivText::trimBlanks(text));
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    // The clamp has to come before the cast, because converting a double beyond the int range is
    // undefined.
    return int(std::clamp(std::nearbyint(*v - 1), 0.0, 2147483647.0));
}

} // namespace

bool Goto(QTextEdit* box)
{
    const QTextCursor c = box->textCursor();
    const int line = c.blockNumber();
    const int col = c.position() - c.block().position();
    const std::optional<QString> answer =
        InputBox(QStringLiteral("Line, Column:"), QStringLiteral("Goto..."), QStringLiteral("%1,%2").arg(line + 1).arg(col + 1));
    if (!answer)
        return false;
    QString lineText = *answer;
    int column = 0;
    const qsizetype comma = answer->indexOf(u',');
    if (comma >= 0) {
        lineText = answer->left(comma);
        column = indexOf(answer->mid(comma + 1)).value_or(0);
    }
    const std::optional<int> l = indexOf(lineText);
    if (!l)
        return false;
    const QTextBlock b = box->document()->findBlockByNumber(*l);
    if (!b.isValid())
        return false;
    QTextCursor to(box->document());
    // characterCount includes the final paragraph separator, so the last caret position is one
    // less. The sum is made in 64 bits because the column can be as large as the int maximum.
    to.setPosition(int(std::min<qint64>(qint64(b.position()) + column, box->document()->characterCount() - 1)));
    box->setTextCursor(to);
    box->setFocus();
    return true;
}

bool Load(QTextEdit* box)
{
    const std::optional<FileDialogResult> chosen = askFile(false);
    if (!chosen)
        return false;
    WaitCursor wait;
    // Read into a scratch document first: a file that cannot be read
    // leaves the box as it was.
    QTextDocument loaded;
    QString error;
    bool ok = false;
    // Filters count from 1: the third is plain text, the first two are both read as RTF.
    if (chosen->filterIndex == 3) {
        QFile f(chosen->fileName);
        ok = f.open(QIODevice::ReadOnly);
        if (ok)
            loaded.setPlainText(KivText::decodeTextFile(f.readAll()));
        else
            error = f.errorString();
    } else {
        ok = LoadRtfFile(&loaded, chosen->fileName, &error);
    }
    if (!ok) {
        MsgBox(QStringLiteral("Error opening file \"%1\".\r\n%2").arg(chosen->fileName, error), vbCritical | vbOKOnly,
               QStringLiteral("Load File"));
        return false;
    }
    // Handing the content over as RTF gives plain text files the same way into the box.
    SetRichTextRtf(box, DocumentRtf(loaded));
    return true;
}

void Save(const QTextEdit* box)
{
    const std::optional<FileDialogResult> chosen = askFile(true);
    if (!chosen)
        return;
    WaitCursor wait;
    QString error;
    bool ok = false;
    if (chosen->filterIndex == 1) {
        ok = SaveRtfFile(*box->document(), chosen->fileName, &error);
    } else {
        try {
            // The box separates lines by a line feed alone; the file gets CR LF and code page
            // 1252.
            AtomicFile::write(chosen->fileName, KivText::toCp1252(box->toPlainText().replace(u'\n', QStringLiteral("\r\n"))));
            ok = true;
        } catch (const KivError& e) {
            error = e.description();
        }
    }
    if (!ok)
        MsgBox(QStringLiteral("Error saving file \"%1\".\r\n%2").arg(chosen->fileName, error), vbCritical | vbOKOnly,
               QStringLiteral("Save File"));
}

} // namespace RichTextBoxCommands

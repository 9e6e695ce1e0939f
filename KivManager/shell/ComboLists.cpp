/*
 * Moves the items of a combo box between the widget, the program settings and text files. The
 * settings address is attached to the combo box first; loading and saving then need only the
 * widget, and the file exchange takes its dialog titles and suggested name from the same key.
 * Import and export leave the settings alone, so a caller that wants an imported list kept must
 * save it afterwards.
 */
#include "ComboLists.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "Cp1252.h"
#include "DialogService.h"
#include "PathHelpers.h"
#include "ReplyParsing.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include "AtomicFile.h"
#include "KivError.h"

void SetComboListAddress(QComboBox* combo, const QString& section, const QString& key)
{
    combo->setProperty("Tag", section);
    combo->setProperty("DataField", key);
}

QString ComboSection(const QComboBox* combo)
{
    return combo->property("Tag").toString();
}

QString ComboKey(const QComboBox* combo)
{
    return combo->property("DataField").toString();
}

void LoadComboListSetting(QComboBox* combo, const QString& defaultList)
{
    combo->clear();
    const QString section = ComboSection(combo);
    const QString key = ComboKey(combo);
    const QString value = AppSettings::exists(section, key) ? GetSetting(section, key) : defaultList;
    // The position counts from 1 and NextLine moves it past each item it returns. "A\rB" gives A,
    // then B, then an empty item that ends the loop.
    int pos = 1;
    while (true) {
        const QString item = NextLine(value, pos);
        if (item.isEmpty())
            break;
        combo->addItem(item);
    }
    // An empty list has nothing to select, so the stored index isn't read.
    if (combo->count() < 1)
        return;
    bool ok = false;
    const int index = GetSetting(section, key + QStringLiteral(" Index"), QStringLiteral("0")).trimmed().toInt(&ok);
    // With three items, "2" selects the last one; "3", "-1" and "x" all select nothing.
    combo->setCurrentIndex(ok && index >= 0 && index < combo->count() ? index : -1);
}

void SaveComboListSetting(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    const QString section = ComboSection(combo);
    const QString key = ComboKey(combo);
    SaveSetting(section, key, items.join(u'\r'));
    SaveSetting(section, key + QStringLiteral(" Index"), QString::number(combo->currentIndex()));
}

namespace {

// Shared by both directions; the flag only picks the verb. Just the file's title is shown, not its
// folder.
void reportFailure(bool exportList, const QString& path, const QString& description)
{
    MsgBox(QStringLiteral("Unable to %1 \"%2\". Make sure this file is not currently in use.\r\n%3")
               .arg(exportList ? QStringLiteral("save") : QStringLiteral("read"), FileTitleOfPath(path),
                    description),
           vbCritical, QStringLiteral("Error"));
}

} // namespace

// A given path skips the dialog. Export then writes and returns, so everything after that block is
// import.
void ImportExportComboList(bool exportList, QComboBox* combo, const QString& filePath)
{
    const QString key = ComboKey(combo);
    QString path = filePath;
    if (path.isEmpty()) {
        FileDialogRequest req;
        req.initialDir = AppInfo::programFolder();
        req.filter = QStringLiteral("Text (*.txt)|*.txt");
        std::optional<FileDialogResult> chosen;
        if (exportList) {
            req.title = QStringLiteral("Export ") + key + QStringLiteral(" to:");
            req.fileName = key;
            req.overwritePrompt = false;  // asked below, for chosen and given paths alike
            chosen = DialogService::instance().saveFile(req);
        } else {
            req.title = QStringLiteral("Import ") + key + QStringLiteral(" from:");
            chosen = DialogService::instance().openFile(req);
        }
        if (!chosen)
            return;
        path = chosen->fileName;
    }
    if (path.isEmpty())
        return;

    if (exportList) {
        // The default button is No, so a careless Enter doesn't replace the file.
        if (QFileInfo::exists(path)
            && MsgBox(QStringLiteral("\"%1\" already exists.\r\nDo you want to replace it?").arg(FileTitleOfPath(path)),
                      vbYesNo | vbExclamation | vbDefaultButton2, QStringLiteral("Export")) != vbYes)
            return;
        QString text;
        for (int i = 0; i < combo->count(); ++i)
            text += combo->itemText(i) + QStringLiteral("\r\n");
        // Windows-1252 as the program always wrote, unless that would not read
        // back as the same list (a character outside the code page, or bytes
        // that also read as UTF-8, like "\u00c3\u00a9"): then UTF-8 with its
        // byte-order mark.
        QByteArray bytes = KivText::toCp1252(text);
        // The bytes are decoded just as an import would decode them; any difference from the text
        // means the list would come back changed.
        if (KivText::decodeTextFile(bytes) != text)
            bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        try {
            AtomicFile::write(path, bytes);
        } catch (const KivError& e) {
            reportFailure(true, path, e.description());
        }
        return;
    }

    QFile file(path);
    // The combo box is cleared only after the file has opened, so a file that can't be opened
    // leaves the old list in place.
    if (!file.open(QIODevice::ReadOnly)) {
        reportFailure(false, path, file.errorString());
        return;
    }
    combo->clear();
    QString text = KivText::decodeTextFile(file.readAll());
    // The error state is taken before close(), which can reset it. It is reported at the end, once
    // the lines that were read are in the list.
    const bool failed = file.error() != QFileDevice::NoError;
    const QString error = file.errorString();
    file.close();
    // The pairs must go first: replacing single CRs first would turn each CR LF into two line ends
    // and add empty items. "A\r\nB\rC" gives A, B and C.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // "A\n\nB\n" splits into A, an empty line, B and a final empty part. Only that final part is
    // dropped, so blank lines inside the file become empty items. An empty file leaves no lines at
    // all.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();  // the line end of the last line
    for (const QString& line : lines)
        combo->addItem(line);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
    if (failed)
        reportFailure(false, path, error);
}

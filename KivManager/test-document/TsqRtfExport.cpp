// A test sequence as a rich-text document: heading, objective, preferences
// and every step with its number, enable mark, type picture, description,
// summary and comment.

#include "TestSequenceDocument.h"

#include "ComposedExport.h"
#include "DialogService.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "RichAppender.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "StepPictures.h"

#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

// Builds the document piece by piece through one appender, so the order of the calls is the order
// on the page. Returns true once the file is saved; a KivError on the way is shown to the user and
// gives false.
bool TestSequenceDocument::SaveTestSequenceRTF(const QString& path)
{
    try {
        ComposedExport composed(host().composedText());
        RichAppender* out = &composed.out();
        auto icon = [&composed](const QString& key) { composed.icon(key); };
        icon(QStringLiteral("TEST_SEQ"));
        out->AppendText(QStringLiteral(" Test Sequence [%1]\r\n").arg(mFileTitle), 10, true);
        out->AppendRTF(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 MS Sans Serif;}}\\f0\\fs20\\b Objective:\\b0\\par}"), 300);
        out->AppendRTF(mInfo.Desc, 600);
        out->AppendRTF(host().summarizePreferences(), 300);
        // Disabled steps are exported too, told apart by the unchecked mark and the "(Disabled)"
        // after their description.
        for (int i = 0; i < mSteps.size(); ++i) {
            const TestStepRecord& s = mSteps[i];
            out->AppendText(QStringLiteral("\r\n"), 8, false);
            icon(s.Enable ? QStringLiteral("CHECKED") : QStringLiteral("UNCHECKED"));
            out->AppendText(QStringLiteral("Step %1 - ").arg(i + 1), 10, true);
            // The host's picture for the step goes before the one for its type. If neither has a
            // key, the step gets no picture.
            const QString key = host().stepIconKey(i);
            const QString typeKey = key.isEmpty() ? StepPictures::typeKey(s.Type) : key;
            if (!typeKey.isEmpty())
                icon(typeKey);
            // The text shown in the host's cell is preferred to the stored description, which
            // serves when the host has none.
            const QString desc = host().stepDescriptionCell(i).value_or(s.Desc);
            out->AppendText(desc + (s.Enable ? QString() : QStringLiteral(" (Disabled)")) + QStringLiteral("\r\n"), 10, true);
            out->AppendRTF(s.Summary, 300);
            out->AppendRTF(host().summarizeComment(i), 300);
        }
        // A failed save is thrown so that it ends in the same message as the other errors.
        if (!composed.save(path))
            throw KivError(KivErr::BadData, QStringLiteral("SaveTestSequenceRTF"), QStringLiteral("File busy or in use."));
        return true;
    } catch (const KivError& e) {
        QString folder, name;
        SplitPath(path, folder, name);
        MsgBox(QStringLiteral("Error saving test sequence \"%1\".\r\n%2").arg(name, e.description()),
               vbCritical | vbOKOnly, QStringLiteral("Error"));
        return false;
    }
}

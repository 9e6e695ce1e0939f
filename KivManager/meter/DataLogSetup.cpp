/*
 * Settles the text of the number boxes, builds the log's path and checks its name, all without
 * state.
 */
#include "DataLogSetup.h"

#include "NumberText.h"
#include "PathHelpers.h"
#include "ReplyParsing.h"

#include <QDir>

#include <algorithm>

namespace DataLogSetup {

QString settleSamples(const QString& text)
{
    // Halves go to the even neighbour: "2.5" settles to 2, "3.5" to 4. The clamp comes before the
    // integer cast, so "0" becomes 1 and a huge number stays in range.
    const double n = KivText::roundHalfEven(KivText::leadingNumber(text));
    return QString::number(qint64(std::clamp(n, 1.0, 2147483647.0)));
}

QString settleInterval(const QString& text)
{
    return ToInvariantDecimal(KivText::formatInvariant(KivText::leadingNumber(text), u"0.0#"));
}

bool numberBoxTakes(QChar ch)
{
    return ch.isDigit() || ch == u'\b' || ch == u'.';
}

bool tooManyForSpreadsheet(const QString& samplesText, bool commaDelimited)
{
    return commaDelimited && KivText::leadingNumber(samplesText) > 65532;
}

QString pathOf(const QString& folder, const QString& fileName, bool commaDelimited)
{
    const QString stem = StripExtension(fileName);
    return QDir(folder).filePath(stem + (commaDelimited ? QStringLiteral(".csv") : QStringLiteral(".txt")));
}

QString forbiddenCharacters()
{
    return QStringLiteral("\\/:*?\"<>|");
}

bool nameIsValid(const QString& fileName)
{
    QString copy = fileName;
    // SanitizeFileName gets a copy, so the caller's name stays untouched; a true result means
    // refusal.
    return !SanitizeFileName(copy);
}

} // namespace DataLogSetup

/*
 * Reads and writes the templates that choose what the volts-and-amps view measures. load() makes
 * sure the folder and All.csv exist, lists the files, picks one and passes its text to parse(),
 * which builds the selection. applyTexts() is the other way in: it sets a selection straight from
 * a list of numbers, without a file.
 */
#include "VITemplates.h"

#include "AppInfo.h"
#include "Cp1252.h"
#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace VITemplates {

QString folder()
{
    return AppInfo::programPath(QStringLiteral("Meter Data"), QStringLiteral("Templates"));
}

QStringList defaultLines()
{
    return {QStringLiteral("# Calverra VI Meter Template"),
            QStringLiteral("# \"1\" = Measure \"0\" = Skip"),
            QString(),
            QStringLiteral("Function,Phase A,Phase B,Phase C"),
            QStringLiteral("Vrms (L - N),1,1,1"),
            QStringLiteral("Vrms (L - L),1,1,1"),
            QStringLiteral("Irms,1,1,1"),
            QStringLiteral("Ipeak,1,1,1"),
            QStringLiteral("Icrest,1,1,1"),
            QStringLiteral("KW,1,1,1"),
            QStringLiteral("KVA,1,1,1"),
            QStringLiteral("PF,1,1,1"),
            QStringLiteral("Frequency,1,1,1"),
            QStringLiteral("Degrees,1,1,1")};
}

VI::Selection parse(const QString& text)
{
    // Starts from nothing selected, so functions and phases the text does not reach are skipped in
    // the measurement.
    VI::Selection s = VI::none();
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(u'\r', u'\n');
    int d = 0;
    for (const QString& line : all.split(u'\n')) {
        // Data lines after the tenth are ignored, which also keeps d inside the selection.
        if (d >= VI::FunctionCount)
            break;
        if (line.isEmpty() || line.contains(u'#') || line.contains(QStringLiteral("FUNCTION"), Qt::CaseInsensitive))
            continue;
        int position = 1;
        NextCommaField(line, position);  // the label
        for (int p = 0; p < VI::PhaseCount; ++p) {
            const QString flag = NextCommaField(line, position);
            // Only this line's remaining phases stay 0. The line still counts below, so the lines
            // after it keep their functions.
            if (flag.isEmpty())
                break;
            // Any number but zero is stored as 1, so "2" selects just as "1" does.
            s[d][p] = KivText::leadingNumber(flag) != 0 ? 1 : 0;
        }
        ++d;
    }
    return s;
}

Listing load(const QString& dir, const QString& name)
{
    Listing out;
    QDir folder(dir);
    if (!folder.exists())
        QDir().mkpath(dir);
    const QString allPath = folder.filePath(QStringLiteral("All.csv"));
    if (!QFileInfo::exists(allPath)) {
        QFile f(allPath);
        if (f.open(QIODevice::WriteOnly)) {
            // Written in the same code page that the template is read back with below.
            f.write(KivText::toCp1252(defaultLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
            f.close();
        }
    }
    const QStringList files =
        folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    int all = -1;
    for (int k = 0; k < files.size(); ++k) {
        // Only the last suffix is cut: "Site.2.csv" is listed as "Site.2".
        const QString caption = QFileInfo(files[k]).completeBaseName();
        out.names << caption;
        if (files[k] == QLatin1String("All.csv"))
            all = k;
        // The first match wins, and its index is the same in names as in files because both grow
        // together.
        if (out.checked < 0 && caption == name) {
            out.checked = k;
            out.file = folder.filePath(files[k]);
        }
    }
    if (out.checked < 0) {
        // The stored template is gone: All.csv is read, and its entry is the
        // one checked.
        out.checked = all;
        out.file = allPath;
    }
    QFile f(out.file);
    if (f.open(QIODevice::ReadOnly))
        out.selection = parse(KivText::fromCp1252(f.readAll()));
    return out;
}

void applyTexts(VI::Selection& selection, const QStringList& texts)
{
    for (int k = 0; k < VI::FunctionCount * VI::PhaseCount; ++k) {
        if (k >= texts.size())
            throw KivError(9, QStringLiteral("InitVITemplate"), QStringLiteral("Subscript out of range"));
        // Text that is no number and a number that does not fit 16 bits end in the same error.
        const std::optional<double> v = KivText::parseInvariant(texts[k]);
        const std::optional<std::int16_t> n = v ? KivText::toInt16(*v) : std::nullopt;
        if (!n)
            throw KivError(13, QStringLiteral("InitVITemplate"), QStringLiteral("Type mismatch"));
        // Element 7 goes to function 2 (Irms), phase 1 (the second one).
        selection[size_t(k / 3)][size_t(k % 3)] = *n;
    }
}

} // namespace VITemplates

/*
 * Breaks an identity reply into model, firmware, assembly and modification code, and answers
 * feature questions from those parts. ParseIDN works from left to right, because each part is
 * searched for from the end of the one before. Family questions go through NormalizeModelName, and
 * most firmware questions pick their threshold by family in atLeast. Nothing is stored, so callers
 * keep the parts and pass them in.
 */
#include "Identity.h"

#include "KivError.h"
#include "NumberText.h"

namespace {

// Thresholds are written as float literals so that a revision read as 4.38
// meets the 4.38 threshold.
bool atLeast(float firmware, float small, float large, const QString& model, bool otherwise)
{
    if (IsFamilySmall(model))
        return firmware >= small;
    if (IsFamilyLarge(model))
        return firmware >= large;
    return otherwise;
}

// The revision is the last character of the assembly: "1413" gives 3. A letter or an empty text
// gives 0, which fails both tests that use it.
int assemblyRevision(const QString& assembly)
{
    if (assembly.isEmpty())
        return 0;
    const int v = assembly.back().digitValue();
    return v < 0 ? 0 : v;
}

[[noreturn]] void refuse(const QString& start, const QString& idn)
{
    throw KivError(KivErr::BadData, QStringLiteral("ParseIDN"), start + idn + QStringLiteral(")."));
}

} // namespace

void ParseIDN(const QString& idn, QString& model, float& firmware, QString& assembly, QString& mod)
{
    // 1. The model: from the product word (any letter case) to the next blank.
    model.clear();
    qsizetype modelEnd = 0;
    const qsizetype kiv = idn.indexOf(QStringLiteral("KIV"), 0, Qt::CaseInsensitive);
    if (kiv >= 0) {
        qsizetype end = idn.indexOf(u' ', kiv);
        if (end < 0)
            end = idn.size();
        model = idn.mid(kiv, end - kiv);
        modelEnd = end;
    }
    // 2. Only the product word in capitals is accepted.
    if (!idn.contains(QStringLiteral("KIV")))
        refuse(QStringLiteral("This model KIV is not supported ("), idn);

    // 3. The revision: after the first "v" or "V" behind the model, to the next blank.
    qsizetype start = 0;
    // The search starts behind the model because "KIV" itself holds a V. In "AB KIV5T v4.2.1 1413
    // X" the model ends at index 8 and the "v" is at 9, so the stretch is "4.2.1", the assembly
    // "1413" and mod "X".
    for (qsizetype i = modelEnd; i < idn.size(); ++i) {
        if (idn[i] == u'v' || idn[i] == u'V') {
            start = i + 1;
            break;
        }
    }
    qsizetype revEnd = idn.indexOf(u' ', start);
    const QString stretch = idn.mid(start, (revEnd < 0 ? idn.size() : revEnd) - start);
    QString number;
    for (QChar c : stretch)
        if ((c >= u'0' && c <= u'9') || c == u'.')
            number += c;
    // "4.2.1" reads as 4.2; no digits give 0.
    firmware = float(KivText::leadingNumber(number));

    // 4. Minimum firmware per family.
    if ((IsFamilySmall(model) && firmware < 4.14f) || (IsFamilyLarge(model) && firmware < 2.36f))
        refuse(QStringLiteral("The firmware in this KIV is too old ("), idn);

    // 5. The assembly: the word after the blank that ends the revision.
    assembly.clear();
    // Without this stop asmStart would be 0, and the first word of the reply would pass for the
    // assembly.
    if (revEnd < 0)
        refuse(QStringLiteral("The firmware in this KIV does not report the assembly ("), idn);
    const qsizetype asmStart = revEnd + 1;
    qsizetype asmEnd = idn.indexOf(u' ', asmStart);
    assembly = idn.mid(asmStart, (asmEnd < 0 ? idn.size() : asmEnd) - asmStart);

    // 6. The modification code: everything after the blank that ends the assembly.
    mod = QStringLiteral(" ");
    if (asmEnd >= 0 && asmEnd < idn.size() - 1)
        mod = idn.mid(asmEnd + 1);
}

QString NormalizeModelName(const QString& model)
{
    if (model.isEmpty() || model.back().isDigit() || model.size() < 4)
        return model;
    // Exactly one trailing character is dropped, then the dash goes in after the third: "KIV5T"
    // becomes "KIV5", then "KIV-5". A plain "KIV5" ends in a digit and has already been returned
    // as it is, so it belongs to neither family.
    QString m = model.left(model.size() - 1);
    if (m.size() < 4 || m[3] != u'-')
        m = m.left(3) + u'-' + m.mid(3);
    return m;
}

bool IsModelKiv5(const QString& model)
{
    return NormalizeModelName(model) == QStringLiteral("KIV-5");
}

bool IsFamilySmall(const QString& model)
{
    const QString m = NormalizeModelName(model);
    return m == QStringLiteral("KIV-7") || m == QStringLiteral("KIV-5");
}

bool IsModelKiv54(const QString& model)
{
    return NormalizeModelName(model) == QStringLiteral("KIV-54");
}

bool IsFamilyLarge(const QString& model)
{
    const QString m = NormalizeModelName(model);
    return m == QStringLiteral("KIV-74") || m == QStringLiteral("KIV-54");
}

bool IsModelCodeKIV5T(const QString& model)
{
    // Compared as it stands: "KIV-5T" fails here, although IsModelKiv5 accepts both spellings.
    return model == QStringLiteral("KIV5T");
}

bool SupportsHarmonicAnalysis(const QString& assembly)
{
    const int rev = assemblyRevision(assembly);
    // Revision 3 passes with or without "141" in the assembly; 1 and 5 pass only without it.
    if (assembly.contains(QStringLiteral("141")))
        return rev == 2 || rev == 3 || rev == 6 || rev == 7 || rev == 8;
    return rev == 1 || rev == 3 || rev == 5;
}

bool SupportsProgZo(const QString& assembly)
{
    const int rev = assemblyRevision(assembly);
    if (assembly.contains(QStringLiteral("141")))
        return rev >= 4 && rev <= 8;
    return rev >= 2;
}

bool FirmwareFeature438(float firmware, const QString& model)
{
    // A model of neither family passes here whatever its firmware; the four tests below refuse it.
    return atLeast(firmware, 4.38f, 2.63f, model, true);
}

bool SupportsExtendedQuery(float firmware, const QString& model)
{
    return atLeast(firmware, 4.2f, 2.5f, model, false);
}

bool SupportsKeyLock(float firmware, const QString& model)
{
    return atLeast(firmware, 4.2f, 2.51f, model, false);
}

bool SupportsInitialVoltage(float firmware, const QString& model)
{
    return atLeast(firmware, 4.15f, 2.41f, model, false);
}

bool SupportsKFactorsAll(float firmware, const QString& model)
{
    return atLeast(firmware, 4.25f, 2.53f, model, false);
}

int FirmwareLevel(float firmware, const QString& model)
{
    // This level ignores the model, so it is settled before the family test. A model of neither
    // family gets 3 below 5.2.
    if (firmware >= 5.2f)
        return 1;
    if (atLeast(firmware, 4.25f, 2.54f, model, false))
        return 2;
    return 3;
}

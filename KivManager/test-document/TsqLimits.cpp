// The sequence limits: four values checked against the connected controller.

#include "TestSequenceDocument.h"
#include "TsqInternal.h"

#include "KivError.h"
#include "NumberText.h"

#include <optional>

// Four empty values join to ",,,", which CheckLimitsTable reads back as no limits at all.
QString SequenceLimits::joined() const
{
    return Value[0] + u',' + Value[1] + u',' + Value[2] + u',' + Value[3];
}

namespace {

// Rounds through text, so 59.999 becomes 60.00 and compares on equal terms with the range bounds,
// which take the same route.
std::optional<double> twoDecimals(const QString& text)
{
    const auto v = KivText::parseInvariant(text);
    if (!v)
        return std::nullopt;
    return KivText::parseInvariant(KivText::formatInvariant(*v, u"0.00"));
}

} // namespace

void TestSequenceDocument::CheckLimitsTable(const QString& limits, bool refreshSteps)
{
    SequenceLimits table;
    // No limits at all (no controller ever gave them): nothing to show or mark.
    const bool none = QString(limits).remove(u',').trimmed().isEmpty();
    qsizetype pos = 0;
    std::optional<double> minimum;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const QString field = TsqInternal::nextCommaField(limits, pos);
        const auto v = twoDecimals(field);
        // Fields 0 and 1 are the frequency minimum and maximum, 2 and 3 the voltage ones.
        const auto range = i < 2 ? host().frequencyRange() : host().voltageRange();
        // A value that is no number is kept as it stands, and marked.
        bool invalid = !v && !none;
        if (range) {
            const QString lowText = KivText::formatInvariant(range->low, u"0.00");
            const QString highText = KivText::formatInvariant(range->high, u"0.00");
            // The bounds are compared as they are shown: with a low bound of 44.996, shown as
            // 45.00, a limit of 45 passes and 44.99 is marked.
            if (v)
                invalid = *v < *KivText::parseInvariant(lowText) || *v > *KivText::parseInvariant(highText);
            table.Range[i] = lowText + u'-' + highText + (i < 2 ? QStringLiteral(" Hz") : QStringLiteral(" Vrms"));
        }
        // An even field is kept as the minimum for the field after it. With "50,40" the 40 is
        // marked and the 50 is not; a minimum that is no number skips this test.
        if (i % 2 == 0)
            minimum = v;
        else if (v && minimum && *v < *minimum)
            invalid = true;
        table.Value[i] = v ? KivText::formatInvariant(*v, u"0.00") : field;
        table.Invalid[i] = invalid;
        any = any || invalid;
    }
    table.Tag = any ? QStringLiteral("INVALID") : QString();
    mLimits = table;
    // The rewritten text replaces the one read, so "45,1000" becomes "45.00,1000.00" and counts in
    // the comparison with the saved header.
    mInfo.Limits = table.joined();
    if (refreshSteps)
        host().refreshStepRows();
}

void TestSequenceDocument::RefreshLimits(bool refreshSteps)
{
    const QStringList texts = host().sessionLimitTexts();
    if (texts.size() != 4)
        throw KivError(DbErr::TypeMismatch, QStringLiteral("RefreshLimits"),
                       QStringLiteral("The controller's limits are not known."));
    // All four texts are checked before any is stored, so a bad one leaves the current table as it
    // was.
    for (const QString& t : texts)
        if (!KivText::parseInvariant(KivText::trimBlanks(t)))
            throw KivError(DbErr::TypeMismatch, QStringLiteral("RefreshLimits"),
                           QStringLiteral("The controller's limit \"%1\" is not a number.").arg(t));
    CheckLimitsTable(texts.join(u','), refreshSteps);
}

/*
 * Works out the values the Studio's live panel shows, keeps and sends, as functions without state.
 * Typed text is parsed first, then rounded or held to its range, and formatted last; text that is
 * no number gives no value instead of 0.
 */
#include "StudioLiveRules.h"

#include "ControllerCapabilities.h"
#include "Identity.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <QLocale>
#include <algorithm>

// The typed text with every "." read as the locale's decimal sign, as a
// number by the locale's rules (no group signs, so "120,5" is never 1205).
std::optional<double> GridTypedNumber(const QString& typed)
{
    return KivText::parseLocale(ToLocaleDecimal(typed.trimmed()), QLocale(), false);
}

std::optional<QString> GridVoltsText(const QString& typed)
{
    const std::optional<double> v = GridTypedNumber(typed);
    if (!v || *v < 0)
        return std::nullopt;
    return SingleVoltsText(KivText::toSingle(*v));
}

QString SingleVoltsText(float volts)
{
    // Going through seven digits drops the noise of widening a float: 102.36 in single precision
    // is about 102.3600006, which would otherwise print as 102.360001.
    const double shown = KivText::parseInvariant(QString::number(double(volts), 'g', 7)).value_or(double(volts));
    return KivText::formatInvariant(shown, u"0.000000");
}

std::optional<QString> GridDegreeText(const QString& typed)
{
    const std::optional<double> v = GridTypedNumber(typed);
    if (!v)
        return std::nullopt;
    // Outside the 16-bit range the sign decides which end it is held to.
    const std::optional<std::int16_t> whole = KivText::toInt16(*v);
    int d = whole ? int(*whole) : (*v < 0 ? 0 : 359);
    d = std::clamp(d, 0, 359);
    return QString::number(d);
}

float CurrentLimitUpper(const CurrentLimitInputs& in)
{
    // For a large model with ratio 30, form 3, not listed, and a primary CT on a transformer ratio
    // of 2: 300, then 100, then 50, and doubled 100. For a small one with ratio 10: form 3 gives
    // 100, 33.3, then 50.
    float a = in.ampsVoltsRatio * 10.0f;
    const float r = in.xfmrRatio;
    if (ControllerCapabilities::ofModel(in.model).largeFamily) {
        if (in.form > 1 && !in.listedM5151)
            a = a / 3.0f;
        // The test on r also prevents a division by zero when no ratio is reported.
        if (in.ctPrimary && in.couplingXfmr && r > 0)
            a = a / r;
        a = a * 2.0f;
    } else {
        if (in.form == 1 && in.amplifiers == 2)
            a = a / 1.5f;
        if (in.form > 1)
            a = a / 3.0f;
        a = a * 1.5f;
    }
    return a;
}

QString ProtectionTimeoutShown(const QString& storedTenths)
{
    // Reverses the tenfold scaling in PlanExecute, so the two must change together.
    return FormatInvariant(KivText::leadingNumber(storedTenths) / 10.0, QStringLiteral("0.0"));
}

QString AmplifiersPanelText(int amplifiers)
{
    return amplifiers >= 2 ? QString::number(amplifiers) + QStringLiteral(" PAs") : QStringLiteral("1 PA");
}

double ProgZoScaleEnd(float ohms)
{
    return KivText::parseInvariant(KivText::singleText(ohms)).value_or(double(ohms));
}

double ProgZoScaleStep(double low, double high)
{
    // A scale of 0 to 0.599 gives 0.006. For 0 to 0.02 the hundredth rounds to 0, and the minimum
    // keeps the buttons moving.
    return std::max(0.001, KivText::roundHalfEvenTo((high - low) / 100.0, 3));
}

// What the multimeter, phase and capture steps share: phase names, the
// loop over the controller's forms, reading captions and model numbers.

#include "ZadEngine.h"
#include "ZadReadings.h"

#include "ControllerEngine.h"

#include "KivError.h"
#include "NumberText.h"

#include <QLocale>
#include <cmath>

// phase counts from 1, so phase 2 adds one to 'A' and gives "Phase B". It is ignored for form 1
// and for a line-to-line form 2, where a single name covers the whole reading.
QString ZadEngine::PhaseName(int form, int phase, Form2Phases form2)
{
    if (form == 1)
        return QStringLiteral("Phase 1");
    if (form == 2 && form2 == Form2Phases::LineToLine)
        return QStringLiteral("Phase AB");
    return QStringLiteral("Phase ") + QChar(u'A' + (phase - 1));
}

// Pairs with PhaseName: a line-to-line form 2 has one reading, "Phase AB", and every other form
// has as many phases as its number. Both must treat that case alike, or a loop over the count
// would repeat a name.
int ZadEngine::PhaseCount(int form, Form2Phases form2)
{
    if (form == 2 && form2 == Form2Phases::LineToLine)
        return 1;
    return form;
}

// Asks for AandB names, so form 2 gets two columns, "Phase A" and "Phase B", and never the single
// "Phase AB".
QString ZadEngine::PhaseHeadings(int form)
{
    QStringList names;
    for (int p = 1; p <= form; ++p)
        names << PhaseName(form, p, Form2Phases::AandB);
    return names.join(u'\t');
}

bool ZadEngine::FormSupported(const QString& supportedForms, int form)
{
    // The supported forms are a text of digits: "123" holds '3', so form 3 is supported. form must
    // be a single digit for the character sum to work.
    return supportedForms.contains(QChar(u'0' + form));
}

int ZadEngine::HighestForm(const QString& supportedForms)
{
    if (FormSupported(supportedForms, 3))
        return 3;
    if (FormSupported(supportedForms, 2))
        return 2;
    // Also the answer when the text is empty or lists none of the three forms.
    return 1;
}

void ZadEngine::ForEachForm(const QString& supportedForms, bool skipForm2With3,
                            const std::function<void(int form)>& body)
{
    for (int form = 1; form <= 3; ++form) {
        // Cancel is looked at between forms only; a body already running has to notice it by
        // itself.
        if (mCancelRequest)
            break;
        if (!FormSupported(supportedForms, form))
            continue;
        // With the skip asked for, "123" runs forms 1 and 3, while "12" still runs form 2 because
        // no form 3 stands in for it.
        if (form == 2 && skipForm2With3 && FormSupported(supportedForms, 3))
            continue;
        body(form);
    }
}

double ZadEngine::ReadingValue(const QString& caption, const QString& source)
{
    // Captions are read in the user's locale, whereas FieldNumber reads model fields in the
    // invariant format; swapping the two would misread decimal signs.
    const std::optional<double> value = KivText::parseLocale(caption.trimmed(), QLocale(), true);
    if (!value || !std::isfinite(*value))
        throw KivError(13, source, QStringLiteral("Type mismatch: the reading \"") + caption + QStringLiteral("\" is no number."));
    return *value;
}

float ZadEngine::FieldNumber(const QString& text, const QString& field, QString* wireText)
{
    const std::optional<double> value = KivText::parseInvariant(text);
    if (!value || !std::isfinite(*value))
        throw KivError(KivErr::BadData, field,
                       QStringLiteral("The model's \"") + field + QStringLiteral("\" is no number: \"") + text
                           + QStringLiteral("\"."));
    // Made from the value after narrowing to float, so the text and the returned number agree. It
    // is left untouched when the field raises an error.
    if (wireText)
        *wireText = KivText::singleText(float(*value));
    return float(*value);
}

float ZadEngine::CheckedQuotient(float numerator, float denominator, const QString& source, const QString& what)
{
    // A divisor that is no finite number gives no quotient either (x / inf
    // would pass as 0).
    const float q = denominator == 0.0f || !std::isfinite(denominator) ? NAN : numerator / denominator;
    // Catches the NaN set above as well as a quotient too large for a float, such as 1e38 / 1e-10,
    // which becomes infinite.
    if (!std::isfinite(q))
        throw KivError(KivErr::BadData, source, what);
    return q;
}

QString ZadEngine::SingleShown(float value)
{
    return ZadReadings::singleText(value);
}

QString ZadEngine::DoubleShown(double value)
{
    return KivText::generalText(value, 15, KivText::localeDecimalSign().at(0));
}

const std::array<ZadEngine::FrequencyPoint, 5>& ZadEngine::FrequencyPoints()
{
    static const std::array<FrequencyPoint, 5> points{{
        {50.0f, "50Hz Freq Tol"},
        {60.0f, "60Hz Freq Tol"},
        {400.0f, "400Hz Freq Tol"},
        {1000.0f, "1000Hz Freq Tol"},
        {5000.0f, "4000Hz Freq Tol"},
    }};
    return points;
}

// ---------------------------------------------------------------------------
// What the steps reach

namespace {

// Turns an instrument that was not wired into an error at its first use, so callers get a
// reference and need no null check of their own.
template <class T> T& held(T* instrument, const char* source, const char* what)
{
    if (!instrument)
        throw KivError(KivErr::BadData, QString::fromLatin1(source),
                       QStringLiteral("The ZAD window holds no %1.").arg(QLatin1String(what)));
    return *instrument;
}

} // namespace

ZadMultimeter& ZadEngine::Hp() { return held(mWiring.multimeter, "HP34401", "multimeter"); }
ZadDigitizer& ZadEngine::Daq() { return held(mWiring.digitizer, "Daq6133", "digitizer"); }
ZadDigitizerMeter& ZadEngine::DaqMeter() { return held(mWiring.digitizerMeter, "Daq6133", "digitizer meter"); }
ZadKivMeter& ZadEngine::KivMeter() { return held(mWiring.kivMeter, "KIV", "controller meter"); }
// The graph comes from the console, not from the wiring; a console that keeps the default
// phaseGraph() returns null and ends in the error of held().
ZadPhaseGraph& ZadEngine::Graph() { return held(mConsole.phaseGraph(), "ZAD", "graph"); }

QString ZadEngine::SupportedForms()
{
    return Kiv().identity().mSupportedForms;
}

float ZadEngine::KivNumber(int index)
{
    const QString text = Kiv().setup().text(index);
    std::optional<double> value = KivText::parseLocale(text.trimmed(), QLocale(), true);
    // Text the locale parse rejects gets a second try in the invariant format before the entry
    // counts as no number.
    if (!value)
        value = KivText::parseInvariant(text);
    if (!value || !std::isfinite(*value))
        throw KivError(KivErr::BadData, QStringLiteral("KIV"),
                       QStringLiteral("The controller's entry %1 shows no number: \"%2\".").arg(index).arg(text));
    return float(*value);
}

short ZadEngine::ModelInteger(const QString& field) const
{
    // The detour through float loses nothing here, since a float holds every 16-bit integer
    // exactly.
    const std::optional<std::int16_t> whole = KivText::toInt16(double(ModelNumber(field)));
    if (!whole)
        throw KivError(KivErr::BadData, field,
                       QStringLiteral("The model's \"") + field + QStringLiteral("\" is no whole number."));
    return *whole;
}

QString ZadEngine::FormField(int form, const QString& base)
{
    return QStringLiteral("Form %1 %2").arg(form).arg(base);
}

double ZadEngine::HpReading(int function)
{
    ZadMultimeter& hp = Hp();
    hp.setFunction(function);
    hp.cmdMeasure_Click();
    // Comes before the caption is read, so that an error raised here is reported instead of a
    // leftover or unreadable result.
    CheckInstrumentErrors();
    return ReadingValue(hp.lblResult(), QStringLiteral("HP34401"));
}

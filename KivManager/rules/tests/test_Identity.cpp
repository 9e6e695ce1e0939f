/*
 * Checks how a controller's identity text is split into model, firmware, assembly and mod, and
 * which features follow from those parts. The parse helper runs ParseIDN and hands back the
 * outputs even after a refusal, so tests can see what was set before the exception. The later
 * tests feed model names, revisions and assembly codes straight into the predicates. Revisions are
 * compared as floats, so exact equality at a threshold is part of what is tested.
 */
#include "Identity.h"
#include "KivError.h"

#include <gtest/gtest.h>

namespace {

struct Parsed {
    QString model, assembly, mod;
    float firmware = -1;
};

// Parses and returns the outputs; `error` receives the text of a refusal.
Parsed parse(const QString& idn, QString* error = nullptr)
{
    // The outputs start with recognisable values, so one that ParseIDN leaves untouched shows up
    // as "stale" or -1 instead of passing for an empty result.
    Parsed p;
    p.model = QStringLiteral("stale");
    p.assembly = QStringLiteral("stale");
    p.mod = QStringLiteral("stale");
    try {
        ParseIDN(idn, p.model, p.firmware, p.assembly, p.mod);
    } catch (const KivError& e) {
        // Checked on every refusal, so the cases need to compare only the message text.
        EXPECT_EQ(e.number(), -123);
        EXPECT_EQ(e.source(), QStringLiteral("ParseIDN"));
        // A caller that passes no `error` expects success, and a refusal then fails the test.
        if (error)
            *error = e.description();
        else
            ADD_FAILURE() << "refused: " << e.what();
    }
    return p;
}

} // namespace

TEST(Identity, ParseIDNAccepted)
{
    // A missing mod is reported as one blank, not as an empty text. Everything after the assembly
    // belongs to the mod with its inner blanks kept, as "M1 M2  x" shows, and a letter after the
    // revision is dropped: "V4.38b" gives 4.38.
    struct {
        const char* idn;
        const char* model;
        float firmware;
        const char* assembly;
        const char* mod;
    } cases[] = {
        {"HLXC KIV-54 v2.40 A5200-141-3 M7160", "KIV-54", 2.4f, "A5200-141-3", "M7160"},
        {"HLXC KIV-54 v2.40 A5200-141-3", "KIV-54", 2.4f, "A5200-141-3", " "},
        {"HLXC KIV-5 v4.14 A1", "KIV-5", 4.14f, "A1", " "},
        {"HLXC KIV-7 V4.38b ASM2 M1 M2  x", "KIV-7", 4.38f, "ASM2", "M1 M2  x"},
        {"HLXC KIV5T v4.20 ASM", "KIV5T", 4.2f, "ASM", " "},
        {"HLXC KIV-99 rev ASM", "KIV-99", 0.0f, "ASM", " "},  // no digits after the "v": 0
        {"HLXC kiv-7 KIV x ASM", "kiv-7", 0.0f, "x", "ASM"},  // the revision stretch is "" after the "V" of KIV
    };
    for (const auto& c : cases) {
        const Parsed p = parse(QString::fromLatin1(c.idn));
        EXPECT_EQ(p.model, QString::fromLatin1(c.model)) << c.idn;
        // Compared without tolerance: the parsed revision must be the very float the literal
        // gives, or the threshold tests further down could miss by one step.
        EXPECT_EQ(p.firmware, c.firmware) << c.idn;
        EXPECT_EQ(p.assembly, QString::fromLatin1(c.assembly)) << c.idn;
        EXPECT_EQ(p.mod, QString::fromLatin1(c.mod)) << c.idn;
    }
}

TEST(Identity, ParseIDNRefused)
{
    // The cases also fix the order of the checks. "KIV-54 v2.30" without an assembly is reported
    // as too old, so the revision is tested before the assembly. The minimum depends on the model:
    // 2.30 is refused for KIV-54 and 4.13 for KIV-7, while 2.40 and 4.14 get past it.
    struct {
        const char* idn;
        const char* text;
    } cases[] = {
        {"HLXC KIV-54 v2.30 ASM M7160", "The firmware in this KIV is too old (HLXC KIV-54 v2.30 ASM M7160)."},
        {"HLXC KIV-7 v4.13 ASM", "The firmware in this KIV is too old (HLXC KIV-7 v4.13 ASM)."},
        {"HLXC KIV-54 v2.40", "The firmware in this KIV does not report the assembly (HLXC KIV-54 v2.40)."},
        {"HLXC KIV-54 v2.30", "The firmware in this KIV is too old (HLXC KIV-54 v2.30)."},
        {"", "This model KIV is not supported ()."},
        {"ACME PS-100 v1.0 ASM", "This model KIV is not supported (ACME PS-100 v1.0 ASM)."},
        {"HLXC kiv-7 v4.5 ASM", "This model KIV is not supported (HLXC kiv-7 v4.5 ASM)."},
    };
    for (const auto& c : cases) {
        QString error;
        parse(QString::fromLatin1(c.idn), &error);
        EXPECT_EQ(error, QString::fromLatin1(c.text)) << c.idn;
    }
    // Outputs set before the refusal keep their values.
    QString error;
    // The assembly is empty rather than "stale", so it is assigned before the check that refuses
    // it.
    const Parsed p = parse(QStringLiteral("HLXC KIV-54 v2.40"), &error);
    EXPECT_EQ(p.model, QStringLiteral("KIV-54"));
    EXPECT_EQ(p.firmware, 2.4f);
    EXPECT_EQ(p.assembly, QString());
    // The model is stored even though the text is then refused as unsupported, so callers must not
    // take a filled model as a sign of success.
    const Parsed q = parse(QStringLiteral("HLXC kiv-7 v4.5 ASM"), &error);
    EXPECT_EQ(q.model, QStringLiteral("kiv-7"));
}

TEST(Identity, ModelNames)
{
    // Both spellings "KIV5T" and "KIV-5T" normalize to "KIV-5", and a trailing letter is dropped
    // from "KIV-54X". The plain "KIV5" stays as it is and belongs to no family.
    struct {
        const char* model;
        const char* normal;
        bool small, large, kiv5, kiv54;
    } cases[] = {
        {"KIV5T", "KIV-5", true, false, true, false},
        {"KIV-5T", "KIV-5", true, false, true, false},
        {"KIV-7", "KIV-7", true, false, false, false},
        {"KIV5", "KIV5", false, false, false, false},  // ends in a digit: no family
        {"KIV-54X", "KIV-54", false, true, false, true},
        {"KIV-74", "KIV-74", false, true, false, false},
        {"", "", false, false, false, false},
        // Short model texts have no family and never fail.
        {"K", "K", false, false, false, false},
        {"KI", "KI", false, false, false, false},
        {"KIX", "KIX", false, false, false, false},
        {"KIVX", "KIV-", false, false, false, false},
    };
    for (const auto& c : cases) {
        const QString m = QString::fromLatin1(c.model);
        EXPECT_EQ(NormalizeModelName(m), QString::fromLatin1(c.normal)) << c.model;
        EXPECT_EQ(IsFamilySmall(m), c.small) << c.model;
        EXPECT_EQ(IsFamilyLarge(m), c.large) << c.model;
        EXPECT_EQ(IsModelKiv5(m), c.kiv5) << c.model;
        EXPECT_EQ(IsModelKiv54(m), c.kiv54) << c.model;
    }
    // Unlike IsModelKiv5, this test takes the spelling without a hyphen and refuses the other two.
    EXPECT_TRUE(IsModelCodeKIV5T(QStringLiteral("KIV5T")));
    EXPECT_FALSE(IsModelCodeKIV5T(QStringLiteral("KIV-5T")));
    EXPECT_FALSE(IsModelCodeKIV5T(QStringLiteral("KIV-5")));
}

TEST(Identity, FirmwareThresholdsExactlyAtTheirValues)
{
    const QString k7 = QStringLiteral("KIV-7"), k74 = QStringLiteral("KIV-74"), other = QStringLiteral("X-1");
    // Each feature has one threshold for the small family and one for the large. `otherModels` is
    // the fixed answer for a model of neither family.
    struct {
        bool (*test)(float, const QString&);
        float small, large;
        bool otherModels;
    } cases[] = {
        {FirmwareFeature438, 4.38f, 2.63f, true},
        {SupportsExtendedQuery, 4.2f, 2.5f, false},
        {SupportsKeyLock, 4.2f, 2.51f, false},
        {SupportsInitialVoltage, 4.15f, 2.41f, false},
        {SupportsKFactorsAll, 4.25f, 2.53f, false},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.test(c.small, k7));
        // The largest float below the threshold must already fail, which pins the comparison to
        // "at least" and the constant to exactly this float.
        EXPECT_FALSE(c.test(std::nextafter(c.small, 0.0f), k7));
        EXPECT_TRUE(c.test(c.large, k74));
        EXPECT_FALSE(c.test(std::nextafter(c.large, 0.0f), k74));
        // Asked with a very low and a very high revision to show that the firmware plays no part
        // for other models.
        EXPECT_EQ(c.test(0.0f, other), c.otherModels);
        EXPECT_EQ(c.test(9.9f, other), c.otherModels);
    }
    // A revision read from text meets its threshold.
    QString model, assembly, mod;
    // Goes through the parser instead of a literal, since a revision parsed one float step too low
    // would switch a feature off.
    float fw = 0;
    ParseIDN(QStringLiteral("HLXC KIV-7 v4.2 ASM"), model, fw, assembly, mod);
    EXPECT_TRUE(SupportsKeyLock(fw, model));
    ParseIDN(QStringLiteral("HLXC KIV-54 v2.40 ASM"), model, fw, assembly, mod);
    // 2.40 is new enough to be accepted but below the large family's 2.63.
    EXPECT_FALSE(FirmwareFeature438(fw, model));
    EXPECT_FALSE(SupportsExtendedQuery(fw, model));  // 2.4 is below 2.5
    ParseIDN(QStringLiteral("HLXC KIV-54 v2.50 ASM"), model, fw, assembly, mod);
    EXPECT_TRUE(SupportsExtendedQuery(fw, model));

    // Level 1 is reached at 5.2 for either kind of model. Below that the family decides: 2.54
    // gives level 2 and 2.53 level 3 for KIV-74, KIV-7 has level 2 at 4.25, and another model is
    // still at level 3 with 4.3.
    EXPECT_EQ(FirmwareLevel(5.2f, k74), 1);
    EXPECT_EQ(FirmwareLevel(5.2f, other), 1);
    EXPECT_EQ(FirmwareLevel(2.54f, k74), 2);
    EXPECT_EQ(FirmwareLevel(2.53f, k74), 3);
    EXPECT_EQ(FirmwareLevel(4.25f, k7), 2);
    EXPECT_EQ(FirmwareLevel(4.3f, other), 3);
}

TEST(Identity, AssemblyTests)
{
    // The last digit has no meaning without the group before it: a 2 gives harmonics after 141 but
    // ProgZo after 200, and a 9 gives nothing after 141 but ProgZo after 200. An empty code or a
    // letter at the end gives neither feature.
    struct {
        const char* assembly;
        bool harmonics, progZo;
    } cases[] = {
        {"A-141-9", false, false}, {"A-200-9", false, true},  {"A-141-2", true, false},
        {"A-141-4", false, true},  {"A-141-8", true, true},   {"A-200-1", true, false},
        {"A-200-2", false, true},  {"A-200-5", true, true},   {"A-200-X", false, false},
        {"", false, false},        {"A-141-3", true, false},  {"A-200-3", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SupportsHarmonicAnalysis(QString::fromLatin1(c.assembly)), c.harmonics) << c.assembly;
        EXPECT_EQ(SupportsProgZo(QString::fromLatin1(c.assembly)), c.progZo) << c.assembly;
    }
}

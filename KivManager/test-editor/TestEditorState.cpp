/*
 * Turns the stored size and split texts of the test sequence window into usable numbers, and works
 * out from a document which File commands and toolbar buttons are on. The settings functions keep
 * no state: a text that gives no usable value falls back to a default. TestFileMenuState is a
 * snapshot, taken by of() and read by toolbar(), so of() has to run again after the document
 * changes.
 */
#include "TestEditorState.h"

#include "NumberText.h"
#include "TestSequenceDocument.h"
#include "Twips.h"

#include <algorithm>
#include <cmath>

namespace TestEditorSettings {

double shareFromSetting(const QString& stored)
{
    const auto v = KivText::parseInvariant(KivText::trimBlanks(stored));
    // NaN would pass both range comparisons, hence the isfinite test. A number outside the range
    // is not pulled to its edge: "0.95" gives 0.5.
    if (!v || !std::isfinite(*v) || *v < kMinShare || *v > kMaxShare)
        return kDefaultShare;
    return *v;
}

QString shareSetting(double share)
{
    return KivText::generalText(share, 7);
}

double shareFromHeights(int tabAreaHeight, int lowerHeight, double stored)
{
    const long long total = (long long)std::max(tabAreaHeight, 0) + std::max(lowerHeight, 0);
    if (total <= 0)
        return stored;
    // Heights of 300 and 100 give 0.75; 400 and 0 would give 1 and are held to 0.9.
    return std::clamp(double(std::max(tabAreaHeight, 0)) / double(total), kMinShare, kMaxShare);
}

int sizeFromSetting(const QString& stored, int designTwips)
{
    const auto v = Twips::fromSetting(stored);
    if (!v || Twips::toPixels(*v) < 1)
        return designTwips;
    return *v;
}

QSize windowSize(const QString& width, const QString& height, const QSize& available, const QSize& designTwips)
{
    QSize s(Twips::toPixels(sizeFromSetting(width, designTwips.width())),
            Twips::toPixels(sizeFromSetting(height, designTwips.height())));
    if (available.isValid() && !available.isEmpty())
        s = s.boundedTo(available);
    return s;
}

} // namespace TestEditorSettings

TestFileMenuState TestFileMenuState::of(const TestSequenceDocument& doc, const QStringList& errorMarks)
{
    TestFileMenuState s;
    s.idle = doc.mRunState != 2;
    s.savable = doc.IsSequenceChanged() && !doc.mFilePath.isEmpty() && s.idle;
    s.invalid = std::any_of(errorMarks.begin(), errorMarks.end(), [](const QString& m) { return !m.isEmpty(); });
    // The steps are searched only when no mark has decided it already.
    if (!s.invalid)
        for (const TestStepRecord& step : doc.mSteps)
            if (step.Enable && step.Invalid && !step.isType(TestStepType::UserInput)) {
                s.invalid = true;
                break;
            }
    return s;
}

ToolbarSet TestFileMenuState::toolbar() const
{
    ToolbarSet t;
    t.newState = idle ? 0 : 1;
    t.newTip = QStringLiteral("New");
    t.openState = idle ? 0 : 1;
    t.openTip = QStringLiteral("Open...");
    t.saveState = savable ? 0 : 1;
    t.saveTip = QStringLiteral("Save");
    t.saveAsState = idle ? 0 : 1;
    t.saveAsTip = QStringLiteral("Save As...");
    t.revertState = savable ? 0 : 1;
    t.revertTip = QStringLiteral("Revert");
    t.printState = 1;
    t.printTip.clear();
    return t;
}

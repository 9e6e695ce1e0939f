/*
 * Derives from model, firmware revision and assembly what a controller can do, so that other code
 * can ask for a feature instead of comparing versions. The fields are filled in order, and some
 * later ones are worked out from earlier ones.
 */
#include "ControllerCapabilities.h"

#include "ControllerIdentity.h"
#include "Identity.h"

ControllerCapabilities ControllerCapabilities::of(const QString& model, float firmware, const QString& assembly)
{
    ControllerCapabilities c;
    c.smallFamily = IsFamilySmall(model);
    c.largeFamily = IsFamilyLarge(model);
    c.kiv5 = IsModelKiv5(model);
    c.kiv54 = IsModelKiv54(model);
    c.kiv5t = IsModelCodeKIV5T(model);
    c.extendedQuery = SupportsExtendedQuery(firmware, model);
    c.keyLock = SupportsKeyLock(firmware, model);
    c.initialVoltage = SupportsInitialVoltage(firmware, model);
    c.kFactorsAll = SupportsKFactorsAll(firmware, model);
    c.feature438 = FirmwareFeature438(firmware, model);
    // With an empty assembly text, this feature and progZo count as absent.
    c.harmonicAnalysis = !assembly.isEmpty() && SupportsHarmonicAnalysis(assembly);
    c.progZo = !assembly.isEmpty() && SupportsProgZo(assembly);
    c.transRmsMode = FirmwareLevel(firmware, model);
    // The revision matters only on the large family. The limits are float literals like
    // `firmware`; against a double, a revision equal to the limit could compare as below it.
    c.transientReset = !c.largeFamily || firmware >= 2.37f;
    c.amplifiersQuery = c.extendedQuery || (c.smallFamily && !c.kiv5t);
    c.waveformBanks = !c.smallFamily && firmware >= 2.51f;
    c.waveformsPerBank = c.smallFamily ? 22 : 16;
    // Uses progZo, so it has to come after that field is set.
    c.impedanceQueryUnsure = !c.smallFamily && firmware < 2.4f && c.progZo;
    c.modReported = !c.largeFamily || firmware >= 2.5f;
    // A model of neither family gets 0 segments.
    c.maxSegments = c.smallFamily ? 50 : c.largeFamily ? 100 : 0;
    return c;
}

ControllerCapabilities ControllerCapabilities::of(const ControllerIdentity& id)
{
    return of(id.mModel, id.mFirmwareRev, id.mAssembly);
}

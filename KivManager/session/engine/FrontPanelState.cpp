/*
 * Keeps the key values and emits a signal only when a value differs, after storing it; the
 * soft-start flag changes without a signal.
 */
#include "FrontPanelState.h"

void FrontPanelState::setValue(Key key, bool on)
{
    const size_t k = size_t(key);
    if (k >= mValues.size() || mValues[k] == on)
        return;
    mValues[k] = on;
    emit changed(key, on);
}

void FrontPanelState::setOutputPending(bool pending)
{
    if (mOutputPending == pending)
        return;
    mOutputPending = pending;
    emit outputPendingChanged(pending);
}

void FrontPanelState::setSoftStart(bool soft) { mSoftStart = soft; }

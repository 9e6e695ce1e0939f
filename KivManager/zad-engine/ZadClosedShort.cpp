#include "ZadClosedShort.h"

#include "ZadInterfaces.h"

ZadClosedShort::ZadClosedShort(ZadLoad& load, std::function<void()> outputOff)
    : mLoad(load)
    , mOutputOff(std::move(outputOff))
{
}

ZadClosedShort::~ZadClosedShort()
{
    if (!mClosed)
        return;
    for (int p = 1; p <= 3; ++p) {
        try {
            mLoad.setResistor(relay(p), false);
        } catch (...) {
        }
    }
    try {
        if (mOutputOff)
            mOutputOff();
    } catch (...) {
    }
}

void ZadClosedShort::close(int phase, int otherPhase)
{
    // Counted as closed from the first attempt: a relay the load may have
    // switched before failing is opened again too.
    mClosed = true;
    mLoad.setResistor(relay(phase), true);
    if (otherPhase > 0)
        mLoad.setResistor(relay(otherPhase), true);
}

void ZadClosedShort::open()
{
    for (int p = 1; p <= 3; ++p)
        mLoad.setResistor(relay(p), false);
    mClosed = false;
}

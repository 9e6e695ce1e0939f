#pragma once

#include "QueryFlags.h"

#include <QString>

// The identity and features of the controller whose settings a session
// window shows, as its Info page reads them from table Info. Every other page
// of the window, and the windows that use it as their engine, go by these.
struct ControllerIdentity {
    QString mIdn, mModel, mAssembly, mMOD, mSerialNum, mSupportedForms;
    float mFirmwareRev = 0;
    // 1 from firmware 5.2 on, 2 where the transient auto-RMS state can be
    // set, else 3.
    int mTransRmsMode = 3;
    bool mExtendedQuery = false, mHasCatalog = false, mHasProgZo = false, mHasPHAS1 = false;
    bool mHasCurrProt = false, mHasVoltProt = false, mHasMasterSlave = false;
    int mMaxBanks = 0, mMaxWaveforms = 0;
    float mFreqRangeLow = 0, mFreqRangeHigh = 0, mVoltRangeLow = 0, mVoltRangeHigh = 0;
    // Bits of the setup values the controller could not be asked for when
    // the file was read (QueryFlag).
    int mQueryFlags = 0;
};

#pragma once

#include "CalibrationPageView.h"
#include "frmViewEdit.h"

// The session window's own state, for tests that set up a case the window
// otherwise reaches only through a controller or the connection page (a
// resource name, an executing program, a quiet error box) or check what it
// keeps (the last setup reply, the shown program's text).
struct frmViewEditState {
    QString& mRsrcName;
    bool& mConnected;
    int& mSlaveMode;
    int& mProgSel;
    int& mExecutingProgram;
    QString& mErrorStr;
    bool& mErrorVerbose;
    int& mRangeStart;
    bool& mAltRefresh;
    const QString& mSetupStr;
    const QString& mkFactorsStr;
    const QString& mProgZoDirectStr;
    const QString& mProgZoXfmrStr;
    const QString& mProgramStr;
    const QString& mSegmentStr;
    const bool& mHasSegments;
    const int& HelpContextID;

    static frmViewEditState of(frmViewEdit& w)
    {
        return {w.mRsrcName,    w.mConnected,       w.mSlaveMode,     w.mProgSel,      w.mExecutingProgram,
                w.mErrorStr,    w.mErrorVerbose,    w.mRangeStart,    w.mAltRefresh,   w.mSetupStr,
                w.mCalibration->kFactorsText(), w.mCalibration->progZoDirectText(), w.mCalibration->progZoXfmrText(), w.mProgramStr,   w.mSegmentStr,
                w.mHasSegments, w.HelpContextID};
    }
};

inline frmViewEditState state(frmViewEdit& w) { return frmViewEditState::of(w); }
inline frmViewEditState state(frmViewEdit* w) { return frmViewEditState::of(*w); }
template <class Pointer>
frmViewEditState state(const Pointer& w)
{
    return frmViewEditState::of(*w);
}

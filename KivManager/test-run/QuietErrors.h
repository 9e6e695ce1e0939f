#pragma once

#include "ControllerEngine.h"
#include "frmKivStudio.h"

// Controller errors of a step go to the Studio as its pending error (and
// from there to the run) instead of a message box; the engine's setting is
// back as it was on every way out.
class QuietErrors {
public:
    explicit QuietErrors(frmKivStudio* studio)
    {
        if (studio) {
            mFlag = &studio->engine().errors().verbose;
            mWas = *mFlag;
            *mFlag = false;
        }
    }
    ~QuietErrors()
    {
        if (mFlag)
            *mFlag = mWas;
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    bool* mFlag = nullptr;
    bool mWas = true;
};

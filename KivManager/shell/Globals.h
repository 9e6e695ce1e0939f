#pragma once

// The shared helpers of the whole program in one include.
#include "ComboLists.h"
#include "ControllerOptions.h"
#include "Durations.h"
#include "Identity.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "Timing.h"

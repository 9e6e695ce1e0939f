#pragma once

// The shared helpers of the whole program in one include.
#include "ProgramValues.h"
#include "ReplyParsing.h"

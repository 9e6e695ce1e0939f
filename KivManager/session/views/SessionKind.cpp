/*
 * Modes 3 and 6 become live mode 2 and keep their own number as the slave mode.
 */
#include "SessionKind.h"

SessionKind SessionKind::of(int openMode)
{
    switch (openMode) {
    case 0: return {0, 0, false};
    case 1: return {1, 0, true};
    case 2: return {2, 0, true};
    case 3: return {2, 3, true};
    case 6: return {2, 6, true};
    default: return {openMode, 0, false};
    }
}

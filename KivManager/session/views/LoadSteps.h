#pragma once

#include "KivError.h"

#include <exception>
#include <functional>

namespace LoadSteps {
// Runs one step of a settings load; a step that fails is skipped.
inline void run(const std::function<void()>& step)
{
    try {
        step();
    } catch (const KivError&) {
    } catch (const std::exception&) {
    }
}
} // namespace LoadSteps

#pragma once
// What the port tests share on every system: what a call raised, told apart by kind, fault
// and text, and the time a call took.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "comm/Errors.h"
#include "tests/support/Timing.h"

namespace ctflash::test {

inline const char* FaultName(PortFault fault) {
    switch (fault) {
        case PortFault::NotOpen:
            return "NotOpen";
        case PortFault::Gone:
            return "Gone";
        case PortFault::TimedOut:
            return "TimedOut";
        case PortFault::ListFailed:
            return "ListFailed";
    }
    return "?";
}

// "EAbort/Gone: Abort Async", "Exception/TimedOut: Time Out", "EIntError/ListFailed: ..."
// for what f raised, "none" when it returned. The most derived kind is named, so an EAbort
// never passes for an Exception.
template <class F>
std::string Failure(F&& f) {
    const auto named = [](const char* kind, const Exception& e) {
        return std::string(kind) + "/" + FaultName(e.fault()) + ": " + e.what();
    };
    try {
        f();
    } catch (const EAbort& e) {
        return named("EAbort", e);
    } catch (const EIntError& e) {
        return named("EIntError", e);
    } catch (const Exception& e) {
        return named("Exception", e);
    }
    return "none";
}


}  // namespace ctflash::test

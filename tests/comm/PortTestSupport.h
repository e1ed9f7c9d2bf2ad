#pragma once
// What the port tests share: a pty whose slave is the open port, and a way to tell the
// error kinds apart.
#include <gtest/gtest.h>

#include <string>

#include "comm/Errors.h"
#include "comm/PortControl.h"
#include "tests/support/PtyPair.h"

namespace ctflash::test {

// "Exception: text", "EAbort: text" or "EIntError: text" for what f raised, "none" when it
// returned. The most derived kind is named, so an EAbort never passes for an Exception.
template <class F>
std::string Failure(F&& f) {
    try {
        f();
    } catch (const EAbort& e) {
        return std::string("EAbort: ") + e.what();
    } catch (const EIntError& e) {
        return std::string("EIntError: ") + e.what();
    } catch (const Exception& e) {
        return std::string("Exception: ") + e.what();
    }
    return "none";
}

class OpenPtyPort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenPort(pty.slavePath(), 115200)); }
    void TearDown() override { ClosePort(); }

    PtyPair pty;
};

}  // namespace ctflash::test

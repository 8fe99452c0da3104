// The one way the tests catch a failed run: `expect_failure` for a call that must fail,
// `failure_of` for a call that may.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "state/run_failure.h"

namespace zef::testing {

// Calls `action`, which must fail the run, and returns its failure; the test fails when the
// call ends without one (the failure returned then has an empty cause).
template <class Action>
RunFailure expect_failure(Action&& action) {
    try {
        action();
    } catch (const RunFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return RunFailure("");
}

// The cause of the failure that `action` ends with, or "" when it ends without one.
template <class Action>
std::string failure_of(Action&& action) {
    try {
        action();
    } catch (const RunFailure& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace zef::testing

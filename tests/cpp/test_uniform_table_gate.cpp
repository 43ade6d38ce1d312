// The gate of a uniform plan's size tables (core/uniform/table_gate.h): a
// build that is stopped leaves it closed, so the next pass builds again.
#include <gtest/gtest.h>

#include "core/base/draw_source.h"
#include "core/uniform/table_gate.h"

namespace {

using varnokel::Status;

TEST(TableGate, StoppedBuildIsBuiltAgainOnTheNextPass) {
    varnokel::TableGate gate;
    varnokel::NeverStop src;
    int builds = 0;
    const auto build_then = [&](Status result) {
        return [&builds, result] {
            ++builds;
            return result;
        };
    };
    gate.close();
    EXPECT_EQ(gate.pass(build_then(Status::stopped), src), Status::stopped);
    EXPECT_FALSE(gate.is_open());
    EXPECT_EQ(gate.pass(build_then(Status::stopped), src), Status::stopped);
    EXPECT_EQ(gate.pass(build_then(Status::done), src), Status::done);
    EXPECT_EQ(builds, 3);
    EXPECT_TRUE(gate.is_open());
    // Open: no build any more.
    EXPECT_EQ(gate.pass(build_then(Status::stopped), src), Status::done);
    EXPECT_EQ(builds, 3);
}

}  // namespace

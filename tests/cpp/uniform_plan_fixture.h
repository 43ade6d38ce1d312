// A uniform plan built for a shape with a chosen sampler, with the memory
// it lives in and the scratch of its partition step, for the tests of the
// uniform method.
#ifndef VARNOKEL_TESTS_UNIFORM_PLAN_FIXTURE_H
#define VARNOKEL_TESTS_UNIFORM_PLAN_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>
#include "core/uniform/partition.h"

// The shape of a test's row: par, max_size and the sizes (empty for none)
// of any struct that has them.
template <class Row>
varnokel::UniformShape shape_of(const Row& r) {
    varnokel::UniformShape s;
    s.par = r.par;
    s.max_size = r.max_size;
    s.sizes = r.sizes.empty() ? nullptr : r.sizes.data();
    return s;
}

struct BuiltPlan {
    std::vector<double> memory;
    varnokel::UniformPlan plan;
    std::vector<uint64_t> scratch;

    // The transport step with the given move budget, whatever the shape.
    void use_transport(int64_t move_budget) {
        plan.step = varnokel::PartitionStep::transport;
        plan.move_budget = move_budget;
        scratch.assign(varnokel::uniform_scratch_bytes(plan) / 8 + 1, 0);
    }
};

// The plan of the choice ch for shape.
template <class Source>
BuiltPlan build_plan_from(const varnokel::UniformShape& shape, const varnokel::UniformChoice& ch,
                          Source& src) {
    BuiltPlan b;
    b.memory.resize(static_cast<size_t>(ch.cells) + 1);
    varnokel::PollBudget budget;
    EXPECT_EQ(varnokel::build_uniform_plan(&b.plan, shape, ch, b.memory.data(), src, budget),
              varnokel::Status::done);
    b.scratch.assign(varnokel::uniform_scratch_bytes(b.plan) / 8 + 1, 0);
    return b;
}

// The halving sampler splits down to one cluster here, so that small shapes
// reach its splits.
template <class Source>
BuiltPlan build_plan_with(const varnokel::UniformShape& shape, varnokel::SizeSampler sampler,
                          Source& src) {
    return build_plan_from(shape, varnokel::uniform_choice_with(shape, sampler, 1), src);
}

#endif

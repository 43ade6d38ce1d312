// The uniform method's size samplers and shuffle on any parameter block and
// any draw script: the sampler that the call picks, or the one the input
// names.
//
// Input: one flag byte (1: small block, 2: name the sampler); the block
// (four int32); when asked, a sampler byte; the rest scripts the draws.
// A cycled script can make a rejection sampler reject forever, so the source
// says stop after a few polls: the work of one run stays bounded, and the
// run checks that the core polls at least once per kPollEvery units of work
// plus one try.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/uniform/partition.h"
#include "fuzz_support.h"

namespace {

enum Flags : uint8_t { kSmall = 1, kNameSampler = 2 };

// The blocks that the method must accept, written out here: those of the
// generator with n_items >= n_clusters * max(min_size, 1).
bool valid_block(const varnokel_params& par) {
    const int64_t n = par.n_items, k = par.n_clusters, r = par.n_partitions;
    const int64_t t = std::max<int64_t>(par.min_size, 1);
    return n >= 0 && r >= 0 && n * r <= INT32_MAX && k >= 1 && k <= INT32_MAX - 1 && n >= k * t;
}

// fuzz::Source with unit() and a count of the draws since the last poll.
struct Counted {
    fuzz::Source& src;
    int64_t since_poll = 0, most = 0;
    int32_t below(int32_t m) {
        ++since_poll;
        return src.below(m);
    }
    double unit() {
        const int32_t v = src.below(INT32_MAX);
        ++since_poll;
        return (v + 0.5) * 0x1p-31;
    }
    bool keep_going() {
        most = std::max(most, since_poll);
        since_poll = 0;
        return src.keep_going();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const varnokel_params par = fuzz::read_block(in, flags & kSmall);
    const uint8_t named = (flags & kNameSampler) ? in.u8() % 4 : 0;

    const bool valid = valid_block(par);
    FUZZ_CHECK(valid == (varnokel::check_uniform_params(par) == varnokel::ParamFault::none));
    if (!valid || par.n_partitions == 0) return 0;
    const int64_t n = par.n_items, k = par.n_clusters, t = std::max<int32_t>(par.min_size, 1);
    if (n * par.n_partitions > fuzz::max_labels(true)) return 0;

    varnokel::UniformChoice ch = varnokel::choose_uniform_sampler(par);
    FUZZ_CHECK(static_cast<size_t>(ch.cells) * 8 == varnokel::uniform_plan_bytes(par));
    FUZZ_CHECK(ch.cells <= varnokel::kMaxTableCells);
    if (flags & kNameSampler) {
        const auto want = static_cast<varnokel::SizeSampler>(named);
        const bool fits = want == varnokel::SizeSampler::fixed
                              ? (k == 1 || n == k * t)
                              : want != varnokel::SizeSampler::table ||
                                    (2 * k + 1) * (n - k * t + 1) <= varnokel::kMaxTableCells;
        if (fits) ch = varnokel::uniform_choice_with(par, want);
    }
    if (ch.cells > fuzz::kMaxScratch / 8) return 0;

    fuzz::Source raw(in.rest(), in.rest_size(), UINT64_MAX, 4);
    Counted src{raw};
    auto memory = fuzz::exact<double>(static_cast<size_t>(ch.cells));
    auto labels = fuzz::exact<int32_t>(static_cast<size_t>(n));
    varnokel::UniformPlan plan;
    varnokel::PollBudget budget;
    varnokel::Status status = varnokel::build_uniform_plan(&plan, par, ch, memory.get(), src, budget);
    for (int64_t p = 0; status == varnokel::Status::done && p < par.n_partitions; ++p) {
        status = varnokel::uniform_partition(labels.get(), plan, src, budget);
        if (status != varnokel::Status::done) break;
        fuzz::Tally tally(par.n_clusters);
        tally.count(labels.get(), n);
        FUZZ_CHECK(tally.labelled() == n);
        for (int64_t c = 0; c < k; ++c) FUZZ_CHECK(tally.size(static_cast<int32_t>(c + 1)) >= t);
    }
    FUZZ_CHECK(status != varnokel::Status::refused);
    FUZZ_CHECK((status == varnokel::Status::stopped) == raw.stopped());
    FUZZ_CHECK(std::max(src.most, src.since_poll) <= varnokel::kPollEvery + 2 * k + 2);
    return 0;
}

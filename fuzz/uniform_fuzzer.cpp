// The uniform method's size samplers and shuffle on any parameter block,
// upper bound and fixed sizes, and any draw script: the sampler that the
// call picks, or the one the input names.
//
// Input: one flag byte (1: small block, 2: name the sampler (the block
// sampler with a layout from the same byte), 4: an upper
// bound, 8: fixed sizes, 16: the transport step whatever the shape, with a
// move budget of n_items times a byte / 255); the block (four int32); with 4, max_size (int32,
// folded near n / k for a small block); with 8, one byte per cluster that
// splits the items into sizes (or a raw int32 per cluster, which may break
// the rules of core/uniform/shape.h); when asked, a sampler byte and a
// budget byte; the rest scripts the draws.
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

enum Flags : uint8_t {
    kSmall = 1,
    kNameSampler = 2,
    kBound = 4,
    kFixedSizes = 8,
    kTransport = 16
};

// The shapes that the method must accept, written out here: the blocks of
// the generator with n_items >= n_clusters * max(min_size, 1) (min_size 0
// with fixed sizes), max(min_size, 1) <= max_size and n_items <= n_clusters
// * max_size unless max_size >= n_items; fixed sizes >= 1 summing to n_items.
bool valid_shape(const varnokel::UniformShape& s) {
    const varnokel_params& par = s.par;
    const int64_t n = par.n_items, k = par.n_clusters, r = par.n_partitions;
    const int64_t t = s.sizes ? 1 : std::max<int64_t>(par.min_size, 1);
    if (!(n >= 0 && r >= 0 && n * r <= INT32_MAX && k >= 1 && k <= INT32_MAX - 1 && n >= k * t))
        return false;
    if (s.sizes) {
        int64_t sum = 0;
        for (int64_t c = 0; c < k; ++c) {
            if (s.sizes[c] < 1) return false;
            sum += s.sizes[c];
        }
        return sum == n;
    }
    return s.max_size >= n || (s.max_size >= t && n <= k * int64_t{s.max_size});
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
    varnokel::UniformShape shape;
    shape.par = fuzz::read_block(in, flags & kSmall);
    const varnokel_params& par = shape.par;
    if (flags & kBound) {
        shape.max_size = in.i32();
        if ((flags & kSmall) && par.n_clusters > 0)
            shape.max_size = par.n_items / par.n_clusters + static_cast<int32_t>(shape.max_size & 7) - 1;
    }
    std::vector<int32_t> fixed;
    if ((flags & kFixedSizes) && par.n_clusters >= 1 && par.n_clusters <= 64) {
        // Cut points from one byte per cluster; a zero byte makes the raw
        // int32 that follows the size instead.
        fixed.resize(static_cast<size_t>(par.n_clusters));
        int64_t left = par.n_items;
        for (int32_t c = 0; c < par.n_clusters; ++c) {
            const uint8_t b = in.u8();
            const int64_t rest = par.n_clusters - 1 - c;
            int64_t v = c + 1 == par.n_clusters ? left
                                                : 1 + (left - rest > 1 ? b % (left - rest) : 0);
            if (b == 0) v = in.i32();
            fixed[static_cast<size_t>(c)] = static_cast<int32_t>(std::max<int64_t>(
                INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
            left -= v;
        }
        shape.sizes = fixed.data();
    }
    const uint8_t named_byte = (flags & kNameSampler) ? in.u8() : 0;
    constexpr int kSamplers = static_cast<int>(varnokel::SizeSampler::blocks) + 1;
    const uint8_t named = named_byte % kSamplers;
    const uint8_t moves = (flags & kTransport) ? in.u8() : 0;

    const bool valid = valid_shape(shape);
    FUZZ_CHECK(valid == (varnokel::check_uniform_shape(shape) == varnokel::ShapeFault::none));
    if (!valid || par.n_partitions == 0) return 0;
    const int64_t n = par.n_items, k = par.n_clusters;
    const int64_t t = shape.sizes ? 1 : std::max<int32_t>(par.min_size, 1);
    const int64_t top = shape.sizes ? n : std::min<int64_t>(shape.max_size, n);
    if (n * par.n_partitions > fuzz::max_labels(true)) return 0;

    varnokel::UniformChoice ch = varnokel::choose_uniform_sampler(shape);
    FUZZ_CHECK(static_cast<size_t>(ch.cells) * 8 == varnokel::uniform_plan_bytes(shape));
    FUZZ_CHECK(ch.cells <= varnokel::kMaxTableCells);
    FUZZ_CHECK((ch.sampler == varnokel::SizeSampler::given) == (shape.sizes != nullptr));
    if (flags & kNameSampler) {
        // Samplers that need no settled shape: table where it fits, the
        // rejection ones, and iid for few clusters.
        using S = varnokel::SizeSampler;
        const auto want = static_cast<S>(named);
        const bool settled = ch.sampler == S::fixed || ch.sampler == S::two_level ||
                             ch.sampler == S::given;
        bool fits = !settled && (want == S::pdc || want == S::halving ||
                                 (want == S::iid && k <= varnokel::kIidMaxClusters));
        if (!settled && want == S::table)
            fits = varnokel::uniform_detail::whole_table_fits(shape) &&
                   varnokel::uniform_detail::whole_table_build(shape) <= 2e7;
        if (fits) ch = varnokel::uniform_choice_with(shape, want, 1 + named % 3);
        // The block sampler on small blocks: leaves of 1, 2 or 4 clusters,
        // blocks above of up to 8 times that.
        if (!settled && want == S::blocks && varnokel::uniform_detail::plain_surjection(shape)) {
            const int32_t leaf = 1 << (named_byte / kSamplers % 3);
            const varnokel::BlocksLayout b = varnokel::uniform_detail::blocks_layout(
                n, k, leaf << (named_byte / (3 * kSamplers) % 4), leaf);
            if (b.levels > 0) ch = varnokel::blocks_choice(b);
        }
        if (ch.cells > varnokel::kMaxTableCells) return 0;
    }
    if (ch.cells > fuzz::kMaxScratch / 8) return 0;

    fuzz::Source raw(in.rest(), in.rest_size(), UINT64_MAX, 4);
    Counted src{raw};
    auto memory = fuzz::exact<double>(static_cast<size_t>(ch.cells));
    auto labels = fuzz::exact<int32_t>(static_cast<size_t>(n));
    varnokel::UniformPlan plan;
    varnokel::PollBudget budget;
    varnokel::Status status = varnokel::build_uniform_plan(&plan, shape, ch, memory.get(), src, budget);
    // The step chosen takes no more scratch than a partition (or a little).
    FUZZ_CHECK((flags & kNameSampler) ||
               varnokel::uniform_scratch_bytes(plan) == varnokel::uniform_scratch_bytes(shape));
    FUZZ_CHECK(varnokel::uniform_scratch_bytes(plan) <=
               static_cast<size_t>(std::max<int64_t>(4 * n, varnokel::kTransportSmallBytes)));
    if ((flags & kTransport) && k >= 2 && ch.sampler != varnokel::SizeSampler::iid) {
        plan.step = varnokel::PartitionStep::transport;
        plan.move_budget = n * moves / 255;
    }
    if (varnokel::uniform_scratch_bytes(plan) > fuzz::kMaxScratch) return 0;
    auto scratch = fuzz::exact<uint64_t>(varnokel::uniform_scratch_bytes(plan) / 8 + 1);
    for (int64_t p = 0; status == varnokel::Status::done && p < par.n_partitions; ++p) {
        status = varnokel::uniform_partition(labels.get(), plan, src, budget, scratch.get());
        if (status != varnokel::Status::done) break;
        fuzz::Tally tally(par.n_clusters);
        tally.count(labels.get(), n);
        FUZZ_CHECK(tally.labelled() == n);
        for (int64_t c = 0; c < k; ++c) {
            const int64_t got = tally.size(static_cast<int32_t>(c + 1));
            if (shape.sizes) FUZZ_CHECK(got == shape.sizes[c]);
            else FUZZ_CHECK(got >= t && got <= top);
        }
    }
    FUZZ_CHECK(status != varnokel::Status::refused);
    FUZZ_CHECK((status == varnokel::Status::stopped) == raw.stopped());
    FUZZ_CHECK(std::max(src.most, src.since_poll) <= varnokel::kPollEvery + 2 * k + 2);
    return 0;
}

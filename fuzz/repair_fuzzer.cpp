// The size repair on any labels (every int32) and any parameter block.
//
// Input: one flag byte; the block (four int32); a label count c and c labels
// (int32, or folded into -1 .. k + 1 with a few NA and huge values); the
// rest scripts the draws. The label vector has n * r elements, filled by
// cycling the given labels.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/repair/size_repair.h"
#include "fuzz_support.h"
#include "reference.h"

namespace {

enum Flags : uint8_t { kSmallBlock = 1, kSmallLabels = 2, kStop = 4 };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const varnokel_params par = fuzz::read_block(in, flags & kSmallBlock);
    const uint32_t stop_after = (flags & kStop) ? 1 + in.u8() % 4 : fuzz::kPollBudget;
    std::vector<int32_t> given(in.u16() % 1024);
    for (int32_t& v : given) v = in.i32();
    if (flags & kSmallLabels)
        for (int32_t& v : given) v = fuzz::fold_label(v, par.n_clusters);

    const int64_t n = par.n_items, k = par.n_clusters, r = par.n_partitions, s = par.min_size;
    const bool work = r > 0 && k > 0 && s > 0 && n > 0 && n * r <= INT32_MAX;
    if (!work) {
        // Nothing to repair (or no vector that 32-bit positions can address):
        // no scratch, no draw, no label touched.
        FUZZ_CHECK(varnokel::repair_scratch_bytes(par) == 0);
        std::vector<int32_t> labels = given;
        fuzz::Source src(in.rest(), in.rest_size(), 0, 0);
        const bool idle = r <= 0 || k <= 0 || s <= 0;
        const bool refused = !idle && (n < 0 || n * r > INT32_MAX);
        FUZZ_CHECK(varnokel::repair_min_size(labels.data(), par, src, nullptr) ==
                   (refused ? varnokel::Status::refused : varnokel::Status::done));
        FUZZ_CHECK(src.draws() == 0);
        FUZZ_CHECK(labels == given);
        return 0;
    }
    const int64_t total = n * r;
    const size_t bytes = varnokel::repair_scratch_bytes(par);
    // The checks below tally every cluster: O(k) of their own, and a draw
    // for nearly every turn when k exceeds the labels.
    if (total > fuzz::max_labels(flags & kStop) || bytes > fuzz::kMaxScratch ||
        k > fuzz::kMaxScratch / 8)
        return 0;

    auto labels = fuzz::exact<int32_t>(total);
    for (int64_t i = 0; i < total; ++i) labels[i] = given.empty() ? 0 : given[i % given.size()];
    const std::vector<int32_t> before(labels.get(), labels.get() + total);

    // A turn moves at most min(s, n) items into its cluster.
    const uint64_t bound = static_cast<uint64_t>(r) * k * std::min(s, n);
    fuzz::Source src(in.rest(), in.rest_size(), bound, stop_after);
    src.record_moduli();
    auto scratch = fuzz::exact<unsigned char>(bytes);
    if (!fuzz::finished(src, [&] {
            return varnokel::repair_min_size(labels.get(), par, src, scratch.get());
        }))
        return 0;

    // Values outside 1..k never move; labels 1..k stay 1..k; each partition
    // keeps its number of labelled items; where the precondition holds, every
    // cluster reaches s with one draw per missing item.
    fuzz::Tally was(par.n_clusters), now(par.n_clusters);
    bool all_meet = true;
    int64_t missing = 0;
    for (int64_t p = 0; p < r; ++p) {
        const int64_t from = p * n;
        for (int64_t i = from; i < from + n; ++i)
            if (!fuzz::in_range(before[i], par.n_clusters)) FUZZ_CHECK(labels[i] == before[i]);
        was.count(before.data() + from, n);
        now.count(labels.get() + from, n);
        FUZZ_CHECK(now.labelled() == was.labelled());
        if (was.labelled() < k * s) {
            all_meet = false;
            continue;
        }
        FUZZ_CHECK(now.distinct() == k);
        for (int32_t c : now.seen()) FUZZ_CHECK(now.size(c) >= s);
        missing += was.missing(s);
    }
    if (all_meet) FUZZ_CHECK(src.draws() == static_cast<uint64_t>(missing));

    // The plain rules scan all clusters in every turn and recount them after
    // every move.
    const bool compare = r * k * k + (src.draws() + r) * (k + 1) * n <= 4000000;
    if (compare) {
        fuzz::check_same_as_plain(src, before, labels.get(), [&](int32_t* plain, fuzz::Source& ref) {
            reference::repair(plain, par, ref);
        });
    }
    return 0;
}

// The fast generator's job on any block: partitions drawn (method complete)
// or any labels repaired, on 1 to 4 threads.
//
// Input: one flag byte; the block (four int32); the key (two uint32); a
// threads byte; for the repair, a label count c and c labels (int32, or
// folded into -1 .. k + 1 with a few NA and huge values). The label vector
// has n * r elements, filled by cycling the given labels.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/fast/run.h"
#include "fuzz_support.h"

namespace {

enum Flags : uint8_t { kSmallBlock = 1, kSmallLabels = 2, kRepair = 4 };

using Always = varnokel::NeverStop;

std::vector<int32_t> run(const varnokel::FastJob& base, std::vector<int32_t> labels, int threads) {
    varnokel::FastJob job = base;
    job.labels = labels.data();
    const size_t bytes = varnokel::FastScratchLayout(job).bytes() * static_cast<size_t>(threads);
    auto scratch = fuzz::exact<unsigned char>(bytes);
    Always poll;
    FUZZ_CHECK(varnokel::run_fast_job(job, threads, scratch.get(), poll) == varnokel::Status::done);
    return labels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const bool repair = flags & kRepair;
    const varnokel_params par = fuzz::read_block(in, flags & kSmallBlock);
    const uint64_t key = in.u32() | (uint64_t{in.u32()} << 32);
    const int threads = 1 + in.u8() % 4;
    std::vector<int32_t> given(repair ? in.u16() % 1024 : 0);
    for (int32_t& v : given) v = in.i32();
    if (flags & kSmallLabels)
        for (int32_t& v : given) v = fuzz::fold_label(v, par.n_clusters);

    // The caller's checks: blocks that param_rules.h refuses never get here.
    const varnokel::ParamFault fault =
        repair ? varnokel::check_repair_params(par) : varnokel::check_generate_params(par);
    if (fault != varnokel::ParamFault::none) return 0;
    const int64_t n = par.n_items, k = par.n_clusters, r = par.n_partitions, s = par.min_size;
    const int64_t total = n * r;
    // The checks below tally every cluster of every partition, with O(k)
    // memory.
    if (total > fuzz::max_labels(false) || k > (int64_t{1} << 20) ||
        k * r > (int64_t{1} << 20) ||
        varnokel::FastScratchLayout({nullptr, par, {key, 0}, !repair}).bytes() >
            static_cast<size_t>(fuzz::kMaxScratch))
        return 0;
    // Runs go to the end (no source says stop), so the repair's work must
    // stay small, under the sanitizers too: a turn moves at most min(s, n)
    // items into its cluster (outside the precondition nearly every turn
    // may), and a move of the indexed repair may walk the partition or a
    // block of the member lookup, which is at least k long. The bound keeps
    // the slowest such input near 1 s under the sanitizers (bench/notes.md).
    // In doubles: the product of four int32-sized factors overflows int64.
    const double moved = static_cast<double>(std::max<int64_t>(std::min(s, n), 0));
    if (repair && static_cast<double>(r) * static_cast<double>(k) * moved *
                          static_cast<double>(n + k) > 0x1p22)
        return 0;

    std::vector<int32_t> before(static_cast<size_t>(total), -7);
    if (repair)
        for (int64_t i = 0; i < total; ++i) before[i] = given.empty() ? 0 : given[i % given.size()];
    const varnokel::FastJob job{nullptr, par, {key, 0}, !repair};
    const std::vector<int32_t> labels = run(job, before, threads);
    // Every thread count gives the same labels.
    if (threads > 1) FUZZ_CHECK(run(job, before, 1) == labels);

    // Generated: labels 1..k, every label when n >= k, every cluster at
    // least s. Repaired: values outside 1..k stay, each partition keeps its
    // number of labelled items, and where it has k * s of them every
    // cluster reaches s.
    fuzz::Tally was(par.n_clusters), now(par.n_clusters);
    for (int64_t p = 0; p < r; ++p) {
        const int64_t from = p * n;
        now.count(labels.data() + from, n);
        if (!repair) {
            FUZZ_CHECK(now.labelled() == n);
            if (s < 1 && n < k) continue;
            for (int32_t c = 1; c <= par.n_clusters; ++c)
                FUZZ_CHECK(now.size(c) >= std::max<int64_t>(s, n >= k ? 1 : 0));
            continue;
        }
        if (s < 1) {
            for (int64_t i = from; i < from + n; ++i) FUZZ_CHECK(labels[i] == before[i]);
            continue;
        }
        for (int64_t i = from; i < from + n; ++i)
            if (!fuzz::in_range(before[i], par.n_clusters)) FUZZ_CHECK(labels[i] == before[i]);
        was.count(before.data() + from, n);
        FUZZ_CHECK(now.labelled() == was.labelled());
        if (was.labelled() >= k * s)
            for (int32_t c = 1; c <= par.n_clusters; ++c) FUZZ_CHECK(now.size(c) >= s);
    }
    return 0;
}

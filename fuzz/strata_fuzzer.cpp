// The stratified sampler (core/strata/) on any small shape: strata sizes,
// clusters, bounds on the totals or exact counts per stratum, the table's
// limits, and any draw script. A shape it serves must give labels 1..k with
// every stratum's counts m / k or m / k + 1 (or the given counts) and every
// total within the bounds; a shape it refuses must be one of the faults.
//
// Input: k (byte, 1..20), strata (byte, 0..12), a byte per stratum (its
// size, 0..40), flags (1: exact counts, a byte per stratum and cluster
// splitting its items; 2: bounds from two bytes; 4: table limits from a
// byte), partitions (byte, 0..3), the bytes the flags ask for; the rest
// scripts the draws. The source says stop after a few polls, so a script
// that keeps every proposal rejected ends the run.
#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/strata/run.h"
#include "fuzz_support.h"

namespace {

struct WithUnit {
    fuzz::Source& src;
    int32_t below(int32_t m) { return src.below(m); }
    double unit() { return (src.below(INT32_MAX) + 0.5) * 0x1p-31; }
    bool keep_going() { return src.keep_going(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int32_t k = 1 + in.u8() % 20;
    const int32_t n_strata = in.u8() % 13;
    std::vector<int32_t> sizes(static_cast<size_t>(n_strata));
    int64_t n = 0;
    for (int32_t& m : sizes) n += (m = in.u8() % 41);
    const uint8_t flags = in.u8();
    const int32_t partitions = in.u8() % 4;
    varnokel::StrataShape s;
    s.n = n;
    s.k = k;
    s.n_partitions = partitions;
    s.n_strata = n_strata;
    s.stratum_size = sizes.data();
    std::vector<int32_t> counts;
    if (flags & 1) {
        for (int32_t m : sizes) {
            int32_t left = m;
            for (int32_t j = 0; j < k; ++j) {
                const int32_t c = j + 1 == k ? left : (left ? in.u8() % (left + 1) : 0);
                counts.push_back(c);
                left -= c;
            }
        }
        s.counts = counts.data();
    }
    if (flags & 2) {
        s.lo = in.u8() % 64;
        s.hi = s.lo + in.u8() % 64;
    }
    varnokel::ExtrasLimits limits;
    if (flags & 4) limits.work = int64_t{in.u8()} << (in.u8() % 12);
    if (varnokel::check_strata_shape(s) != varnokel::StrataFault::none) return 0;

    fuzz::Source src(in.rest(), in.rest_size(), uint64_t{1} << 26, 8);
    WithUnit draws{src};
    std::vector<int32_t> labels(static_cast<size_t>(n * partitions), -1);
    std::vector<int32_t> scratch(static_cast<size_t>(varnokel::strata_scratch_cells(s)) + 2);
    varnokel::ExtrasFault fault = varnokel::ExtrasFault::none;
    varnokel::ExtrasTable table;
    varnokel::Status status = varnokel::Status::done;
    if (!s.counts) status = varnokel::build_extras_table(s, table, fault, draws, limits);
    if (status != varnokel::Status::done || fault != varnokel::ExtrasFault::none) return 0;
    const varnokel::StrataPlan plan{&s, s.counts ? nullptr : &table};
    status = varnokel::strata_partitions(labels.data(), plan, draws, scratch.data());
    FUZZ_CHECK(status == varnokel::Status::done || (status == varnokel::Status::stopped && src.stopped()));
    if (status != varnokel::Status::done) return 0;
    for (int32_t p = 0; p < partitions; ++p) {
        const int32_t* part = labels.data() + int64_t{p} * n;
        std::vector<int64_t> totals(static_cast<size_t>(k), 0);
        int64_t at = 0;
        for (int32_t i = 0; i < n_strata; ++i) {
            std::vector<int32_t> c(static_cast<size_t>(k), 0);
            for (int32_t x = 0; x < sizes[i]; ++x) {
                const int32_t v = part[at + x];
                FUZZ_CHECK(v >= 1 && v <= k);
                ++c[v - 1];
            }
            at += sizes[i];
            for (int32_t j = 0; j < k; ++j) {
                totals[j] += c[j];
                if (s.counts) FUZZ_CHECK(c[j] == s.counts[int64_t{i} * k + j]);
                else FUZZ_CHECK(c[j] == sizes[i] / k || c[j] == sizes[i] / k + 1);
            }
        }
        if (!s.counts)
            for (int64_t t : totals) FUZZ_CHECK(t >= s.lo && t <= s.hi);
    }
    return 0;
}

// The generator and the repair after it, as random_cluster_C runs them, on
// any parameter block and any draw script.
//
// Input: one flag byte; the block (four int32, or four doubles that go
// through truncate_param); when asked, a poll count after which the source
// says stop; the rest scripts the draws.
#include <cmath>
#include <cstdint>
#include <vector>
#include "core/complete/generator.h"
#include "core/base/param_rules.h"
#include "core/repair/size_repair.h"
#include "fuzz_support.h"
#include "reference.h"

namespace {

enum Flags : uint8_t { kFromDoubles = 1, kSmall = 2, kStop = 4 };

int32_t expected_truncation(double v) {
    if (std::isnan(v) || v <= -2147483649.0 || v >= 2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}

varnokel_params read_params(fuzz::Input& in, uint8_t flags) {
    if (!(flags & kFromDoubles)) return fuzz::read_block(in, flags & kSmall);
    int32_t f[4];
    for (int32_t& x : f) {
        const double v = in.f64();
        x = varnokel::truncate_param(v);
        FUZZ_CHECK(x == expected_truncation(v));
    }
    return varnokel_params{f[0], f[1], f[2], f[3]};
}

// The blocks that the generator must accept, written out here rather than
// taken from the code under test: counts >= 0, at most 2^31 - 1 labels, at
// least one cluster and fewer than 2^31 - 1, one item short of one per
// cluster at most, and k * min_size items when min_size >= 1.
bool valid_block(const varnokel_params& par) {
    const int64_t n = par.n_items, k = par.n_clusters, r = par.n_partitions, s = par.min_size;
    return n >= 0 && r >= 0 && n * r <= INT32_MAX && k >= 1 && k <= INT32_MAX - 1 &&
           (k == 1 || n >= k - 1) && (s < 1 || n >= k * s);
}

// Only labels 1..k, all of them when n >= k, n distinct ones when n = k - 1.
void check_generated(const int32_t* labels, const varnokel_params& par) {
    const int64_t n = par.n_items, k = par.n_clusters;
    fuzz::Tally tally(par.n_clusters);
    for (int64_t p = 0; p < par.n_partitions; ++p) {
        tally.count(labels + p * n, n);
        FUZZ_CHECK(tally.labelled() == n);
        if (n >= k) FUZZ_CHECK(tally.distinct() == k);
        if (k >= 2 && n == k - 1) FUZZ_CHECK(tally.distinct() == n);
    }
}

// Labels still 1..k, every cluster at least min_size, and one draw per
// missing item: the generator's partitions meet the repair's precondition.
void check_repaired(const int32_t* before, const int32_t* after, const varnokel_params& par,
                    uint64_t draws) {
    const int64_t n = par.n_items, k = par.n_clusters, s = par.min_size;
    fuzz::Tally was(par.n_clusters), now(par.n_clusters);
    int64_t missing = 0;
    for (int64_t p = 0; p < par.n_partitions; ++p) {
        was.count(before + p * n, n);
        now.count(after + p * n, n);
        FUZZ_CHECK(now.labelled() == n);
        if (s >= 1) {
            FUZZ_CHECK(now.distinct() == k);
            for (int32_t c : now.seen()) FUZZ_CHECK(now.size(c) >= s);
        }
        missing += was.missing(s);
    }
    FUZZ_CHECK(draws == static_cast<uint64_t>(missing));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const varnokel_params par = read_params(in, flags);
    const uint32_t stop_after = (flags & kStop) ? 1 + in.u8() % 4 : fuzz::kPollBudget;
    const int64_t n = par.n_items, k = par.n_clusters, r = par.n_partitions;

    if (!valid_block(par)) {
        FUZZ_CHECK(varnokel::check_generate_params(par) != varnokel::ParamFault::none);
        fuzz::Source src(in.rest(), in.rest_size(), 0, 0);
        FUZZ_CHECK(varnokel::generate_partitions(static_cast<int32_t*>(nullptr), par, src,
                                                 nullptr) == varnokel::Status::refused);
        FUZZ_CHECK(src.draws() == 0);
        return 0;
    }
    FUZZ_CHECK(varnokel::check_generate_params(par) == varnokel::ParamFault::none);
    const int64_t total = n * r;
    const size_t gen_bytes = varnokel::generate_scratch_bytes(par);
    const size_t rep_bytes = varnokel::repair_scratch_bytes(par);
    if (total > fuzz::max_labels(flags & kStop) || gen_bytes > fuzz::kMaxScratch ||
        rep_bytes > fuzz::kMaxScratch)
        return 0;

    // A partition costs n - 1 or n draws (n when k is 1).
    fuzz::Source src(in.rest(), in.rest_size(), static_cast<uint64_t>(total), stop_after);
    // The plain rules are slow (full tuple enumeration, recounts): compare on
    // small blocks only.
    const bool compare = n <= 64 && r <= 4 && k <= 16;
    if (compare) src.record_moduli();
    auto labels = fuzz::exact<int32_t>(total);
    for (int64_t i = 0; i < total; ++i) labels[i] = INT32_MIN + 7;  // never a label
    auto gen_scratch = fuzz::exact<unsigned char>(gen_bytes);
    if (!fuzz::finished(src, [&] {
            return varnokel::generate_partitions(labels.get(), par, src, gen_scratch.get());
        }))
        return 0;
    if (total == 0) {
        FUZZ_CHECK(src.draws() == 0);
        return 0;
    }
    FUZZ_CHECK(src.draws() + r >= static_cast<uint64_t>(total));
    check_generated(labels.get(), par);

    std::vector<int32_t> before(labels.get(), labels.get() + total);
    const uint64_t gen_draws = src.draws();
    src.set_max_draws(gen_draws + static_cast<uint64_t>(total));  // one move per item at most
    auto rep_scratch = fuzz::exact<unsigned char>(rep_bytes);
    if (!fuzz::finished(src, [&] {
            return varnokel::repair_min_size(labels.get(), par, src, rep_scratch.get());
        }))
        return 0;
    check_repaired(before.data(), labels.get(), par, src.draws() - gen_draws);

    if (compare) {
        fuzz::check_same_as_plain(src, std::vector<int32_t>(static_cast<size_t>(total)),
                                  labels.get(), [&](int32_t* plain, fuzz::Source& ref) {
                                      reference::generate(plain, par, ref);
                                      reference::repair(plain, par, ref);
                                  });
    }
    return 0;
}

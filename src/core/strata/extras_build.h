// Building an ExtrasTable (extras_table.h) for a shape without counts: the
// rows, the bounds on the column sums, the table's levels and the pilot
// that estimates how often the proposal is kept.
#ifndef VARNOKEL_CORE_STRATA_EXTRAS_BUILD_H
#define VARNOKEL_CORE_STRATA_EXTRAS_BUILD_H

#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/base/status.h"
#include "core/strata/extras_draw.h"
#include "core/strata/extras_table.h"
#include "core/strata/shape.h"

namespace varnokel {

namespace strata_detail {

// SplitMix64 from a fixed seed: the pilot's draws, the same for every call
// of a shape, so whether a shape is served depends on the shape alone.
struct PilotSource {
    uint64_t state = 0x5EEDF00Dull;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int32_t below(int32_t m) { return static_cast<int32_t>((next() >> 32) * uint64_t(m) >> 32); }
    double unit() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; }
    bool keep_going() { return true; }
};

// The mean probability that a proposal is kept, over kPilotTries proposals
// drawn as the partitions draw them.
inline double pilot_acceptance(const ExtrasTable& t) {
    PilotSource src;
    std::vector<int32_t> perm(t.k), sums(t.k);
    std::vector<uint16_t> chosen(static_cast<size_t>(t.n_proposal) + 1);
    for (int32_t j = 0; j < t.k; ++j) perm[j] = j;
    double kept = 0;
    for (int tries = 0; tries < kPilotTries; ++tries) {
        if (!t.masks.empty()) {
            propose_masks_once(t, sums.data(), chosen.data(), src);
        } else {
            std::fill(sums.begin(), sums.end(), 0);
            for (int32_t i = 0; i < t.n_proposal; ++i) {
                choose_clusters(perm.data(), t.k, t.row_r[i], src);
                for (int32_t c = 0; c < t.row_r[i]; ++c) ++sums[perm[c]];
            }
        }
        if (!t.tabled) {
            bool in = true;
            for (int32_t j = 0; j < t.k; ++j) in = in && sums[j] >= t.col_lo && sums[j] <= t.col_hi;
            kept += in;
            continue;
        }
        const int64_t lowest = t.col_lo - (t.rows() - t.n_proposal);
        Key key{};
        bool out = false;
        for (int32_t j = 0; j < t.k; ++j) {
            out = out || sums[j] > t.col_hi || sums[j] < lowest;
            key.v[j] = static_cast<uint8_t>(std::min<int32_t>(sums[j], 255));
        }
        if (out) continue;
        sort_key(key, t.k);
        kept += t.levels[0].value(key);
    }
    return kept / kPilotTries;
}

}  // namespace strata_detail

// The table of shape s (no counts): infeasible when no B meets the bounds,
// too_costly when the proposal would be kept too rarely (more than
// kMaxTries tries a partition expected); stopped when poll asked to stop.
template <class Poll>
Status build_extras_table(const StrataShape& s, ExtrasTable& t, ExtrasFault& fault, Poll& poll,
                          ExtrasLimits limits = ExtrasLimits()) {
    fault = ExtrasFault::none;
    t = ExtrasTable();
    const int32_t k = s.k;
    t.k = k;
    int64_t floors = 0, extras = 0;
    for (int32_t i = 0; i < s.n_strata; ++i) {
        const int32_t m = s.stratum_size[i];
        floors += m / k;
        if (m % k) {
            t.row_stratum.push_back(i);
            t.row_r.push_back(m % k);
            extras += m % k;
        }
    }
    // The rows of smallest variance r (k - r) first: the table takes the last.
    std::vector<int32_t> idx(t.row_r.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int32_t>(i);
    std::sort(idx.begin(), idx.end(), [&](int32_t a, int32_t b) {
        const int64_t va = int64_t{t.row_r[a]} * (k - t.row_r[a]);
        const int64_t vb = int64_t{t.row_r[b]} * (k - t.row_r[b]);
        return va != vb ? va < vb : a < b;
    });
    std::vector<int32_t> rs(idx.size()), rr(idx.size());
    for (size_t i = 0; i < idx.size(); ++i) {
        rs[i] = t.row_stratum[idx[i]];
        rr[i] = t.row_r[idx[i]];
    }
    t.row_stratum.swap(rs);
    t.row_r.swap(rr);
    const int32_t rows = t.rows();
    t.col_lo = std::max<int64_t>(0, s.lo - floors);
    t.col_hi = std::min<int64_t>(rows, s.hi - floors);
    t.n_proposal = rows;
    if (t.col_lo > t.col_hi || k * t.col_lo > extras || k * t.col_hi < extras) {
        fault = ExtrasFault::infeasible;
        t.feasible = false;
        return Status::done;
    }
    // Bounds that every B meets: nothing to test.
    if (t.col_lo == 0 && t.col_hi >= rows) return Status::done;
    if (k <= kTableClusters && t.col_hi <= 255) {
        std::vector<strata_detail::Level> back(1);
        if (strata_detail::final_states(k, static_cast<int>(t.col_lo), static_cast<int>(t.col_hi),
                                        extras, limits.final_states, back[0])) {
            int64_t work = 0;
            int32_t first = rows;  // the first table row so far
            while (first > 0) {
                if (!poll.keep_going()) return Status::stopped;
                strata_detail::Level before;
                if (!strata_detail::level_before(back.back(), k, t.row_r[first - 1], first - 1,
                                                 before, work, limits.work))
                    break;
                back.push_back(std::move(before));
                --first;
                if (back.back().keys.empty()) break;
            }
            t.tabled = true;
            t.n_proposal = first;
            t.levels.assign(std::make_move_iterator(back.rbegin()),
                            std::make_move_iterator(back.rend()));
            if (t.levels[0].keys.empty() || (first == 0 && t.levels[0].g[0] <= 0)) {
                fault = ExtrasFault::infeasible;
                t.feasible = false;
                return Status::done;
            }
            if (first == 0) return Status::done;
        }
    }
    if (k <= kMaskClusters && t.n_proposal <= 255) {
        t.subsets_of.assign(k + 2, 0);
        for (uint32_t m = 0; m < (1u << k); ++m) ++t.subsets_of[__builtin_popcount(m) + 1];
        for (int32_t r = 1; r <= k + 1; ++r) t.subsets_of[r] += t.subsets_of[r - 1];
        t.masks.resize(size_t{1} << k);
        std::vector<int32_t> at(t.subsets_of.begin(), t.subsets_of.end() - 1);
        for (uint32_t m = 0; m < (1u << k); ++m)
            t.masks[at[__builtin_popcount(m)]++] = static_cast<uint16_t>(m);
        t.spread.resize(256);
        for (uint32_t b = 0; b < 256; ++b) {
            uint64_t x = 0;
            for (int j = 0; j < 8; ++j)
                if (b >> j & 1) x |= uint64_t{1} << (8 * j);
            t.spread[b] = x;
        }
    }
    if (!poll.keep_going()) return Status::stopped;
    t.accept = strata_detail::pilot_acceptance(t);
    if (t.accept * kMaxTries < 1) fault = ExtrasFault::too_costly;
    return Status::done;
}

}  // namespace varnokel

#endif

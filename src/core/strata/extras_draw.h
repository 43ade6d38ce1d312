// One draw of B from an ExtrasTable (extras_table.h): the proposal rows
// redrawn until kept, then the table rows; each chosen cluster adds one to
// counts[stratum * k + cluster].
#ifndef VARNOKEL_CORE_STRATA_EXTRAS_DRAW_H
#define VARNOKEL_CORE_STRATA_EXTRAS_DRAW_H

#include <cstdint>
#include <utility>
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/strata/extras_table.h"

namespace varnokel {

// Cells of scratch a draw needs: a permutation and the column sums of the
// k clusters, a group's members, and the clusters of the proposal rows.
inline int64_t extras_scratch_cells(int64_t k, int64_t extras) { return 3 * k + extras; }

namespace strata_detail {

// Whether the proposal's column sums are kept: with probability G(p) / max G
// (G of the table's first level, scaled to a largest value of 1), or, with
// no table, when every sum lies within the bounds.
template <class Source>
bool keep_proposal(const ExtrasTable& t, const int32_t* sums, Source& src) {
    if (!t.tabled) {
        for (int32_t j = 0; j < t.k; ++j)
            if (sums[j] < t.col_lo || sums[j] > t.col_hi) return false;
        return true;
    }
    // The table rows add at most one to each sum: a sum above the bound, or
    // too far below it, has no completion (G = 0) and needs no look-up.
    const int64_t lowest = t.col_lo - (t.rows() - t.n_proposal);
    Key key{};
    for (int32_t j = 0; j < t.k; ++j) {
        if (sums[j] > t.col_hi || sums[j] < lowest) return false;
        key.v[j] = static_cast<uint8_t>(sums[j]);
    }
    sort_key(key, t.k);
    const double g = t.levels[0].value(key);
    if (g <= 0) return false;
    return g >= 1 || src.unit() < g;
}

// Largest product of the bounds of the steps that share one draw.
constexpr int64_t kChooseBelow = int64_t{1} << 26;

// r distinct clusters of perm[0 .. k - 1], uniformly: a partial
// Fisher-Yates shuffle, the chosen ones in perm[0 .. r - 1]. Consecutive
// steps whose bounds multiply to at most kChooseBelow share one draw x,
// uniform on the product, whose mixed-radix digits are the steps' draws,
// independent and uniform.
template <class Source>
void choose_clusters(int32_t* perm, int32_t k, int32_t r, Source& src) {
    for (int32_t i = 0; i < r;) {
        int64_t product = k - i;
        int32_t end = i + 1;
        while (end < r && product * (k - end) <= kChooseBelow) product *= k - end++;
        int32_t x = src.below(static_cast<int32_t>(product));
        for (; i < end; ++i) {
            const int32_t b = k - i;
            std::swap(perm[i], perm[i + x % b]);
            x /= b;
        }
    }
}

// One table row of r at level t: the clusters chosen with probability
// proportional to the completions each choice leaves; sums updated, the
// chosen clusters added to the stratum's counts.
template <class Source>
void draw_table_row(const ExtrasTable& t, int32_t level, int32_t r, int32_t* sums,
                    int32_t* members, int32_t* counts_row, Source& src) {
    const int k = t.k;
    Key q{};
    for (int j = 0; j < k; ++j) q.v[j] = static_cast<uint8_t>(sums[j]);
    sort_key(q, k);
    int start[kTableClusters + 1];
    const int ng = key_groups(q, k, start);
    const Level& next = t.levels[level + 1];
    auto weight = [&](const int* take, double w) {
        Key n = q;
        for (int l = 0; l < ng; ++l)
            for (int i = 0; i < take[l]; ++i) ++n.v[start[l + 1] - 1 - i];
        return w * next.value(n);
    };
    double total = 0;
    each_take(start, ng, r, [](int) { return true; },
              [&](const int* take, double w) { total += weight(take, w); });
    double u = src.unit() * total;
    int chosen[kTableClusters + 1] = {};
    bool found = false;
    each_take(start, ng, r, [](int) { return true; }, [&](const int* take, double w) {
        if (found) return;
        const double x = weight(take, w);
        if (x <= 0) return;
        for (int l = 0; l <= ng; ++l) chosen[l] = take[l];
        u -= x;
        if (u < 0) found = true;
    });
    // (Rounding may leave u just above 0 after the last choice of positive
    // weight: that choice stands.)
    // Members of every group first, then the increments, so that a cluster
    // moved up into the next group's value is not taken twice.
    int at = 0, begin[kTableClusters + 1];
    for (int l = 0; l < ng; ++l) {
        begin[l] = at;
        const int v = q.v[start[l]];
        for (int j = 0; j < k; ++j)
            if (sums[j] == v) members[at++] = j;
    }
    begin[ng] = at;
    for (int l = 0; l < ng; ++l) {
        int32_t* group = members + begin[l];
        choose_clusters(group, begin[l + 1] - begin[l], chosen[l], src);
        for (int i = 0; i < chosen[l]; ++i) {
            ++sums[group[i]];
            ++counts_row[group[i]];
        }
    }
}

}  // namespace strata_detail

namespace strata_detail {

// One proposal of the rows by masks (ExtrasTable::masks): one draw serves
// the rows whose numbers of sets multiply to at most kChooseBelow, its
// mixed-radix digits the rows' sets (independent and uniform); the column
// sums added byte-wise into sums, the rows' masks in chosen.
template <class Source>
void propose_masks_once(const ExtrasTable& t, int32_t* sums, uint16_t* chosen, Source& src) {
    const int32_t* of = t.subsets_of.data();
    uint64_t lo = 0, hi = 0;
    for (int32_t i = 0; i < t.n_proposal;) {
        int64_t product = of[t.row_r[i] + 1] - of[t.row_r[i]];
        int32_t end = i + 1;
        while (end < t.n_proposal) {
            const int64_t c = of[t.row_r[end] + 1] - of[t.row_r[end]];
            if (product * c > kChooseBelow) break;
            product *= c;
            ++end;
        }
        int32_t x = src.below(static_cast<int32_t>(product));
        for (; i < end; ++i) {
            const int32_t c = of[t.row_r[i] + 1] - of[t.row_r[i]];
            const uint16_t mask = t.masks[of[t.row_r[i]] + x % c];
            x /= c;
            chosen[i] = mask;
            lo += t.spread[mask & 255];
            hi += t.spread[mask >> 8];
        }
    }
    for (int32_t j = 0; j < t.k; ++j)
        sums[j] = static_cast<int32_t>(((j < 8 ? lo >> (8 * j) : hi >> (8 * (j - 8)))) & 255);
}

// Proposals by masks until one is kept. False when the source asked to stop.
template <class Source>
bool propose_by_masks(const ExtrasTable& t, int32_t* sums, uint16_t* chosen, Source& src,
                      PollBudget& budget) {
    for (;;) {
        propose_masks_once(t, sums, chosen, src);
        if (!budget.spend(src, t.k + t.n_proposal)) return false;
        if (keep_proposal(t, sums, src)) return true;
    }
}

}  // namespace strata_detail

// Adds B to counts (n_strata * k, stratum-major, holding the floor parts):
// scratch has extras_scratch_cells(k, extras) cells, extras the sum of the
// table's rows. False when the source asked to stop.
template <class Source>
bool draw_extras(const ExtrasTable& t, int32_t* counts, int32_t* scratch, Source& src,
                 PollBudget& budget) {
    const int32_t k = t.k;
    int32_t* perm = scratch;
    int32_t* sums = scratch + k;
    int32_t* members = scratch + 2 * k;
    int32_t* picks = scratch + 3 * k;
    if (!t.masks.empty()) {
        uint16_t* chosen = reinterpret_cast<uint16_t*>(picks);
        if (!strata_detail::propose_by_masks(t, sums, chosen, src, budget)) return false;
        for (int32_t i = 0; i < t.n_proposal; ++i) {
            int32_t* row = counts + int64_t{t.row_stratum[i]} * k;
            for (uint32_t m = chosen[i]; m; m &= m - 1) ++row[__builtin_ctz(m)];
        }
    } else {
        for (int32_t j = 0; j < k; ++j) perm[j] = j;
        for (;;) {
            for (int32_t j = 0; j < k; ++j) sums[j] = 0;
            int64_t n_picks = 0;
            for (int32_t i = 0; i < t.n_proposal; ++i) {
                const int32_t r = t.row_r[i];
                strata_detail::choose_clusters(perm, k, r, src);
                for (int32_t c = 0; c < r; ++c) {
                    ++sums[perm[c]];
                    picks[n_picks++] = perm[c];
                }
            }
            if (!budget.spend(src, k + n_picks)) return false;
            if (strata_detail::keep_proposal(t, sums, src)) {
                int64_t at = 0;
                for (int32_t i = 0; i < t.n_proposal; ++i) {
                    int32_t* row = counts + int64_t{t.row_stratum[i]} * k;
                    for (int32_t c = 0; c < t.row_r[i]; ++c) ++row[picks[at++]];
                }
                break;
            }
        }
    }
    for (int32_t i = t.n_proposal; i < t.rows(); ++i)
        strata_detail::draw_table_row(t, i - t.n_proposal, t.row_r[i], sums, members,
                                      counts + int64_t{t.row_stratum[i]} * k, src);
    return budget.spend(src, int64_t{k} * (t.rows() - t.n_proposal));
}

}  // namespace varnokel

#endif

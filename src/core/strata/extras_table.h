// Which clusters get the one extra item of each stratum: the 0/1 matrix B
// (a row per stratum with r = m mod k > 0, a column per cluster) whose row
// sums are the r and whose column sums c_j keep every cluster's total
// floor part + c_j within the call's bounds.
//
// Every labelling of a given B has the same number of arrangements (the
// product of the strata's multinomials), so uniform labellings are a
// uniform admissible B followed by uniform arrangements within the strata.
// B is drawn in two parts. The first rows (the proposal rows) each take a
// uniformly random set of r clusters; the partial column sums p that they
// leave are kept with probability G(p) / max G, where G(p) counts the ways
// the remaining rows (the table rows) complete p to admissible column sums,
// else drawn again; then the table rows are drawn one at a time, each with
// probability proportional to the completions it leaves. Every admissible
// B thus has the probability (proposal probability) * G(p) / max G *
// 1 / G(p), the same for all: the draw is exact. With no proposal rows it
// never redraws; with no table rows, G is the test of the bounds.
//
// The clusters are exchangeable, so G depends on p through its multiset
// alone: a state is the sorted column sums (at most kTableClusters
// clusters, sums below 256). The table is built backwards from the final
// states, a row at a time, the rows of largest variance first, as long as
// its work stays within a budget; the rows left over are proposal rows.
// It is built once per call, read-only while partitions are drawn.
#ifndef VARNOKEL_CORE_STRATA_EXTRAS_TABLE_H
#define VARNOKEL_CORE_STRATA_EXTRAS_TABLE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/strata/shape.h"

namespace varnokel {

constexpr int kTableClusters = 32;
// Clusters up to which the proposal draws sets as masks (2^k of them).
constexpr int kMaskClusters = 16;
// Work of the table's build (state visits, 30 to 60 ns each): about 4 ms
// for 50 strata into 10 clusters (bench/notes.md); the table changes the
// speed of the draws, never their law.
constexpr int64_t kTableWork = int64_t{1} << 16;
// States of the final level (column sums within the bounds).
constexpr int64_t kFinalStates = int64_t{1} << 16;
// Expected tries of the proposal rows per partition beyond which a shape
// is refused rather than drawn slowly (estimated by a fixed pilot).
constexpr double kMaxTries = 4096;
constexpr int kPilotTries = 1024;

namespace strata_detail {

struct Key {
    uint8_t v[kTableClusters];
    bool operator==(const Key& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};

inline uint64_t hash_key(const Key& key) {
    uint64_t w[kTableClusters / 8];
    std::memcpy(w, key.v, sizeof w);
    uint64_t h = 0x632BE59BD9B4E019ull;
    for (uint64_t x : w) h = (h ^ x) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// The states of one level and their completion counts, scaled so that the
// largest is 1, in an open-addressing index.
struct Level {
    std::vector<Key> keys;
    std::vector<double> g;
    std::vector<int32_t> slots;  // -1 empty, else an index into keys
    uint64_t mask = 0;

    void reserve_index(size_t states) {
        size_t cap = 16;
        while (cap < 2 * states) cap *= 2;
        slots.assign(cap, -1);
        mask = cap - 1;
    }
    int32_t find(const Key& key) const {
        if (slots.empty()) return -1;
        for (uint64_t i = hash_key(key) & mask;; i = (i + 1) & mask) {
            const int32_t at = slots[i];
            if (at < 0 || keys[at] == key) return at;
        }
    }
    // Adds key (if new) and returns its index; the index must have room.
    int32_t insert(const Key& key) {
        for (uint64_t i = hash_key(key) & mask;; i = (i + 1) & mask) {
            const int32_t at = slots[i];
            if (at >= 0 && keys[at] == key) return at;
            if (at < 0) {
                slots[i] = static_cast<int32_t>(keys.size());
                keys.push_back(key);
                g.push_back(0);
                return slots[i];
            }
        }
    }
    double value(const Key& key) const {
        const int32_t at = find(key);
        return at < 0 ? 0.0 : g[at];
    }
};

inline void sort_key(Key& key, int k) {
    for (int i = 1; i < k; ++i) {
        const uint8_t x = key.v[i];
        int j = i;
        while (j > 0 && key.v[j - 1] > x) {
            key.v[j] = key.v[j - 1];
            --j;
        }
        key.v[j] = x;
    }
}

// The groups of equal values of a sorted key: start positions, k + 1 ends.
inline int key_groups(const Key& key, int k, int* start) {
    int n = 0;
    for (int i = 0; i < k; ++i)
        if (i == 0 || key.v[i] != key.v[i - 1]) start[n++] = i;
    start[n] = k;
    return n;
}

inline double binom(int n, int r) {
    double b = 1;
    for (int i = 1; i <= r; ++i) b = b * (n - r + i) / i;
    return b;
}

// Calls visit(take, weight) for every way of taking r clusters of a key with
// groups (ng groups, starts start), take[l] from group l, weight the
// product of the binomials; only from groups whose value allows it (ok).
template <class Ok, class Visit>
void each_take(const int* start, int ng, int r, Ok&& ok, Visit&& visit) {
    int take[kTableClusters + 1] = {};
    int room[kTableClusters + 2];
    room[ng] = 0;
    for (int l = ng - 1; l >= 0; --l) room[l] = room[l + 1] + (ok(l) ? start[l + 1] - start[l] : 0);
    if (room[0] < r) return;
    // Depth-first over the groups; left: clusters still to take.
    auto rec = [&](auto& self, int l, int left, double w) -> void {
        if (l == ng) {
            if (left == 0) visit(take, w);
            return;
        }
        const int size = start[l + 1] - start[l];
        const int most = ok(l) ? std::min(size, left) : 0;
        const int least = std::max(0, left - room[l + 1]);
        for (int i = least; i <= most; ++i) {
            take[l] = i;
            self(self, l + 1, left - i, w * binom(size, i));
        }
        take[l] = 0;
    };
    rec(rec, 0, r, 1.0);
}

}  // namespace strata_detail

// The rows of B and how they are drawn, for a shape without counts.
struct ExtrasTable {
    int32_t k = 1;
    std::vector<int32_t> row_stratum, row_r;  // rows with r > 0, in draw order
    int32_t n_proposal = 0;   // the first rows, drawn and then tested
    int64_t col_lo = 0, col_hi = 0;  // bounds on every column sum of B
    bool tabled = false;      // levels[t - n_proposal], t = n_proposal .. rows
    std::vector<strata_detail::Level> levels;
    double accept = 1;        // pilot estimate of the proposal's acceptance
    bool feasible = true;     // false: no B meets the bounds (known only when tabled fully)
    // The proposal by masks, for at most kMaskClusters clusters and 255
    // proposal rows (column sums in bytes): every set of clusters as a mask,
    // those of r clusters at masks[subsets_of[r] .. subsets_of[r + 1]), and
    // spread[b], the byte j of which is bit j of b. Empty: one cluster at a
    // time instead.
    std::vector<uint16_t> masks;
    std::vector<int32_t> subsets_of;
    std::vector<uint64_t> spread;

    int32_t rows() const { return static_cast<int32_t>(row_r.size()); }
};

enum class ExtrasFault { none, infeasible, too_costly };

// The table's limits: its work and the states of its final level (the
// tests lower them to reach the proposal without a large shape).
struct ExtrasLimits {
    int64_t work = kTableWork;
    int64_t final_states = kFinalStates;
};

namespace strata_detail {

// The final states: sorted k values in lo..hi summing to total; false when
// there are more than kFinalStates.
inline bool final_states(int k, int lo, int hi, int64_t total, int64_t most, Level& out) {
    std::vector<Key> keys;
    Key key{};
    bool fits = true;
    auto rec = [&](auto& self, int i, int least, int64_t left) -> void {
        if (!fits) return;
        if (i == k) {
            if (left == 0) {
                if (static_cast<int64_t>(keys.size()) >= most) fits = false;
                else keys.push_back(key);
            }
            return;
        }
        const int rest = k - i;
        for (int v = least; v <= hi; ++v) {
            if (int64_t{v} * rest > left) break;
            if (int64_t{hi} * rest < left) continue;
            key.v[i] = static_cast<uint8_t>(v);
            self(self, i + 1, v, left - v);
        }
    };
    rec(rec, 0, lo, total);
    if (!fits) return false;
    out.reserve_index(keys.size());
    for (const Key& kk : keys) out.g[out.insert(kk)] = 1;
    return true;
}

// Level t from level t + 1 for a row of r: its states are the sorted keys
// with r fewer (no value above rows_before), and each one's count the sum
// over the sets of r clusters of the counts of level t + 1. Adds the work
// to work; false when it would pass kTableWork.
inline bool level_before(const Level& next, int k, int r, int rows_before, Level& out,
                         int64_t& work, int64_t most_work) {
    std::vector<Key> found;
    {
        Level seen;
        seen.reserve_index(next.keys.size() * 4 + 16);
        int start[kTableClusters + 1];
        for (const Key& n : next.keys) {
            const int ng = key_groups(n, k, start);
            bool over = false;
            each_take(start, ng, r, [&](int l) { return n.v[start[l]] >= 1; },
                      [&](const int* take, double) {
                          if (over) return;
                          Key q = n;
                          for (int l = 0; l < ng; ++l)
                              for (int i = 0; i < take[l]; ++i) --q.v[start[l] + i];
                          for (int i = 0; i < k; ++i)
                              if (q.v[i] > rows_before) return;
                          if (++work > most_work) {
                              over = true;
                              return;
                          }
                          if (seen.find(q) < 0) {
                              if (seen.keys.size() * 2 + 2 > seen.slots.size()) {
                                  Level grown;
                                  grown.reserve_index(seen.keys.size() * 2 + 16);
                                  for (const Key& s : seen.keys) grown.insert(s);
                                  seen = std::move(grown);
                              }
                              seen.insert(q);
                          }
                      });
            if (over) return false;
        }
        found = std::move(seen.keys);
    }
    out.reserve_index(found.size());
    double top = 0;
    int start[kTableClusters + 1];
    for (const Key& q : found) {
        const int at = out.insert(q);
        const int ng = key_groups(q, k, start);
        double sum = 0;
        each_take(start, ng, r, [](int) { return true; }, [&](const int* take, double w) {
            Key n = q;
            for (int l = 0; l < ng; ++l)
                for (int i = 0; i < take[l]; ++i) ++n.v[start[l + 1] - 1 - i];
            sum += w * next.value(n);
            ++work;
        });
        out.g[at] = sum;
        top = std::max(top, sum);
    }
    if (work > most_work) return false;
    if (top > 0)
        for (double& x : out.g) x /= top;
    return true;
}

}  // namespace strata_detail
}  // namespace varnokel

#endif

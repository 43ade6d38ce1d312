// The transport step of method uniform: a labelling with given sizes c
// without shuffling n items. Draw n i.i.d. uniform labels (counts m); in
// every cluster j with m_j > c_j pick a uniformly random set of e_j =
// m_j - c_j of its members; relabel the picked items, in position order,
// with a uniformly random arrangement of the deficits D (cluster j
// repeated c_j - m_j times where m_j < c_j).
//
// Why it is exact: the i.i.d. labels are exchangeable, and the moves depend
// only on which items carry which label and on independent draws, so the
// law of the result is invariant under every permutation of the items. Its
// support is the labellings with sizes c, which form one orbit of the
// permutations, so it is uniform on them. The arrangement of D must be
// random: filling the picked items in scan order with D in a fixed order is
// not invariant (tests/cpp/test_uniform_law.cpp shows it failing).
//
// When sum e_j exceeds the move budget the partition falls back to the
// shuffle (partition.h); that event depends on the counts alone, which are
// invariant too, so the mixture stays uniform. For the same reason the
// i.i.d. labels come first and are kept as they are when their sizes are
// already admissible (uniform on the admissible labellings then); only
// otherwise are the sizes c drawn and that same labelling moved to them.
#ifndef VARNOKEL_CORE_UNIFORM_TRANSPORT_H
#define VARNOKEL_CORE_UNIFORM_TRANSPORT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include "core/base/draw_source.h"
#include "core/uniform/iid_fill.h"
#include "core/uniform/shape.h"

namespace varnokel {

enum class PartitionStep : int32_t { shuffle, transport };

// Largest per-thread scratch of the transport step: 64 MiB of int32 cells.
constexpr int64_t kTransportMaxCells = (int64_t{64} << 20) / 4;

// The scan looks only at the members of the clusters that give when they
// are at most one cluster in kSparseScanShare.
constexpr int64_t kSparseScanShare = 8;

// Where the transport step beats the shuffle (bench/RESULTS.md): from
// kTransportFewest items with at least kTransportItemsPerCluster items a
// cluster, where few items move; and from kTransportMany items whatever the
// clusters, where a shuffle's swaps miss every cache.
constexpr int64_t kTransportFewest = int64_t{1} << 13;
constexpr int64_t kTransportItemsPerCluster = 64;
constexpr int64_t kTransportMany = int64_t{1} << 22;

// Scratch that the step may take however few the items.
constexpr int64_t kTransportSmallBytes = int64_t{1} << 16;

// Members of a cluster per 32-bit word of its picked set: bits 0..30, bit
// 31 set as a sentinel that tells the scan when to load the next word.
// Words of 32 bits keep the scan's state per cluster small for the cache.
constexpr int32_t kMembersPerWord = 31;
using PickWord = uint32_t;

// Moves that every partition may make beyond the bound below, so that small
// partitions, whose sums of excesses are far from their normal bound, fall
// back rarely.
constexpr double kMoveBudgetFloor = 1024;

// The moves one partition may make before it falls back to the shuffle:
// above sqrt(n k / 2), which bounds E sum e_j (m_j - c_j has variance at
// most 2 n / k: m_j binomial, c_j no more spread than a Poisson of mean
// n / k), by 8 sd of a sum of k such terms (at most sqrt(2 n)), plus
// kMoveBudgetFloor.
inline int64_t transport_move_budget(int64_t n, int64_t k) {
    const double dn = static_cast<double>(n), dk = static_cast<double>(k);
    const double bound = std::sqrt(dn * dk / 2) + 8 * std::sqrt(2 * dn) + kMoveBudgetFloor;
    return std::min<int64_t>(n, static_cast<int64_t>(std::ceil(bound)));
}

// Words of the picked sets: ceil(m_j / 31) for every cluster with an
// excess, at most n / 31 + (clusters with an excess, <= min(k, budget)),
// and one that the scan may load past the last.
inline int64_t transport_words(int64_t n, int64_t k, int64_t budget) {
    return n / kMembersPerWord + std::min(k, budget) + 2;
}

// The step's scratch, 4-byte aligned, in int32 cells: per label (k + 1
// each) the scan's word, the size (then where its next word is) and the
// count; the words; the deficits (budget, and one the scan may read past).
// The rank coupling, done before the words are picked, keeps its order in
// the scan's words and its histogram in the words and deficits; the scan's
// bit per label lies over the counts, which it no longer needs.
inline int64_t transport_bytes(int64_t n, int64_t k, int64_t budget) {
    return 4 * (3 * (k + 1) + transport_words(n, k, budget) + budget + 1);
}

// The step for a shape whose size sampler is not iid (which needs no
// step): transport where it pays and its scratch is no larger than a
// partition, so that a call's scratch over its threads (no more threads
// than partitions) stays below its result. by_rank: the shape has no bound
// but min_size at most 1, where sizes handed out by rank (rank_coupling.h)
// leave few moves however few items a cluster holds. The shape alone decides,
// so a partition's draws do not depend on n_partitions or threads.
inline PartitionStep choose_partition_step(int64_t n, int64_t k, bool by_rank) {
    const int64_t per_cluster = by_rank ? 2 : kTransportItemsPerCluster;
    const bool pays = (n >= kTransportFewest && n >= per_cluster * k) || n >= kTransportMany;
    if (k < 2 || !pays) return PartitionStep::shuffle;
    const int64_t bytes = transport_bytes(n, k, transport_move_budget(n, k));
    return bytes <= std::max(4 * n, kTransportSmallBytes) ? PartitionStep::transport
                                                          : PartitionStep::shuffle;
}

// The step's scratch for n items, k clusters and a move budget, in caller
// memory of transport_bytes(n, k, budget) bytes.
struct TransportScratch {
    PickWord* scan;     // [1 .. k]: the picked set's word for the scan, 0: none
    PickWord* words;    // the picked sets, cluster after cluster
    int32_t* sizes;     // [1 .. k]: c_j; later where the next word of cluster j is
    int32_t* counts;    // [1 .. k]: m_j
    int32_t* deficits;  // budget + 1: D
    uint32_t* gives;    // bit j: cluster j has an excess (transport_pick), over counts
    int32_t* order;     // k: the clusters by count (rank_coupling.h), over scan
    int32_t* hist;      // hist_cells: its histogram, over words and deficits
    int64_t hist_cells;
    int64_t givers = 0;  // clusters with an excess
    int64_t budget;

    TransportScratch(void* memory, int64_t n, int64_t k, int64_t move_budget)
        : scan(static_cast<PickWord*>(memory)),
          words(scan + 3 * (k + 1)),
          sizes(reinterpret_cast<int32_t*>(scan + k + 1)),
          counts(sizes + k + 1),
          deficits(reinterpret_cast<int32_t*>(words + transport_words(n, k, move_budget))),
          gives(reinterpret_cast<uint32_t*>(counts)),
          order(reinterpret_cast<int32_t*>(scan)),
          hist(reinterpret_cast<int32_t*>(words)),
          hist_cells(transport_words(n, k, move_budget) + move_budget + 1),
          budget(move_budget) {}
};

namespace transport_detail {

// A uniformly random set of e of m members as bits over words[0 ..
// ceil(m / 31) - 1] (member r at bit r % 31 of word r / 31), each word with
// the sentinel bit 31: members drawn until e distinct ones are in, or for
// e > m / 2 all in and m - e distinct ones drawn out. Drawing until new
// gives every set the same chance.
template <class Source>
bool pick_members(PickWord* words, int32_t e, int32_t m, Source& src, PollBudget& budget) {
    const int32_t n_words = (m + kMembersPerWord - 1) / kMembersPerWord;
    const bool out = 2 * int64_t{e} > m;
    const PickWord full = (PickWord{1} << kMembersPerWord) - 1;
    for (int32_t w = 0; w < n_words; ++w) words[w] = out ? full : 0;
    if (out && m % kMembersPerWord)
        words[n_words - 1] = (PickWord{1} << (m % kMembersPerWord)) - 1;
    for (int32_t need = out ? m - e : e; need > 0;) {
        const int32_t r = src.below(m);
        PickWord& word = words[r / kMembersPerWord];
        const PickWord bit = PickWord{1} << (r % kMembersPerWord);
        if (((word & bit) != 0) == out) {
            word ^= bit;
            --need;
        }
        if (!budget.spend(src, 1)) return false;
    }
    for (int32_t w = 0; w < n_words; ++w) words[w] |= PickWord{1} << kMembersPerWord;
    return true;
}

}  // namespace transport_detail

// The transport step's pieces; transport_partition runs them in order.
// Stopped (false) when the source asks to stop.

// How a partition's moves are made, decided from its counts and sizes
// alone (which every permutation of the items leaves as they are, so each
// way stays exact): none past the budget (the shuffle instead); by drawing
// positions where few draws find them; else by a scan of the partition.
enum class TransportMoves { over_budget, draw_positions, scan };

// Expected position draws per item at most sum e_j / (c_j + 1) (cluster j
// alone needs n (H(m_j) - H(c_j)) <= n e_j / (c_j + 1)); below this share
// the draws cost less than a scan: while the partition stays in a core's
// cache a draw costs about what a scanned item does, beyond it a miss.
inline double draw_positions_share(int64_t n) {
    return n <= (int64_t{1} << 17) ? 0.5 : n <= (int64_t{1} << 21) ? 0.125 : 1.0 / 32;
}

// Draws the i.i.d. labels (counts in w.counts).
template <class Source>
bool transport_fill(int32_t* part, int64_t n, int32_t k, TransportScratch& w, Source& src,
                    PollBudget& budget) {
    return fill_iid(part, n, k, w.counts, src, budget);
}

// How the moves to the sizes at w.sizes[1 .. k] are made.
template <class Source>
bool transport_moves(int64_t n, int32_t k, TransportScratch& w, Source& src, PollBudget& budget,
                     TransportMoves* how) {
    int64_t moves = 0;
    double share = 0;
    for (int32_t j = 1; j <= k; ++j) {
        const int32_t e = w.counts[j] - w.sizes[j];
        if (e <= 0) continue;
        moves += e;
        share += static_cast<double>(e) / (w.sizes[j] + 1.0);
    }
    *how = moves > w.budget                ? TransportMoves::over_budget
           : share <= draw_positions_share(n) ? TransportMoves::draw_positions
                                          : TransportMoves::scan;
    return budget.spend(src, k);
}

// Writes D (cluster after cluster) and returns |D|.
inline int64_t transport_deficits(int32_t k, TransportScratch& w) {
    int64_t d = 0;
    for (int32_t j = 1; j <= k; ++j)
        for (int32_t x = w.counts[j]; x < w.sizes[j]; ++x) w.deficits[d++] = j;
    w.deficits[d] = 0;
    return d;
}

// Picks the members that move in every cluster with an excess, and sets
// the scan's words (sizes become where each cluster's next word is) and
// bits. Bit word g is written once counts[g] (g <= j) has been read.
template <class Source>
bool transport_pick(int32_t k, TransportScratch& w, Source& src, PollBudget& budget) {
    int32_t at = 0;
    uint32_t bits = 0;
    w.givers = 0;
    for (int32_t j = 1; j <= k; ++j) {
        const int32_t m = w.counts[j], e = m - w.sizes[j];
        w.scan[j] = 0;
        if (e > 0) {
            bits |= uint32_t{1} << (j % 32);
            ++w.givers;
            if (!transport_detail::pick_members(w.words + at, e, m, src, budget)) return false;
            w.scan[j] = w.words[at];
            w.sizes[j] = at + 1;
            at += (m + kMembersPerWord - 1) / kMembersPerWord;
        }
        if (j % 32 == 31 || j == k) w.gives[j / 32] = std::exchange(bits, 0u);
    }
    return budget.spend(src, k);
}

// Picks and relabels the movers by drawing positions: a position is taken
// while its cluster still has an excess, and takes the next deficit (a
// label without excess, so it is never taken again). Each taken member of
// cluster j is uniform among its members not yet taken.
template <class Source>
bool transport_draw_positions(int32_t* part, int64_t n, int32_t k, int64_t moves,
                              TransportScratch& w, Source& src, PollBudget& budget) {
    int32_t* const need = w.counts;
    for (int32_t j = 1; j <= k; ++j) need[j] = std::max(0, w.counts[j] - w.sizes[j]);
    const int32_t* d = w.deficits;
    for (int64_t left = moves; left > 0;) {
        const int32_t at = src.below(static_cast<int32_t>(n));
        const int32_t v = part[at];
        if (need[v] > 0) {
            --need[v];
            part[at] = *d++;
            --left;
        }
        if (!budget.spend(src, 1)) return false;
    }
    return true;
}

// Relabels the picked items, in position order, with the deficits in
// order: member after member of cluster v takes the low bit of v's word.
// Where few clusters give, only their members are looked at (the same
// relabelling); else every item, without a branch on its cluster.
template <class Source>
bool transport_scan(int32_t* part, int64_t n, int32_t k, TransportScratch& w, Source& src,
                    PollBudget& budget) {
    PickWord* const scan = w.scan;
    const PickWord* const words = w.words;
    int32_t* const next = w.sizes;
    const int32_t* d = w.deficits;
    if (w.givers * kSparseScanShare <= k) {
        const uint32_t* const gives = w.gives;
        return for_chunks(0, n, 1, src, budget, [&](int64_t a, int64_t b) {
            for (int64_t i = a; i < b; ++i) {
                const int32_t v = part[i];
                if (!(gives[v / 32] >> (v % 32) & 1)) continue;
                PickWord bits = scan[v];
                if (bits & 1) part[i] = *d++;
                bits >>= 1;
                if (bits == 1) bits = words[next[v]++];
                scan[v] = bits;
            }
        });
    }
    return for_chunks(0, n, 1, src, budget, [&](int64_t a, int64_t b) {
        for (int64_t i = a; i < b; ++i) {
            const int32_t v = part[i];
            PickWord bits = scan[v];
            // Without a branch: which members are picked is unpredictable.
            const int32_t picked = static_cast<int32_t>(bits & 1);
            part[i] = v ^ ((v ^ *d) & -picked);
            d += picked;
            bits >>= 1;
            if (bits == 1) bits = words[next[v]++];
            scan[v] = bits;
        }
    });
}

}  // namespace varnokel

#endif

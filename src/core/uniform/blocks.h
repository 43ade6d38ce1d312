// The layout of the block sampler, for many clusters of several items each
// with no bound but min_size at most 1: the clusters form blocks of
// consecutive labels, blocks of `size` clusters at level 0, each split
// into blocks of the next level, down to leaves. i.i.d. labels are drawn,
// and a block's totals T_1.. of its children (the root's: the level-0
// blocks) are accepted with probability prod_b exp(a_b(T_b)),
//   a_b(T) = log P(T labels cover b's clusters) - mu T - h_b <= 0,
// the same mu for every child of a level (so the mu terms sum to mu times
// the parent's total, which the test does not change) and h_b the largest
// of the rest over b's window. A rejected block redraws all its members'
// labels among its clusters; an accepted one passes on to its children, and
// a leaf redraws its members until every cluster is hit.
//
// Why it is exact: given the members of a block, their labels are i.i.d.
// over its clusters, so its children's totals follow the multinomial law,
// times the acceptance: proportional to prod_b (multinomial weight of T_b)
// P(T_b labels cover b), which is the law of the children's totals in a
// uniformly random surjection. Given the totals, which items go to which
// child is uniform, and within each child its labels are again i.i.d., so
// by induction every child ends as a uniformly random surjection of its
// members, and the whole partition as one of all n items onto 1..k.
// Each a_b is at most 0 by its h_b, so the product is a probability; mu,
// the slope of log P(cover) at the mean total, makes it near 1 wherever
// the totals are near their means (log P(cover) is concave in T).
//
// Totals outside a window of 13 sd are rejected, as the halving sampler's
// windows are: the law of a block's total leaves less than e^-60 of its
// mass beyond them (at worst e^-66, in the nearly Poisson upper tail of a
// block of few clusters; tests/cpp/test_uniform_blocks.cpp measures every
// layout), far below the rounding of the doubles that weigh the totals.
#ifndef VARNOKEL_CORE_UNIFORM_BLOCKS_H
#define VARNOKEL_CORE_UNIFORM_BLOCKS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "core/base/bits.h"
#include "core/uniform/cover_law.h"

namespace varnokel {

constexpr int kMaxBlockLevels = 5;
constexpr int32_t kBlockLeaf = 64;   // clusters of a leaf
constexpr int32_t kBlockFan = 16;    // children of a block, at most
constexpr int32_t kBlockTop = 1 << 16;
// Where the block sampler pays: every try's root test and every leaf kept
// with about this probability or more.
constexpr double kBlockKeep = 0.7;

struct BlockLevel {
    int32_t size = 0;    // clusters of a block of this level, a power of two
    int32_t shift = 0;   // log2(size)
    int32_t part = 0;    // clusters of its last block when fewer, else 0
    int64_t count = 0;   // blocks of this level
    int64_t low[2] = {};    // windows of a block's total: full, then the last
    int64_t width[2] = {};  //   block when part > 0
    double mu = 0;          // set when the tables are built
};

struct BlocksLayout {
    int levels = 0;  // 0: the sampler does not apply
    BlockLevel level[kMaxBlockLevels];
    int64_t tables = 0;    // doubles of the tables
    int64_t cells = 0;     // and of their work space after them
    int64_t nodes = 0;     // blocks over all levels
    int64_t list_cap = 0;  // positions one scan may gather
};

namespace uniform_detail {

// The window of totals of a block of g of k clusters over n items.
inline void block_window(int64_t n, int64_t k, int64_t g, int64_t* low, int64_t* width) {
    const double share = static_cast<double>(g) / static_cast<double>(k);
    const double mean = static_cast<double>(n) * share;
    const double half = 13.0 * std::sqrt(mean * (1 - share)) + 4;
    const int64_t lo = std::max<int64_t>(g, static_cast<int64_t>(std::floor(mean - half)));
    const int64_t hi = std::min<int64_t>(n, static_cast<int64_t>(std::ceil(mean + half)));
    *low = lo;
    *width = std::max<int64_t>(0, hi - lo + 1);
}

// Levels of blocks of top, top / kBlockFan, .. clusters down to leaves of
// leaf (powers of two, leaf <= top <= k), for n items; levels 0 where a
// window cannot be computed.
inline BlocksLayout blocks_layout(int64_t n, int64_t k, int32_t top, int32_t leaf) {
    BlocksLayout b;
    const bool powers = (top & (top - 1)) == 0 && (leaf & (leaf - 1)) == 0;
    if (leaf < 1 || top < leaf || top > k || !powers) return b;
    int64_t work = kCoverWork, cells = 0, widest = 0;
    for (int64_t size = top;; size = std::max<int64_t>(leaf, size / kBlockFan)) {
        if (b.levels == kMaxBlockLevels) return BlocksLayout();
        BlockLevel& v = b.level[b.levels++];
        v.size = static_cast<int32_t>(size);
        v.shift = highest_bit(static_cast<uint64_t>(size));
        v.part = static_cast<int32_t>(k % size);
        v.count = (k + size - 1) / size;
        b.nodes += v.count;
        for (int which = 0; which < (v.part ? 2 : 1); ++which) {
            const int64_t g = which ? v.part : size;
            block_window(n, k, g, &v.low[which], &v.width[which]);
            if (v.width[which] == 0 || !cover_computable(g, v.low[which], v.width[which]))
                return BlocksLayout();
            cells += v.width[which];
            if (cover_lead(g, v.low[which]) > kCoverLeadMax) work = std::max(work, g + 1);
            widest = std::max(widest, v.low[which] + v.width[which]);
        }
        if (size == leaf) break;
    }
    b.tables = cells;
    b.cells = cells + work;
    b.list_cap = std::min(n, std::max(n / 2, widest));
    return b;
}

// The layout for n items in k clusters, or levels 0 where the sampler
// does not pay: the largest top block with every window computable whose
// root test and leaves keep a try with probability kBlockKeep or more
// (a leaf's clusters all hit about exp(-leaf e^-lambda), and the root's
// log keep about -lambda k e^-lambda / (2 top), from the curvature of
// log P(cover) at lambda items a cluster).
inline BlocksLayout choose_blocks(int64_t n, int64_t k) {
    const double lambda = static_cast<double>(n) / static_cast<double>(k);
    const double empty = std::exp(-lambda);
    if (k < 4 * kBlockLeaf || std::exp(-kBlockLeaf * empty) < kBlockKeep) return BlocksLayout();
    for (int64_t top = kBlockTop; top >= kBlockLeaf; top /= 2) {
        if (4 * top > k) continue;
        const double keep = std::exp(-lambda * static_cast<double>(k) * empty /
                                     (2 * static_cast<double>(top)));
        if (keep < kBlockKeep) return BlocksLayout();
        const BlocksLayout b = blocks_layout(n, k, static_cast<int32_t>(top), kBlockLeaf);
        if (b.levels > 0) return b;
    }
    return BlocksLayout();
}

// The tables at mem, for the layout b of n items in k clusters: for every
// level and kind of block, a(T) over its window (the last slot of each
// level's pair left null when its blocks are all full). mu comes from the
// full blocks' law at the mean total.
inline void build_block_tables(BlocksLayout& b, int64_t n, int64_t k, double* mem,
                               const double** accept) {
    double* const space = mem + b.tables;
    int64_t used = 0;
    for (int l = 0; l < b.levels; ++l) {
        BlockLevel& v = b.level[l];
        double* tab[2] = {nullptr, nullptr};
        for (int which = 0; which < (v.part ? 2 : 1); ++which) {
            tab[which] = mem + used;
            used += v.width[which];
            cover_log_probs(which ? v.part : v.size, v.low[which], v.width[which], tab[which], space);
        }
        const double mean = static_cast<double>(n) * v.size / static_cast<double>(k);
        const int64_t at = std::min<int64_t>(
            std::max<int64_t>(static_cast<int64_t>(std::llround(mean)) - v.low[0], 0),
            v.width[0] - 2);
        v.mu = at >= 0 && std::isfinite(tab[0][at]) ? tab[0][at + 1] - tab[0][at] : 0;
        for (int which = 0; which < (v.part ? 2 : 1); ++which) {
            double top = -INFINITY;
            for (int64_t y = 0; y < v.width[which]; ++y) {
                tab[which][y] -= v.mu * static_cast<double>(v.low[which] + y);
                top = std::max(top, tab[which][y]);
            }
            for (int64_t y = 0; y < v.width[which]; ++y) tab[which][y] -= top;
            accept[2 * l + which] = tab[which];
        }
        if (!v.part) accept[2 * l + 1] = nullptr;
    }
}

}  // namespace uniform_detail
}  // namespace varnokel

#endif

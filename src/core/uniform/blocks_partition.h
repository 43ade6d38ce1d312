// One partition of the block sampler (blocks.h). A try fills n i.i.d.
// labels and tests the root; once the root keeps one, every block is
// settled: tested (a leaf: checked for an empty cluster) on the labels as
// they are, then, where a test fails, its members' labels are redrawn
// until it passes, and its children settled the same way. The tests that
// need no redraw come first, for the whole tree, in a fixed order; the
// blocks that must redraw then gather their members' positions, by one
// scan of the partition (or a few, when they hold more than the scratch
// takes), and settle from there. Running the tests early changes nothing
// of the law: each uses its own uniform draw and the labels it would see,
// and a test below a failing block is dropped unseen.
#ifndef VARNOKEL_CORE_UNIFORM_BLOCKS_PARTITION_H
#define VARNOKEL_CORE_UNIFORM_BLOCKS_PARTITION_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "core/base/draw_source.h"
#include "core/base/status.h"
#include "core/uniform/block_scan.h"
#include "core/uniform/blocks.h"
#include "core/uniform/iid_fill.h"
#include "core/uniform/plan.h"
#include "core/uniform/transport.h"

namespace varnokel {

// A block that must redraw: its level and index, and where its members'
// positions start in the list.
struct BlockWork {
    int32_t level;
    int32_t index;
    int64_t start;
};

// Scratch of the block sampler in int32 cells: the counts (k + 1), every
// level's totals, a flag per leaf (an empty cluster), the leaves' work
// marks, the work list (a BlockWork per block at most) and the positions.
// The blocks that must redraw are distinct blocks (at most b.nodes), and a
// settle nests below them those of one block's subtree, level by level
// (each subtree at most twice its leaves, the fan at least 2): at most 4
// times the leaves of a top block along a chain.
inline int64_t block_work_items(const BlocksLayout& b) {
    return b.nodes + 4 * (int64_t{b.level[0].size} >> b.level[b.levels - 1].shift) + 8;
}
inline int64_t block_scratch_cells(int64_t k, const BlocksLayout& b) {
    const int64_t leaves = b.level[b.levels - 1].count;
    return 4 * block_work_items(b) + (k + 1) + b.nodes + 2 * leaves + b.list_cap;
}

struct BlockScratch {
    int32_t* counts;
    int32_t* totals[kMaxBlockLevels] = {};
    int32_t* bare;   // per leaf: 1 when a cluster of it is empty
    int32_t* mark;   // per leaf: 1 + the work item gathering its members, or 0
    BlockWork* work;
    int32_t* pos;

    BlockScratch(void* memory, int64_t k, const BlocksLayout& b) {
        int32_t* at = static_cast<int32_t*>(memory);
        work = reinterpret_cast<BlockWork*>(at);  // 16 bytes each, first for alignment
        at += 4 * block_work_items(b);
        counts = at;
        at += k + 1;
        for (int l = 0; l < b.levels; ++l) {
            totals[l] = at;
            at += b.level[l].count;
        }
        const int64_t leaves = b.level[b.levels - 1].count;
        bare = at;
        at += leaves;
        mark = at;
        at += leaves;
        pos = at;
    }
};

namespace uniform_detail {

struct BlockTree {
    const BlocksLayout& b;
    const double* const* accept;  // level l, kind which: accept[2 l + which]
    int32_t k;
    BlockScratch& w;

    int leaf_level() const { return b.levels - 1; }
    int64_t first_cluster(int l, int64_t j) const { return j << b.level[l].shift; }
    // Whether block j of level l is the short last one (its window and
    // table are the second of the level's pair).
    bool is_part(int l, int64_t j) const {
        const BlockLevel& v = b.level[l];
        return j == v.count - 1 && v.part;
    }
    int32_t clusters(int l, int64_t j) const {
        return is_part(l, j) ? b.level[l].part : b.level[l].size;
    }
    // The blocks of level u that hold clusters c0 .. c1 - 1 (from 0), c0 on
    // a boundary of that level: [*from, *to).
    void blocks_within(int u, int64_t c0, int64_t c1, int64_t* from, int64_t* to) const {
        const BlockLevel& v = b.level[u];
        *from = c0 >> v.shift;
        *to = (c1 + v.size - 1) >> v.shift;
    }
    // The leaves of block j of level l.
    void leaves_of(int l, int64_t j, int64_t* from, int64_t* to) const {
        const int64_t c0 = first_cluster(l, j);
        blocks_within(leaf_level(), c0, c0 + clusters(l, j), from, to);
    }
    // The children of block j of level l at level l + 1: [*first, *last).
    void children(int l, int64_t j, int64_t* first, int64_t* last) const {
        const int32_t fan = b.level[l].size >> b.level[l + 1].shift;
        *first = j * fan;
        *last = std::min<int64_t>(*first + fan, b.level[l + 1].count);
    }

    // The totals of every level below block j of level l (the root: l =
    // -1), from the counts, and the leaves' flags.
    void retotal(int l, int64_t j) {
        const int leafl = leaf_level();
        int64_t c0 = 0, c1 = k;  // its clusters, from 0
        if (l >= 0) {
            c0 = first_cluster(l, j);
            c1 = c0 + clusters(l, j);
        }
        int64_t from, to;
        blocks_within(leafl, c0, c1, &from, &to);
        for (int64_t f = from; f < to; ++f) {
            const int32_t* c = w.counts + 1 + first_cluster(leafl, f);
            const int32_t g = clusters(leafl, f);
            int32_t total = 0, empty = 0;
            for (int32_t i = 0; i < g; ++i) {
                total += c[i];
                empty |= c[i] == 0;
            }
            w.totals[leafl][f] = total;
            w.bare[f] = empty;
        }
        for (int u = leafl - 1; u > l; --u) {
            blocks_within(u, c0, c1, &from, &to);
            for (int64_t x = from; x < to; ++x) {
                int64_t first, last;
                children(u, x, &first, &last);
                int32_t total = 0;
                for (int64_t c = first; c < last; ++c) total += w.totals[u + 1][c];
                w.totals[u][x] = total;
            }
        }
    }

    // The test of the totals of blocks [first, last) of level l.
    template <class Source>
    bool accepts(int l, int64_t first, int64_t last, Source& src) const {
        const BlockLevel& v = b.level[l];
        double sum = 0;
        for (int64_t c = first; c < last; ++c) {
            const int which = is_part(l, c) ? 1 : 0;
            const int64_t y = w.totals[l][c] - v.low[which];
            if (y < 0 || y >= v.width[which]) return false;
            sum += accept[2 * l + which][y];
        }
        return sum >= 0 || src.unit() < std::exp(sum);
    }

    // The tests of block j of level l and below on the labels as they
    // are; appends the blocks that must redraw to out[*items ..].
    template <class Source>
    void walk(int l, int64_t j, BlockWork* out, int64_t* items, Source& src) const {
        if (l == leaf_level()) {
            if (w.bare[j]) out[(*items)++] = BlockWork{l, static_cast<int32_t>(j), 0};
            return;
        }
        int64_t first, last;
        children(l, j, &first, &last);
        if (!accepts(l + 1, first, last, src)) {
            out[(*items)++] = BlockWork{l, static_cast<int32_t>(j), 0};
            return;
        }
        for (int64_t c = first; c < last; ++c) walk(l + 1, c, out, items, src);
    }

    // Every member of block j of level l (positions pos[0 .. count - 1])
    // gets a new label among its clusters; then the totals below it.
    template <class Source>
    bool redraw(int32_t* part, int l, int64_t j, const int32_t* pos, int64_t count, Source& src,
                PollBudget& budget) {
        const int64_t base = first_cluster(l, j);
        const int32_t g = clusters(l, j);
        std::fill(w.counts + 1 + base, w.counts + 1 + base + g, 0);
        const bool ran = for_chunks(0, count, 1, src, budget, [&](int64_t a, int64_t e) {
            for (int64_t i = a; i < e; ++i) {
                const int32_t v = static_cast<int32_t>(base) + 1 + src.below(g);
                part[pos[i]] = v;
                ++w.counts[v];
            }
        });
        retotal(l, j);
        return ran && budget.spend(src, g);
    }

    // Block j of level l, whose members are pos[0 .. count - 1]: redrawn,
    // until its test passes, then its children settled, with stack for the
    // work below it.
    template <class Source>
    bool settle(int32_t* part, int l, int64_t j, int32_t* pos, int64_t count, BlockWork* stack,
                Source& src, PollBudget& budget) {
        if (l == leaf_level()) {
            do {
                if (!redraw(part, l, j, pos, count, src, budget)) return false;
            } while (w.bare[j]);
            return true;
        }
        int64_t first, last;
        children(l, j, &first, &last);
        do {
            if (!redraw(part, l, j, pos, count, src, budget)) return false;
        } while (!accepts(l + 1, first, last, src));
        int64_t items = 0;
        for (int64_t c = first; c < last; ++c) walk(l + 1, c, stack, &items, src);
        // Each block that must redraw takes its members to the front of
        // what is left.
        int64_t at = 0;
        for (int64_t q = 0; q < items; ++q) {
            const BlockWork it = stack[q];
            const int32_t lo = static_cast<int32_t>(first_cluster(it.level, it.index)) + 1;
            const int32_t hi = lo + clusters(it.level, it.index);
            int64_t in = at;
            for (int64_t i = at; i < count; ++i)
                if (part[pos[i]] >= lo && part[pos[i]] < hi) std::swap(pos[i], pos[in++]);
            if (!settle(part, it.level, it.index, pos + at, in - at, stack + items, src, budget))
                return false;
            at = in;
        }
        return true;
    }
};

}  // namespace uniform_detail

// part[0 .. n - 1] by the block sampler of plan, with
// uniform_scratch_bytes(plan) bytes of scratch (8-byte aligned).
template <class Source>
Status blocks_partition(int32_t* part, const UniformPlan& plan, void* scratch, Source& src,
                        PollBudget& budget) {
    const BlocksLayout& b = plan.blocks;
    BlockScratch w(scratch, plan.k, b);
    uniform_detail::BlockTree tree{b, plan.block_accept, plan.k, w};
    std::fill(w.mark, w.mark + b.level[b.levels - 1].count, 0);
    for (;;) {
        if (!fill_iid(part, plan.n, plan.k, w.counts, src, budget))
            return Status::stopped;
        tree.retotal(-1, 0);
        if (!budget.spend(src, plan.k)) return Status::stopped;
        if (tree.accepts(0, 0, b.level[0].count, src)) break;
    }
    int64_t items = 0;
    for (int64_t j = 0; j < b.level[0].count; ++j) tree.walk(0, j, w.work, &items, src);
    const int leafl = b.levels - 1;
    const int32_t leaf_shift = b.level[leafl].shift;
    // In batches whose members fit the list: gather their positions in one
    // scan (by their ranges of labels when few, else by marks on their
    // leaves), then settle each.
    for (int64_t q = 0; q < items;) {
        int64_t end = q, used = 0;
        for (; end < items; ++end) {
            const int64_t total = w.totals[w.work[end].level][w.work[end].index];
            if (end > q && used + total > b.list_cap) break;
            w.work[end].start = used;
            used += total;
        }
        int32_t* const pos = w.pos;
        BlockWork* const batch = w.work + q;
        const int64_t size = end - q;
        bool ran;
        if (size <= kScanRanges) {
            ScanBatch sb;
            sb.ranges = static_cast<int32_t>(size);
            for (int64_t f = 0; f < size; ++f) {
                sb.lo[f] = static_cast<uint32_t>(tree.first_cluster(batch[f].level, batch[f].index) + 1);
                sb.len[f] = static_cast<uint32_t>(tree.clusters(batch[f].level, batch[f].index));
                sb.cursor[f] = &batch[f].start;
                if (b.level[leafl].count <= kLaneLeaves) {
                    int64_t from, to;
                    tree.leaves_of(batch[f].level, batch[f].index, &from, &to);
                    sb.leaf_lo[f] = static_cast<uint32_t>(from);
                    sb.leaf_len[f] = static_cast<uint32_t>(to - from);
                }
            }
            sb.shift = leaf_shift;
            ran = for_chunks(0, plan.n, 1, src, budget, [&](int64_t a, int64_t e) {
                uniform_detail::scan_ranges(part, a, e, sb, pos);
            });
        } else {
            // Each block's leaves carry its place in the batch during the
            // scan only.
            auto set_marks = [&](bool on) {
                for (int64_t f = 0; f < size; ++f) {
                    int64_t from, to;
                    tree.leaves_of(batch[f].level, batch[f].index, &from, &to);
                    std::fill(w.mark + from, w.mark + to, on ? static_cast<int32_t>(f + 1) : 0);
                }
            };
            set_marks(true);
            ran = for_chunks(0, plan.n, 1, src, budget, [&](int64_t a, int64_t e) {
                uniform_detail::scan_marks(part, a, e, w.mark, leaf_shift,
                                           [&](int64_t i, int32_t m) {
                                               pos[batch[m - 1].start++] = static_cast<int32_t>(i);
                                           });
            });
            set_marks(false);
        }
        if (!ran) return Status::stopped;
        for (int64_t i = q; i < end; ++i) {
            const BlockWork it = w.work[i];
            const int64_t total = w.totals[it.level][it.index];
            if (!tree.settle(part, it.level, it.index, pos + (it.start - total), total,
                             w.work + items, src, budget))
                return Status::stopped;
        }
        q = end;
    }
    return Status::done;
}

}  // namespace varnokel

#endif

// Carrying out planned moves (plan.h) with many clusters: the d-th member,
// in item order, of the giving entry takes the receiver's label.
//
// Moves are gathered in batches, and one walk of the partition carries out
// a whole batch, so that no index of positions is kept: O(n / batch + log n)
// per move and O(entries + n / 28 + batch) cells. A move's draw d counts the
// giver's members that the batch's earlier moves left; a bitset per giver
// over its members at the start of the batch (bit set: already given, with
// counts per group of kGroupWords words in a Fenwick tree) turns d into r,
// the rank among those members, and the walk relabels the r-th. A batch is
// carried out before it fills, and before a move whose giver received in
// the same batch, since the positions of what it received are not known
// until the walk. Outside the precondition, where clusters that have just
// received are the largest, batches can end after a few moves each: then a
// walk of the partition every few moves.
//
// An entry is a cluster (label - 1) in the dense form, a slot in the sparse
// form; Items tells the walk the entry of each item and relabels:
//   int32_t entry(int64_t i) const;     // -1 for an item of no cluster
//   const int32_t* keys() const;        // keys()[i] == key(e) when item i is in e
//   int32_t key(int32_t e) const;
//   void relabel(int64_t i, int32_t to);
// With few givers in a batch, each giver's members are found by a walk of
// its own over the keys, 16 at a time, which beats one walk that asks every
// item for its entry.
#ifndef VARNOKEL_CORE_REPAIR_MOVE_BATCHES_H
#define VARNOKEL_CORE_REPAIR_MOVE_BATCHES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include "core/base/bit_select.h"
#include "core/base/draw_source.h"
#include "core/repair/member_lookup.h"
#include "core/repair/plan.h"

namespace varnokel {
namespace detail {

class BatchedMoves {
public:
    // Work of taking one move (tree and bitset updates), in labels walked.
    static constexpr int64_t kMoveWork = 64;

    // Moves a batch holds for partitions of n items: a walk of the
    // partition per kWalkPer moves at least, and never fewer than kMinBatch.
    static constexpr int64_t kMinBatch = 256;
    static constexpr int64_t kWalkPer = 64;
    static int64_t capacity(int32_t n) { return kMinBatch + n / kWalkPer; }

    // int32 cells of scratch for n items and the given number of entries.
    static size_t cells(int32_t n, int64_t entries) {
        const int64_t b = capacity(n), givers = std::min(b, entries);
        return static_cast<size_t>(entries + bitset_cells(entries) + kGiverCells * givers +
                                   kRequestCells * b + pool_cells(n, givers));
    }

    BatchedMoves(int32_t* scratch, int32_t n, int64_t entries)
        : entries_(entries), capacity_(capacity(n)),
          pool_size_(pool_cells(n, std::min(capacity_, entries))), state_(scratch),
          pending_(reinterpret_cast<uint32_t*>(state_ + entries)),
          givers_(reinterpret_cast<int32_t*>(pending_) + bitset_cells(entries)),
          requests_(reinterpret_cast<Request*>(givers_ + kGiverCells * std::min(capacity_, entries))),
          pool_(reinterpret_cast<uint32_t*>(requests_ + capacity_)) {}

    // Call before the first move of a partition: clears the scratch after
    // a call that stopped midway (or at first use), charging budget; false
    // when src asks to stop.
    template <class Source>
    bool prepare(Source& src, PollBudget& budget) {
        if (clean_) return true;
        if (!for_chunks(0, entries_, 1, src, budget, [&](int64_t i, int64_t j) {
                for (; i < j; ++i) state_[i] = kNone;
            }))
            return false;
        const int64_t bitset = bitset_cells(entries_);
        if (!for_chunks(0, bitset + pool_size_, 1, src, budget, [&](int64_t i, int64_t j) {
                for (; i < j; ++i) (i < bitset ? pending_[i] : pool_[i - bitset]) = 0;
            }))
            return false;
        givers_used_ = requests_used_ = pool_used_ = 0;
        clean_ = true;
        return true;
    }

    // Carries out move, whose draw is d (0 <= d < move.modulus): in the
    // batch, or at once by a walk of the keys when the partition is short.
    // False when src asks to stop.
    template <class Items, class Source>
    bool carry(const Move& move, int32_t d, Items& items, int64_t n, Source& src,
               PollBudget& budget) {
        if (n <= kWalkItems) {
            const int64_t pos = nth_member(items.keys(), 0, n, items.key(move.from), d);
            items.relabel(pos, move.to);
            return budget.spend(src, kMoveWork);
        }
        if (!can_take(move) && !carry_out(items, n, src, budget)) return false;
        take(move, d);
        return budget.spend(src, kMoveWork);
    }

    // Carries out what the batch holds; call at the end of a partition.
    template <class Items, class Source>
    bool finish(Items& items, int64_t n, Source& src, PollBudget& budget) {
        return carry_out(items, n, src, budget);
    }

    // After a stop midway: the next partition clears the scratch first.
    void abandon() { clean_ = false; }

private:
    // Whether move can join the batch; else carry the batch out first.
    bool can_take(const Move& move) const {
        if (requests_used_ == capacity_) return false;
        const int32_t state = state_[move.from];
        return state == kNone || (state & kReceived) == 0;
    }

    // Adds move, whose draw is d (0 <= d < move.modulus).
    void take(const Move& move, int32_t d) {
        clean_ = false;
        int32_t state = state_[move.from];
        if (state == kNone) {
            // First move of this giver in the batch: it holds move.modulus.
            const int32_t g = givers_used_++;
            givers_[kGiverCells * g] = move.from;
            givers_[kGiverCells * g + 1] = move.modulus;
            givers_[kGiverCells * g + 2] = static_cast<int32_t>(pool_used_);
            pool_used_ += bits_cells(move.modulus);
            state = g;
            state_[move.from] = state;
        }
        const int32_t g = state & kGiverMask;
        requests_[requests_used_++] = Request{g, take_rank(g, d), move.to};
        const int32_t to = state_[move.to];
        state_[move.to] = to == kNone ? (kNoGiver | kReceived) : (to | kReceived);
    }

    // Carries out the batch by walks of items[0 .. n - 1], which stop at
    // the last item they relabel, charging budget; leaves the batch empty;
    // false when src asks to stop.
    template <class Items, class Source>
    bool carry_out(Items& items, int64_t n, Source& src, PollBudget& budget) {
        if (requests_used_ == 0) return true;
        Request* requests = requests_;
        std::sort(requests, requests + requests_used_, [](const Request& a, const Request& b) {
            return a.giver != b.giver ? a.giver < b.giver : a.rank < b.rank;
        });
        const bool walked = givers_used_ <= kSeparateWalks ? walk_each(items, n, src, budget)
                                                           : walk_once(items, n, src, budget);
        if (!walked) return false;
        // Clean for the next batch: O(moves + the bitsets used).
        for (int64_t t = 0; t < requests_used_; ++t) {
            state_[givers_[kGiverCells * requests[t].giver]] = kNone;
            state_[requests[t].to] = kNone;
        }
        for (int64_t c = 0; c < pool_used_; ++c) pool_[c] = 0;
        givers_used_ = requests_used_ = pool_used_ = 0;
        clean_ = true;
        return true;
    }

    // One walk for all givers, relabelling as it goes: an item is met once,
    // so what a giver receives is never taken for one of its members.
    template <class Items, class Source>
    bool walk_once(Items& items, int64_t n, Source& src, PollBudget& budget) {
        Request* requests = requests_;
        // Walk state per giver: cell 1 the next request, cell 2 the members
        // met so far.
        for (int64_t t = requests_used_ - 1; t >= 0; --t) {
            int32_t* giver = givers_ + kGiverCells * requests[t].giver;
            giver[1] = static_cast<int32_t>(t);
            giver[2] = 0;
        }
        for (int32_t g = 0; g < givers_used_; ++g) set_pending(givers_[kGiverCells * g]);
        int64_t left = requests_used_;
        for (int64_t i = 0; i < n && left > 0;) {
            const int64_t room = budget.room(), start = i;
            const int64_t end = n - i <= room ? n : i + (room > 0 ? room : 1);
            for (; i < end && left > 0; ++i) {
                const int32_t e = items.entry(i);
                if (e < 0 || !is_pending(e)) continue;
                int32_t* giver = givers_ + kGiverCells * (state_[e] & kGiverMask);
                const Request& next = requests[giver[1]];
                if (giver[2]++ != next.rank) continue;
                items.relabel(i, next.to);
                --left;
                const int32_t after = giver[1] + 1;
                giver[1] = after;
                if (after == requests_used_ || requests[after].giver != next.giver)
                    clear_pending(e);
            }
            if (!budget.spend(src, i - start)) return false;
        }
        return true;
    }

    // A walk per giver that turns its ranks (in increasing order) into
    // positions, then the relabelling, once every position is known.
    template <class Items, class Source>
    bool walk_each(Items& items, int64_t n, Source& src, PollBudget& budget) {
        Request* requests = requests_;
        const int32_t* keys = items.keys();
        for (int64_t t = 0; t < requests_used_;) {
            const int32_t g = requests[t].giver;
            const int32_t key = items.key(givers_[kGiverCells * g]);
            int64_t i = 0, walked = 0;
            int32_t seen = 0;  // members before i
            for (; t < requests_used_ && requests[t].giver == g; ++t) {
                const int32_t rank = requests[t].rank;
                for (; i + kChunk <= n; i += kChunk) {
                    int32_t hits = 0;
                    for (int t16 = 0; t16 < kChunk; ++t16) hits += keys[i + t16] == key;
                    if (seen + hits > rank) break;
                    seen += hits;
                    if ((walked += kChunk) >= budget.room()) {
                        if (!budget.spend(src, walked)) return false;
                        walked = 0;
                    }
                }
                uint32_t mask = 0;
                if (i + kChunk <= n) {
                    mask = match_mask16(keys + i, key);
                } else {
                    for (int64_t u = i; u < n; ++u)
                        mask |= static_cast<uint32_t>(keys[u] == key) << (u - i);
                }
                // mask &= mask - 1 clears the lowest set bit: after d rounds
                // the lowest set bit left is the d-th member of the chunk.
                for (int32_t d = rank - seen; d > 0; --d) mask &= mask - 1;
                requests[t].rank = static_cast<int32_t>(i + __builtin_ctz(mask));
            }
            if (!budget.spend(src, walked + kChunk)) return false;
        }
        for (int64_t t = 0; t < requests_used_; ++t)
            items.relabel(requests[t].rank, requests[t].to);
        return true;
    }


    struct Request {
        int32_t giver;  // index into givers_
        int32_t rank;   // among the giver's members at the start of the batch
        int32_t to;     // receiving entry
    };
    static constexpr int64_t kRequestCells = 3;
    static_assert(sizeof(Request) == kRequestCells * sizeof(int32_t), "requests are packed");
    // Per giver: its entry; then, while taking, its count at the start of
    // the batch and the start of its bitset in the pool (while walking: the
    // next request and the members met).
    static constexpr int64_t kGiverCells = 3;
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kReceived = 1 << 30;
    static constexpr int32_t kGiverMask = kReceived - 1;
    static constexpr int32_t kNoGiver = kGiverMask;
    static constexpr int32_t kWordBits = 32;
    static constexpr int32_t kGroupWords = 8;
    static constexpr int32_t kGroupBits = kWordBits * kGroupWords;
    // Partitions of at most this many items walk once per move.
    static constexpr int64_t kWalkItems = 128;
    // Batches with at most this many givers walk once per giver.
    static constexpr int32_t kSeparateWalks = 32;
    static constexpr int kChunk = 16;

    static int64_t bitset_cells(int64_t bits) { return (bits + kWordBits - 1) / kWordBits; }
    // A giver's bitset over count members: its words, then a Fenwick tree
    // (1-based) over its groups.
    static int64_t words(int32_t count) { return (int64_t{count} + kWordBits - 1) / kWordBits; }
    static int64_t groups(int32_t count) { return (words(count) + kGroupWords - 1) / kGroupWords; }
    static int64_t bits_cells(int32_t count) { return words(count) + groups(count) + 1; }
    // The givers of a batch hold at most n members between them.
    static int64_t pool_cells(int32_t n, int64_t givers) {
        return int64_t{n} / kWordBits + int64_t{n} / kGroupBits + 4 * givers;
    }

    // The rank, among giver g's members at the start of the batch, of the
    // d-th one not given yet; marks it given.
    int32_t take_rank(int32_t g, int32_t d) {
        const int32_t count = givers_[kGiverCells * g + 1];
        uint32_t* word = pool_ + givers_[kGiverCells * g + 2];
        uint32_t* tree = word + words(count);  // tree[1 .. groups]
        const int64_t n_groups = groups(count);
        // The group: the last one whose earlier groups leave at most d.
        int64_t group = 0;
        int64_t step = 1;
        while (2 * step <= n_groups) step *= 2;
        for (; step > 0; step /= 2) {
            if (group + step > n_groups) continue;
            const int64_t free = kGroupBits * step - tree[group + step];
            if (free <= d) {
                group += step;
                d -= static_cast<int32_t>(free);
            }
        }
        // The word and the bit; bits past count are never reached, as d is
        // below the members left.
        int64_t w = group * kGroupWords;
        for (;; ++w) {
            const int32_t free = kWordBits - popcount64(word[w]);
            if (d < free) break;
            d -= free;
        }
        const int32_t bit = select_in_word(~uint64_t{word[w]} & 0xFFFFFFFFu, d);
        word[w] |= uint32_t{1} << bit;
        for (int64_t node = group + 1; node <= n_groups; node += node & -node) ++tree[node];
        return static_cast<int32_t>(w * kWordBits + bit);
    }

    bool is_pending(int32_t e) const { return (pending_[e / kWordBits] >> (e % kWordBits)) & 1u; }
    void set_pending(int32_t e) { pending_[e / kWordBits] |= uint32_t{1} << (e % kWordBits); }
    void clear_pending(int32_t e) { pending_[e / kWordBits] &= ~(uint32_t{1} << (e % kWordBits)); }

    int64_t entries_, capacity_, pool_size_;
    int32_t* state_;     // per entry: kNone, or a giver index and kReceived
    uint32_t* pending_;  // per entry: a giver with requests left in the walk
    int32_t* givers_;
    Request* requests_;
    uint32_t* pool_;
    int32_t givers_used_ = 0;
    int64_t requests_used_ = 0, pool_used_ = 0;
    bool clean_ = false;
};

}  // namespace detail
}  // namespace varnokel

#endif

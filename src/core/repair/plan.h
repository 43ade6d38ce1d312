// The turn rule of the size repair, written once. In turn, each cluster
// j = 1..k that holds fewer than min_size items takes one item at a time
// from whichever cluster is largest at that moment (the lowest label on
// ties); its turn ends when it reaches min_size, when no cluster holds an
// item, or when it is itself the largest. Which cluster gives and how many
// items it holds (the modulus of the move's draw) follow from the counts
// alone, never from the positions moved: a form of the repair plans its
// moves here and only carries them out (draw d below the modulus, relabel
// the d-th member of the giver in item order). See ?repair_min_size and
// tests/cpp/reference.h for the plain rule.
#ifndef VARNOKEL_CORE_REPAIR_PLAN_H
#define VARNOKEL_CORE_REPAIR_PLAN_H

#include <cstdint>
#include <cstring>
#include "core/repair/donor_index.h"

namespace varnokel {
namespace detail {

// One move: an item of entry `from`, which held `modulus` items just before,
// goes to entry `to`. Entries index the counts: cluster c is entry c - 1 (a
// slot in the sparse form, which gives the donor index the slots' labels).
struct Move {
    int32_t from;
    int32_t to;
    int32_t modulus;
};

// The next move of the turn of entry `to`, already made on counts and
// donors; false when the turn is over.
inline bool next_move(int32_t* counts, DonorIndex& donors, int32_t to, int32_t s, Move& move) {
    if (counts[to] >= s) return false;
    const Donor donor = donors.largest();
    const int32_t from = donor.label - 1;
    if (donor.count == 0 || from == to) return false;
    move = Move{from, to, donor.count};
    move_one(counts, donors, from, to);
    return true;
}

// The same plan in closed form, for clusters labelled as bytes (k <= 255):
// counts[c - 1] holds the items of cluster c. When they number at least
// k * s in all, while a cluster is below s another one is above it, so the
// largest is above s at every move: no cluster both gives and takes, and
// turn j makes exactly s - count_j moves. The givers then come level by
// level: the largest gives (lowest label on ties) until it meets the next
// count, and from then on the tied clusters give in label order; so at
// level v = top, top - 1, ..., every cluster holding at least v items gives
// once, with v items, in label order.
//
// Writes the receivers in turn order to `to` (16 bytes of slack past the
// moves), the givers to `from` (1 byte of slack) and their counts to
// `modulus` (1 cell of slack); returns the number of moves, or -1, with
// nothing planned, when the items are fewer than k * s.
class LevelPlan {
public:
    static constexpr int32_t kMaxClusters = 255;
    static constexpr int32_t kToSlack = 16;

    static int32_t plan(const int32_t* counts, int32_t k, int32_t s, uint8_t* from,
                        int32_t* modulus, uint8_t* to) {
        int64_t total = 0;
        int32_t top = 0;
        for (int32_t c = 0; c < k; ++c) {
            total += counts[c];
            top = counts[c] > top ? counts[c] : top;
        }
        if (total < int64_t{k} * s) return -1;
        // The receivers in turn order; the clusters above s, the only
        // givers, in label order.
        uint8_t above[kMaxClusters];
        int32_t need = 0, listed = 0;
        for (int32_t j = 1; j <= k; ++j) {
            const int32_t short_by = s - counts[j - 1];
            const int32_t deficit = short_by & ~(short_by >> 31);  // max(short_by, 0)
            fill_run(to + need, deficit, j, s);
            need += deficit;
            above[listed] = static_cast<uint8_t>(j);
            listed += short_by < 0;
        }
        int32_t t = 0;
        for (int32_t v = top; t < need; --v) {
            for (int32_t i = 0; i < listed; ++i) {
                const int32_t c = above[i];
                // Written always, counted when c gives: no branch on the data.
                from[t] = static_cast<uint8_t>(c);
                modulus[t] = v;
                t += (counts[c - 1] >= v) & (t < need);
            }
        }
        return need;
    }

private:
    // out[0 .. len - 1] = label, len <= longest; with longest <= kToSlack as
    // two stores of 8 bytes.
    static void fill_run(uint8_t* out, int32_t len, int32_t label, int32_t longest) {
        if (longest <= kToSlack) {
            const uint64_t bytes = static_cast<uint64_t>(label) * 0x0101010101010101u;
            std::memcpy(out, &bytes, 8);
            std::memcpy(out + 8, &bytes, 8);
            return;
        }
        for (int32_t i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(label);
    }
};

}  // namespace detail
}  // namespace varnokel

#endif

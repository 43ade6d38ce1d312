// The donor of a repair move: the cluster with the largest count, the lowest
// label on ties, or none (label 0, count 0) when every count is 0.
//
// Few clusters: a scan of the counts. Many: a tournament tree over the counts
// whose nodes hold the winning cluster of their leaves, so that a query is
// O(1) and a count change O(log k). The sparse repair (sparse.h) puts
// clusters in slots whose order is not label order; it gives the tree the
// slots' labels, which then break ties.
#ifndef VARNOKEL_CORE_REPAIR_DONOR_INDEX_H
#define VARNOKEL_CORE_REPAIR_DONOR_INDEX_H

#include <cstddef>
#include <cstdint>
#include "core/base/draw_source.h"

namespace varnokel {

struct Donor {
    int32_t label;
    int32_t count;
};

// The scan of the plain rule (tests/cpp/reference.h); counts[c - 1] is the
// count of cluster c.
inline Donor largest_cluster(const int32_t* counts, int32_t k) {
    int32_t label = 0, largest = 0;
    for (int32_t c = 0; c < k; ++c) {  // selects, not branches: the winner is random
        const bool larger = counts[c] > largest;
        largest = larger ? counts[c] : largest;
        label = larger ? c + 1 : label;
    }
    return Donor{label, largest};
}

class DonorIndex {
public:
    // Up to this many clusters the scan beats the tree.
    static constexpr int32_t kScanMax = 32;

    // Tree nodes for k clusters (0 when the scan is used): the inner nodes
    // 1 .. leaves - 1; the leaves are the counts themselves.
    static size_t nodes(int32_t k) {
        if (k <= kScanMax) return 0;
        return leaves(k);
    }

    // Tree nodes for k slots ordered by labels of their own: always a tree.
    static size_t nodes_by_label(int32_t k) { return leaves(k); }

    // counts: k entries that the caller changes only through changed().
    // labels: the label of each entry when entries are not in label order
    // (then tree must have nodes_by_label(k) cells), else nullptr.
    DonorIndex(const int32_t* counts, int32_t k, int32_t* tree,
               const int32_t* labels = nullptr)
        : counts_(counts), labels_(labels), k_(k),
          tree_(k <= kScanMax && !labels ? nullptr : tree), leaves_(tree_ ? leaves(k) : 0) {}

    // Call after the counts were filled anew, in O(k), charging budget;
    // false when src asks to stop.
    template <class Source>
    bool rebuild(Source& src, PollBudget& budget) {
        if (!tree_) return true;
        // Children before parents: node leaves - 1 - i for i = 0, 1, ...
        const int64_t inner = static_cast<int64_t>(leaves_) - 1;
        return for_chunks(0, inner, 1, src, budget, [&](int64_t i, int64_t j) {
            for (; i < j; ++i) {
                const size_t node = static_cast<size_t>(inner - i);
                tree_[node] = winner(node);
            }
        });
    }

    // Call after counts[c] changed, in O(log k).
    void changed(int32_t c) {
        if (!tree_) return;
        for (size_t node = (leaves_ + c) / 2; node >= 1; node /= 2) tree_[node] = winner(node);
    }

    // Index of the entry that wins the tree, or -1 (tree only; its count
    // may be 0).
    int32_t top() const { return tree_[1]; }

    // The largest cluster; label is the entry's index + 1.
    Donor largest() const {
        if (!tree_) return largest_cluster(counts_, k_);
        const int32_t c = tree_[1];
        if (c < 0 || counts_[c] <= 0) return Donor{0, 0};
        return Donor{c + 1, counts_[c]};
    }

private:
    static size_t leaves(int32_t k) {
        size_t p = 1;
        while (p < static_cast<size_t>(k)) p *= 2;
        return p;
    }

    // The cluster that node i stands for; -1 for padding past cluster k.
    int32_t member(size_t i) const {
        if (i < leaves_) return tree_[i];
        const size_t c = i - leaves_;
        return c < static_cast<size_t>(k_) ? static_cast<int32_t>(c) : -1;
    }

    // Greater count wins; on equal counts the lower label: the left child
    // when entries are in label order; -1 (padding) always loses.
    int32_t winner(size_t node) const {
        const int32_t a = member(2 * node), b = member(2 * node + 1);
        if (b < 0) return a;
        if (a < 0) return b;
        if (labels_ && counts_[b] == counts_[a]) return labels_[b] < labels_[a] ? b : a;
        return counts_[b] > counts_[a] ? b : a;
    }

    const int32_t* counts_;
    const int32_t* labels_;
    int32_t k_;
    int32_t* tree_;
    size_t leaves_;
};

// One item moves from entry from to entry to (0-based) of counts, which
// donors indexes: both counts and the tree follow.
inline void move_one(int32_t* counts, DonorIndex& donors, int32_t from, int32_t to) {
    --counts[from];
    ++counts[to];
    donors.changed(from);
    donors.changed(to);
}

}  // namespace varnokel

#endif

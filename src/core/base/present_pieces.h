// Fresh memory made present a piece at a time, with polls between pieces.
//
// Making the pages of a large new vector present before its first write
// (label_call.cpp) is one system call per range that no poll can break; over
// the whole vector it took seconds on the first call of a process. Cut into
// pieces charged to a PollBudget, a call stops within a piece of its limit.
#ifndef VARNOKEL_CORE_BASE_PRESENT_PIECES_H
#define VARNOKEL_CORE_BASE_PRESENT_PIECES_H

#include <cstdint>

#include "core/base/draw_source.h"
#include "core/base/status.h"

namespace varnokel {

// Bytes made present per unit of the poll budget (a unit is about one label
// written, 4 bytes): making memory present costs far less than drawing its
// labels, so a poll comes once per kPollEvery * 32 bytes, 8 MiB.
constexpr int64_t kPresentBytesPerUnit = 32;

// Runs present(offset, length) over the pages of [0, bytes), whole pages of
// page bytes only (a power of two), in pieces of consecutive pages, each
// charged to budget; stopped when the source asks to stop after a piece.
template <class Source, class Present>
inline Status in_present_pieces(int64_t bytes, int64_t page, Source& src, PollBudget& budget,
                                Present&& present) {
    const int64_t cost = page > kPresentBytesPerUnit ? page / kPresentBytesPerUnit : 1;
    const bool kept = for_chunks(0, bytes / page, cost, src, budget, [&](int64_t i, int64_t j) {
        present(i * page, (j - i) * page);
    });
    return kept ? Status::done : Status::stopped;
}

}  // namespace varnokel

#endif

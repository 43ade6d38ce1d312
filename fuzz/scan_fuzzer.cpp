// The absence scan, without polls and with a source that stops it after a
// few polls, on any block, m and p whose scanned positions the label vector
// covers.
//
// Input: one flag byte; the block (four int32); m and p (int32); the rest
// gives the labels, cycled over the vector.
#include <cstdint>
#include <cstring>
#include <vector>
#include "core/plain/absence_scan.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const bool small = flags & 1;
    const varnokel_params par = fuzz::read_block(in, small);
    int32_t m = in.i32(), p = in.i32();
    if (small) {
        m = static_cast<int32_t>(static_cast<uint32_t>(m) % 200) - 20;
        p = static_cast<int32_t>(static_cast<uint32_t>(p) % 5);
    }
    const int64_t n = par.n_items, k = par.n_clusters;

    // The contract: positions p * n .. p * n + n - m - 1 lie in the vector.
    const int64_t scanned = n - m;
    const int64_t start = int64_t{p} * n;
    if (scanned > 0 && start < 0) return 0;
    const int64_t len = scanned > 0 ? start + scanned : 0;
    if (len > fuzz::max_labels(false) || k > fuzz::kMaxScratch) return 0;

    auto labels = fuzz::exact<int32_t>(len);
    const size_t nbytes = in.rest_size() / 4;
    for (int64_t i = 0; i < len; ++i) {
        int32_t v = 0;
        if (nbytes) std::memcpy(&v, in.rest() + 4 * (i % nbytes), sizeof v);
        if (flags & 2) v = static_cast<int32_t>(static_cast<uint32_t>(v) % 20) - 3;
        labels[i] = v;
    }

    const size_t nflags = k > 0 ? static_cast<size_t>(k) : 0;
    std::vector<char> expected(nflags, varnokel::kAbsent);
    for (int64_t i = scanned > 0 ? start : 0; i < len; ++i)
        if (labels[i] >= 1 && labels[i] <= k) expected[labels[i] - 1] = varnokel::kPresent;

    // No flag beyond k (and none at all for k <= 0) may be written.
    auto core_flags = fuzz::exact<char>(nflags);
    varnokel::absence_scan(labels.get(), core_flags.get(), par, m, p);
    for (size_t j = 0; j < nflags; ++j) FUZZ_CHECK(core_flags[j] == expected[j]);

    // Stopped after polls: stopped exactly when the work outlasts the polls
    // allowed, and every flag written so far is right.
    struct StopAfter {
        int32_t polls;
        bool keep_going() { return --polls >= 0; }
    } stop{static_cast<int32_t>((flags >> 4) & 1)};
    varnokel::PollBudget budget;
    auto polled = fuzz::exact<char>(nflags);
    for (size_t j = 0; j < nflags; ++j) polled[j] = 'x';
    const varnokel::Status status =
        varnokel::absence_scan(labels.get(), polled.get(), par, m, p, stop, budget);
    const int64_t work = (k > 0 ? (k + 7) / 8 : 0) + (k > 0 && scanned > 0 ? scanned : 0);
    FUZZ_CHECK((status == varnokel::Status::stopped) ==
               (work >= (int64_t{(flags >> 4) & 1} + 1) * varnokel::kPollEvery));
    if (status == varnokel::Status::done)
        for (size_t j = 0; j < nflags; ++j) FUZZ_CHECK(polled[j] == expected[j]);
    return 0;
}

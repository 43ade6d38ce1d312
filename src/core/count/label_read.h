// Reading labels that arrive as 32-bit integers or as doubles. A double is
// a label when it is NaN (R's NA and NaN, read as NA) or a whole number in
// -(2^31 - 1) .. 2^31 - 1; anything else (2.5, Inf, 2^31) is not, and the
// readers report its index instead of guessing. Doubles are converted a
// small block at a time, so no pass needs a second copy of the labels.
#ifndef VARNOKEL_CORE_COUNT_LABEL_READ_H
#define VARNOKEL_CORE_COUNT_LABEL_READ_H

#include <cstdint>
#include <cstring>
#include "core/base/draw_source.h"
#include "core/base/status.h"

namespace varnokel {

constexpr int32_t kNaLabel = INT32_MIN;  // R's NA_INTEGER

// Converts in[0 .. count) into out[0 .. count); returns the index of the
// first value that is not a label (out is written up to it), or count.
inline int64_t labels_from_doubles(const double* in, int64_t count, int32_t* out) {
    for (int64_t i = 0; i < count; ++i) {
        const double v = in[i];
        if (v != v) {
            out[i] = kNaLabel;
            continue;
        }
        if (!(v >= -2147483647.0 && v <= 2147483647.0)) return i;
        const int32_t w = static_cast<int32_t>(v);
        if (static_cast<double>(w) != v) return i;
        out[i] = w;
    }
    return count;
}

// Labels per block of a double conversion: 16 KiB of stack.
constexpr int64_t kReadBlock = 4096;

// Runs body(block, len) over labels[begin .. end) as 32-bit labels, in
// order, in one or more blocks. Returns the index of the first element
// that is not a label (body has then seen the blocks before it), or -1.
template <class Body>
int64_t read_labels(const int32_t* labels, int64_t begin, int64_t end, Body&& body) {
    if (end > begin) body(labels + begin, end - begin);
    return -1;
}

template <class Body>
int64_t read_labels(const double* labels, int64_t begin, int64_t end, Body&& body) {
    int32_t block[kReadBlock];
    for (int64_t i = begin; i < end;) {
        const int64_t len = end - i < kReadBlock ? end - i : kReadBlock;
        const int64_t ok = labels_from_doubles(labels + i, len, block);
        if (ok < len) return i + ok;
        body(static_cast<const int32_t*>(block), len);
        i += len;
    }
    return -1;
}

// Copies (and for doubles converts) labels[0 .. count) into out, polling src
// on budget; refused when an element is not a label, stopped on a poll's no.
template <class Label, class Source>
Status copy_labels(const Label* labels, int64_t count, int32_t* out, Source& src,
                   PollBudget& budget) {
    bool bad = false;
    const bool going = for_chunks(0, count, 1, src, budget, [&](int64_t i, int64_t j) {
        if (bad) return;
        int32_t* to = out + i;
        bad = read_labels(labels, i, j, [&](const int32_t* block, int64_t len) {
                  std::memcpy(to, block, static_cast<size_t>(len) * sizeof(int32_t));
                  to += len;
              }) >= 0;
    });
    if (bad) return Status::refused;
    return going ? Status::done : Status::stopped;
}

}  // namespace varnokel

#endif

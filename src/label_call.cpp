#include "label_call.h"

#include <cstdint>
#include <cstring>

#include "core/base/present_pieces.h"
#include "core/count/label_read.h"
#include "par_decode.h"
#include "result_alloc.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace varnokel {

namespace {

#if defined(__linux__)
// Linux 5.14 and later; older kernels refuse it with EINVAL, and nothing
// changes.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// True when the page holding p is not in memory yet.
bool page_is_fresh(uintptr_t p, uintptr_t page) {
    unsigned char resident = 1;
    if (mincore(reinterpret_cast<void*>(p & ~(page - 1)), 1, &resident) != 0) return false;
    return (resident & 1) == 0;
}
#endif

constexpr size_t kLarge = size_t{1} << 20;

// The labels of a large new vector are written once, front to back. Where
// its memory is fresh from the kernel, every page faults on that first
// write, which on a virtual machine can cost more than drawing the labels
// (bench/notes.md). Two remedies, both only advice: huge pages for the whole
// 2 MiB pages inside (advise_huge_pages), and, when the vector's middle or
// end is not in memory yet and the caller writes it from this thread, its
// pages made present first (make_labels_present). Memory that R reuses is
// already present and is left alone.
void advise_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kLarge) return;
    constexpr uintptr_t kHuge = uintptr_t{1} << 21;
    const uintptr_t first = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (first + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (first + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace

SEXP new_label_vector(const varnokel_params& block) {
    const R_xlen_t len = static_cast<R_xlen_t>(block.n_items) * block.n_partitions;
    SEXP out = alloc_result(INTSXP, len, "label");
    advise_huge_pages(INTEGER(out), static_cast<size_t>(len) * sizeof(int));
    return out;
}

Status make_labels_present(int32_t* labels, const varnokel_params& block, SEXP token) {
#if defined(__linux__)
    const size_t bytes = static_cast<size_t>(block.n_items) * block.n_partitions * sizeof(int);
    if (bytes < kLarge) return Status::done;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(labels);
    if (!page_is_fresh(first + bytes / 2, page) && !page_is_fresh(first + bytes - 1, page))
        return Status::done;
    const uintptr_t from = (first + page - 1) & ~(page - 1);
    const uintptr_t to = (first + bytes) & ~(page - 1);
    if (to <= from) return Status::done;
    InterruptPoll poll{token};
    PollBudget budget;
    return in_present_pieces(static_cast<int64_t>(to - from), static_cast<int64_t>(page), poll,
                             budget, [&](int64_t offset, int64_t length) {
                                 madvise(reinterpret_cast<void*>(from + offset),
                                         static_cast<size_t>(length), MADV_POPULATE_WRITE);
                             });
#else
    (void)labels;
    (void)block;
    (void)token;
    return Status::done;
#endif
}

SEXP label_vector_like(SEXP labels) {
    const R_xlen_t len = XLENGTH(labels);
    SEXP out = PROTECT(alloc_result(INTSXP, len, "label"));
    // Huge pages only: the copy that follows faults them in as it polls.
    advise_huge_pages(INTEGER(out), static_cast<size_t>(len) * sizeof(int));
    DUPLICATE_ATTRIB(out, labels);
    UNPROTECT(1);
    return out;
}

Status copy_labels_polling(SEXP labels, int32_t* out, SEXP token) {
    InterruptPoll poll{token};
    PollBudget budget;
    return with_label_data(labels, [&](const auto* v) {
        return copy_labels(v, XLENGTH(labels), out, poll, budget);
    });
}

}  // namespace varnokel

#include "label_call.h"

#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnokel {

namespace {

// Asks Linux to back the whole 2 MiB pages inside a large new vector with
// huge pages. The labels are written once, front to back; with 4 KiB pages
// that first touch faults every 4 KiB, which on a virtual machine costs about
// as much as drawing the labels (2.5 ms for 4 MB here). Only advice: where
// the kernel declines, nothing changes.
void advise_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t{1} << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace

SEXP new_label_vector(const varnokel_params& block) {
    const R_xlen_t len = static_cast<R_xlen_t>(block.n_items) * block.n_partitions;
    SEXP out = Rf_allocVector(INTSXP, len);
    advise_huge_pages(INTEGER(out), static_cast<size_t>(len) * sizeof(int));
    return out;
}

SEXP copy_label_vector(SEXP labels) {
    const R_xlen_t len = XLENGTH(labels);
    SEXP out = PROTECT(Rf_allocVector(INTSXP, len));
    if (len > 0)
        std::memcpy(INTEGER(out), INTEGER(labels), static_cast<size_t>(len) * sizeof(int));
    DUPLICATE_ATTRIB(out, labels);
    UNPROTECT(1);
    return out;
}

}  // namespace varnokel

// The size repair as R's .C finds it.
#include <cstdint>
#include "varnokel.h"
#include "c_rand_source.h"
#include "core/size_repair.h"
#include "scratch.h"

// Brings every cluster of every partition up to min_size, drawing from
// rand() wherever the generator stands. Labels outside 1..k stay put.
extern "C" void f_clust_in_adj(int32_t* labels, const varnokel_params* par) {
    alignas(8) unsigned char stack_buf[varnokel::kStackScratch];
    void* scratch = varnokel::call_scratch(varnokel::repair_scratch_bytes(*par), stack_buf);
    varnokel::CRandSource src;
    varnokel::repair_min_size(labels, *par, src, scratch);
}

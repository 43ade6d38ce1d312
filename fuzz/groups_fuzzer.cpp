// The group expansion on any group index, valid or not, and any counts:
// refused exactly when an index lies outside 1..n_groups (with at least one
// partition to write), else every item
// labelled as its group; stopped after a few polls exactly when the work
// outlasts them. The same values as groups through the index: equal values
// share a number, and the numbers follow the values.
//
// Input: one flag byte; n_items (u16, below 2048 unless flag 4 asks for 16
// times it), n_groups (u8), n_partitions (u8, modulo 9);
// n_items group indices (i32, cycled over the rest of the input, reduced
// to -1..n_groups + 1 when flag 1 is set); the group labels are i * 7 + p.
#include <cstdint>
#include <cstring>
#include "core/groups/expand.h"
#include "core/groups/index.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const int64_t n = (flags & 4) ? int64_t{in.u16()} * 16 : in.u16() % 2048;
    const int64_t groups = in.u8();
    const int64_t parts = in.u8() % 9;

    auto group_of = fuzz::exact<int32_t>(static_cast<size_t>(n));
    const size_t nwords = in.rest_size() / 4;
    bool valid = true;
    for (int64_t i = 0; i < n; ++i) {
        int32_t v = static_cast<int32_t>(i % (groups + 1));
        if (nwords) std::memcpy(&v, in.rest() + 4 * (i % nwords), sizeof v);
        if (flags & 1) v = static_cast<int32_t>(static_cast<uint32_t>(v) % (groups + 3)) - 1;
        group_of[i] = v;
        valid &= v >= 1 && v <= groups;
    }
    auto labels = fuzz::exact<int32_t>(static_cast<size_t>(groups * parts));
    for (int64_t p = 0; p < parts; ++p)
        for (int64_t g = 0; g < groups; ++g) labels[p * groups + g] = static_cast<int32_t>(g * 7 + p);

    auto out = fuzz::exact<int32_t>(static_cast<size_t>(n * parts));
    varnokel::NeverStop never;
    varnokel::PollBudget budget;
    const varnokel::Status status =
        varnokel::expand_group_labels(labels.get(), groups, parts, group_of.get(), n, out.get(), never, budget);
    FUZZ_CHECK((status == varnokel::Status::done) == (valid || parts == 0));
    FUZZ_CHECK(status != varnokel::Status::stopped);
    if (valid)
        for (int64_t p = 0; p < parts; ++p)
            for (int64_t i = 0; i < n; ++i)
                FUZZ_CHECK(out[p * n + i] == static_cast<int32_t>((group_of[i] - 1) * 7 + p));

    // A poll that stops at its second call: stopped exactly when the labels
    // reach two budgets' work.
    struct StopAtSecond {
        int polls = 0;
        bool keep_going() { return ++polls < 2; }
    } stop;
    varnokel::PollBudget fresh;
    const varnokel::Status polled =
        varnokel::expand_group_labels(labels.get(), groups, parts, group_of.get(), n, out.get(), stop, fresh);
    if (valid) FUZZ_CHECK((polled == varnokel::Status::stopped) == (n * parts >= 2 * varnokel::kPollEvery));

    // The index of the same values read as groups: where a table serves
    // them, equal values share a number and the numbers follow the values.
    if (n == 0) return 0;
    int64_t lo = 0, hi = 0;
    bool whole = false;
    varnokel::PollBudget b2;
    FUZZ_CHECK(varnokel::whole_range(group_of.get(), n, &lo, &hi, &whole, never, b2) == varnokel::Status::done);
    FUZZ_CHECK(whole == [&] {
        for (int64_t i = 0; i < n; ++i)
            if (group_of[i] == INT32_MIN) return false;
        return true;
    }());
    if (!whole || !varnokel::dense_range(lo, hi, n)) return 0;
    auto table = fuzz::exact<int32_t>(static_cast<size_t>(hi - lo + 1));
    auto index = fuzz::exact<int32_t>(static_cast<size_t>(n));
    int32_t n_groups = 0;
    FUZZ_CHECK(varnokel::rank_table(group_of.get(), n, lo, hi, table.get(), &n_groups, never, b2) ==
               varnokel::Status::done);
    FUZZ_CHECK(varnokel::map_ranks(group_of.get(), n, lo, table.get(), index.get(), never, b2) ==
               varnokel::Status::done);
    int32_t top = 0;
    for (int64_t i = 0; i < n; ++i) {
        FUZZ_CHECK(index[i] >= 1 && index[i] <= n_groups);
        FUZZ_CHECK((index[i] < index[0]) == (group_of[i] < group_of[0]));
        FUZZ_CHECK((index[i] == index[0]) == (group_of[i] == group_of[0]));
        top = index[i] > top ? index[i] : top;
    }
    FUZZ_CHECK(top == n_groups);
    return 0;
}

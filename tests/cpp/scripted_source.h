// Draw sources for the C++ tests.
#ifndef VARNOKEL_TEST_SCRIPTED_SOURCE_H
#define VARNOKEL_TEST_SCRIPTED_SOURCE_H

#include <cstdint>
#include <vector>

#include "core/base/draw_source.h"

// splitmix64: the next 64-bit value of a fixed stream from state, the same on
// every machine. Also the fallback stream of the fuzz targets' source.
inline uint64_t splitmix64(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Returns the given raw values in order, reduced with the C remainder, and
// records the modulus of every draw. Past the end of the script it returns
// 0 and counts the overrun, so a test sees it rather than reading garbage.
struct ScriptedSource : varnokel::NeverStop {
    std::vector<int32_t> script;
    size_t next = 0;
    size_t overruns = 0;
    std::vector<int32_t> moduli;

    explicit ScriptedSource(std::vector<int32_t> values = {}) : script(std::move(values)) {}

    int32_t below(int32_t m) {
        moduli.push_back(m);
        if (next >= script.size()) {
            ++next;
            ++overruns;
            return 0;
        }
        return script[next++] % m;
    }
    // (v + 0.5) / 2^31 for the next script value v (taken modulo 2^31),
    // recorded as modulus 0.
    double unit() {
        moduli.push_back(0);
        int32_t v = 0;
        if (next >= script.size()) ++overruns;
        else v = script[next] & 0x7fffffff;
        ++next;
        return (v + 0.5) * 0x1p-31;
    }
    size_t calls() const { return moduli.size(); }
};

// An endless script of raw values in 0 .. 2^31 - 1 from a fixed seed (the
// top 31 bits of splitmix64), recording moduli like ScriptedSource.
struct SeededSource : varnokel::NeverStop {
    uint64_t state;
    std::vector<int32_t> moduli;

    explicit SeededSource(uint64_t seed) : state(seed) {}

    int32_t raw() { return static_cast<int32_t>(splitmix64(state) >> 33); }
    int32_t below(int32_t m) {
        moduli.push_back(m);
        return raw() % m;
    }
    // 52 bits b of two raw values: (2 b + 1) / 2^53.
    double unit() {
        const uint64_t b = (static_cast<uint64_t>(raw()) << 21) | (static_cast<uint64_t>(raw()) >> 10);
        return static_cast<double>(2 * b + 1) * 0x1p-53;
    }
};

// Base, declaring that it serves labels in groups below Below (as R's
// generator and rand() do), for the grouped i.i.d. fill.
template <class Base, int64_t Below>
struct Grouping : Base {
    static constexpr int64_t kGroupBelow = Below;
    using Base::Base;
};

#endif

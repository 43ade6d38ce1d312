// Where each partition's stream starts: four 64-bit words from the call's
// key and the partition's index alone, through the SplitMix64 output
// function (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", 2014; the finaliser Vigna recommends for seeding xoshiro).
#ifndef VARNOKEL_CORE_FAST_STREAM_START_H
#define VARNOKEL_CORE_FAST_STREAM_START_H

#include <cstdint>

namespace varnokel {

// One call's key; a call from R draws k0 and leaves k1 at 0.
struct FastKey {
    uint64_t k0, k1;
};

namespace detail {

constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

// The SplitMix64 output function: a bijection of 64-bit words that sends
// nearby inputs to unrelated outputs.
inline uint64_t splitmix64_mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace detail

// The starts of one key's streams. Word i of stream p is
// mix(seed_i + p * gamma), where seed_0 .. seed_3 are the first four
// SplitMix64 outputs of k0, each mixed again with k1: for each i a bijection of p, so two
// streams of a key differ in every word, and two keys share a start only if
// all four seeds line up at once. The state 0, which xoshiro256** cannot
// leave, never occurs: mix(x) = 0 only for x = 0, and the four seeds differ.
class StreamStarts {
public:
    explicit StreamStarts(FastKey key) {
        for (int i = 0; i < 4; ++i)
            seed_[i] = detail::splitmix64_mix(
                key.k1 + detail::splitmix64_mix(key.k0 + (i + 1) * detail::kGoldenGamma));
    }

    void start(uint64_t p, uint64_t* words) const {
        const uint64_t step = p * detail::kGoldenGamma;
        for (int i = 0; i < 4; ++i) words[i] = detail::splitmix64_mix(seed_[i] + step);
    }

private:
    uint64_t seed_[4];
};

}  // namespace varnokel

#endif

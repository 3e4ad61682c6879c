/*
 * Generates numbers from a 64-bit state advanced by randi, which every other draw is built on. The
 * same seed and the same order of calls therefore repeat the same sequence.
 */
#include "plume/random.hpp"

#include <cmath>
#include <random>

namespace plume {

void RandomNumberGenerator::set_seed(uint64_t seed) {
    seed_ = seed;
    state_ = 0;
    // The steps on both sides of the addition mix the seed into the state before the first value
    // is handed out.
    randi();
    state_ += seed;
    randi();
}

void RandomNumberGenerator::randomize() {
    std::random_device rd;
    set_seed((static_cast<uint64_t>(rd()) << 32) ^ rd());
}

uint32_t RandomNumberGenerator::randi() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + INC;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // Rotates right; the mask turns a shift by 32, undefined when rot is 0, into 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

// Both 0.0 and 1.0 can come out.
double RandomNumberGenerator::randf() { return randi() / 4294967295.0; }

double RandomNumberGenerator::randf_range(double from, double to) { return from + randf() * (to - from); }

int64_t RandomNumberGenerator::randi_range(int64_t from, int64_t to) {
    if (from == to) return from;
    if (from > to) std::swap(from, to);
    // Unsigned arithmetic: the distance between far-apart ends does not fit an int64.
    const uint64_t span = static_cast<uint64_t>(to) - static_cast<uint64_t>(from) + 1;
    // A span of 0 means the full int64 range wrapped round.
    if (span == 0 || span > 0xFFFFFFFFULL) {
        const uint64_t wide = (static_cast<uint64_t>(randi()) << 32) | randi();
        return static_cast<int64_t>(static_cast<uint64_t>(from) + (span == 0 ? wide : wide % span));
    }
    // Rejection sampling keeps every value equally likely.
    const uint32_t bound = static_cast<uint32_t>(span);
    // Equals 2^32 mod bound. For bound 6 it is 4, so draws 0 to 3 are retried and the rest divide
    // evenly by 6.
    const uint32_t threshold = static_cast<uint32_t>(-bound) % bound;
    while (true) {
        const uint32_t r = randi();
        if (r >= threshold) return from + static_cast<int64_t>(r % bound);
    }
}

double RandomNumberGenerator::randfn(double mean, double deviation) {
    double u1 = randf();
    // randf can give 0, whose logarithm is minus infinity.
    if (u1 < 1e-300) u1 = 1e-300;
    const double u2 = randf();
    return mean + deviation * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

}  // namespace plume

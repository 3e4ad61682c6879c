#pragma once
// The one seedable generator type: PCG32 (O'Neill, XSH-RR output on a 64-bit LCG), so a seeded run
// repeats exactly on every platform.
#include <cstdint>

namespace plume {

class RandomNumberGenerator {
public:
    explicit RandomNumberGenerator(uint64_t seed = 0x853c49e6748fea9bULL) { set_seed(seed); }

    void set_seed(uint64_t seed);
    uint64_t get_seed() const { return seed_; }
    // Seeds from the operating system's entropy.
    void randomize();

    uint32_t randi();  // 0 .. 2^32-1
    double randf();    // [0, 1]
    double randf_range(double from, double to);
    int64_t randi_range(int64_t from, int64_t to);  // both ends included, in either order
    // Normal distribution (Box-Muller).
    double randfn(double mean = 0.0, double deviation = 1.0);

    uint64_t get_state() const { return state_; }
    void set_state(uint64_t s) { state_ = s; }

private:
    uint64_t seed_ = 0;
    uint64_t state_ = 0;
    static constexpr uint64_t INC = 1442695040888963407ULL;
};

}  // namespace plume

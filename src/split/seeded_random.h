#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mirdavel::split {

// The Mersenne Twister MT19937 seeded by key array (init_by_array of the
// reference code). std::mt19937 with std::seed_seq seeds differently and
// would give other cut points, so the random method writes its own.
class SeededRandom {
public:
    explicit SeededRandom(std::span<const std::uint32_t> key);

    // The key every random plan uses, so every file sees the same draws.
    static SeededRandom for_split_plan();

    std::uint32_t next_u32();

    // A double in [0, 1) with 53 random bits, from two outputs.
    double next_unit();

    // a + (b - a) * r, as the random method draws a piece length.
    double uniform(double a, double b);

private:
    void seed_single(std::uint32_t seed);
    void refill();

    static constexpr int N = 624;
    std::array<std::uint32_t, N> m_state{};
    int m_index = N;
};

inline constexpr std::uint32_t SPLIT_PLAN_SEED = 10583843;

} // namespace mirdavel::split

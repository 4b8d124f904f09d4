/*
 * Produces a repeatable stream of 32-bit words and doubles from a key. Seeding fills m_state and
 * leaves m_index at N, so the first next_u32() runs refill() before it hands out a word. Each draw
 * advances that shared state, and next_unit() takes two words, so the same results need the same
 * key and the same calls in the same order.
 */
#include "split/seeded_random.h"

namespace mirdavel::split {

namespace {
constexpr int M = 397;
constexpr std::uint32_t MATRIX_A = 0x9908b0dfU;
constexpr std::uint32_t UPPER_MASK = 0x80000000U;
constexpr std::uint32_t LOWER_MASK = 0x7fffffffU;
} // namespace

SeededRandom::SeededRandom(std::span<const std::uint32_t> key)
{
    seed_single(19650218U);
    int i = 1;
    std::size_t j = 0;
    // An empty key counts as one zero word, which keeps key[j] from reading an empty span.
    const std::size_t key_length = key.empty() ? 1 : key.size();
    for (std::size_t k = (N > key_length ? N : key_length); k > 0; --k) {
        const std::uint32_t key_word = key.empty() ? 0U : key[j];
        m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1664525U))
            + key_word + static_cast<std::uint32_t>(j);
        ++i;
        ++j;
        if (i >= N) {
            m_state[0] = m_state[N - 1];
            i = 1;
        }
        if (j >= key_length)
            j = 0;
    }
    // This pass goes on from where i stopped. With a one-word key the first pass takes 624 steps,
    // wraps once and leaves i at 2.
    for (int k = N - 1; k > 0; --k) {
        m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1566083941U))
            - static_cast<std::uint32_t>(i);
        ++i;
        if (i >= N) {
            m_state[0] = m_state[N - 1];
            i = 1;
        }
    }
    m_state[0] = 0x80000000U;
    m_index = N;
}

SeededRandom SeededRandom::for_split_plan()
{
    const std::uint32_t key[] = {SPLIT_PLAN_SEED};
    return SeededRandom(key);
}

void SeededRandom::seed_single(std::uint32_t seed)
{
    m_state[0] = seed;
    for (int i = 1; i < N; ++i) {
        m_state[i] = 1812433253U * (m_state[i - 1] ^ (m_state[i - 1] >> 30))
            + static_cast<std::uint32_t>(i);
    }
    m_index = N;
}

void SeededRandom::refill()
{
    auto twist = [this](int i, int next, int far) {
        const std::uint32_t y = (m_state[i] & UPPER_MASK) | (m_state[next] & LOWER_MASK);
        m_state[i] = m_state[far] ^ (y >> 1) ^ ((y & 1U) ? MATRIX_A : 0U);
    };
    int k = 0;
    // The state is rewritten in place, so the order matters: from k = 227 on, the far word (227 +
    // 397 - 624 = 0) is one already renewed.
    for (; k < N - M; ++k)
        twist(k, k + 1, k + M);
    for (; k < N - 1; ++k)
        twist(k, k + 1, k + M - N);
    twist(N - 1, 0, M - 1);
    m_index = 0;
}

std::uint32_t SeededRandom::next_u32()
{
    if (m_index >= N)
        refill();
    std::uint32_t y = m_state[m_index++];
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= (y >> 18);
    return y;
}

double SeededRandom::next_unit()
{
    const std::uint32_t a = next_u32() >> 5;
    const std::uint32_t b = next_u32() >> 6;
    // 27 high bits and 26 low bits make an integer below 2^53, so the quotient stays below 1.
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

double SeededRandom::uniform(double a, double b)
{
    return a + (b - a) * next_unit();
}

} // namespace mirdavel::split

/*
 * Feeds the same 16-bit sample bytes to one collector whole and to another in tiny pieces, and
 * expects equal peaks from both. A second test pins the player command for hearing a few seconds
 * around a cut. The bytes are built in memory, low byte first.
 */
#include "tools/waveform.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace mirdavel::tools;

namespace {

QByteArray samples(std::initializer_list<std::int16_t> values, int repeat)
{
    QByteArray bytes;
    for (int i = 0; i < repeat; ++i) {
        for (const std::int16_t value : values) {
            // Unsigned bits shift without sign extension: -16384 is 0xC000 and goes out as 00,
            // then C0.
            const auto bits = static_cast<std::uint16_t>(value);
            bytes.append(static_cast<char>(bits & 0xff));
            bytes.append(static_cast<char>(bits >> 8));
        }
    }
    return bytes;
}

// One peak per stretch, whatever the pieces the samples arrive in; the
// short last stretch counts too.
TEST(PeakCollector, PeaksDoNotDependOnHowTheSamplesArrive)
{
    const int per_peak = WAVEFORM_SAMPLE_RATE / WAVEFORM_PEAKS_PER_SECOND;
    const QByteArray all = samples({100}, per_peak) + samples({-16384, 0}, per_peak / 2) + samples({-32768}, 3);
    PeakCollector whole;
    whole.add(all);
    PeakCollector odd;
    // Seven is odd, so pieces end inside a sample and the collector must keep the spare byte for
    // the next add.
    for (qsizetype at = 0; at < all.size(); at += 7)
        odd.add(all.mid(at, 7));
    const Waveform expected = whole.waveform();
    ASSERT_EQ(expected.peaks.size(), 3U);
    EXPECT_FLOAT_EQ(expected.peaks[0], 100.0F / 32768.0F);
    EXPECT_FLOAT_EQ(expected.peaks[1], 0.5F);
    EXPECT_FLOAT_EQ(expected.peaks[2], 1.0F);
    EXPECT_DOUBLE_EQ(expected.seconds_per_peak, 0.01);
    EXPECT_EQ(odd.waveform().peaks, expected.peaks);
}

TEST(PeakCollector, ListenCommandPlaysAroundTheCut)
{
    EXPECT_EQ(listen_command(QStringLiteral("ffplay"), QStringLiteral("/m/a.mp3"), 61.5),
              QStringList({QStringLiteral("ffplay"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                           QStringLiteral("error"), QStringLiteral("-nodisp"), QStringLiteral("-autoexit"),
                           QStringLiteral("-ss"), QStringLiteral("59.500"), QStringLiteral("-t"),
                           QStringLiteral("4.000"), QStringLiteral("-i"), QStringLiteral("/m/a.mp3")}));
    // Starting two seconds before 1.0 would give -1, so the start stops at zero. Index 7 is the
    // value after -ss.
    EXPECT_EQ(listen_command(QStringLiteral("ffplay"), QStringLiteral("/m/a.mp3"), 1.0)[7], QStringLiteral("0.000"));
}

} // namespace

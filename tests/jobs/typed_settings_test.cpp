/*
 * Checks how the texts of a ParamSnapshot become the numbers and paths a job works with. Depending
 * on the entry, a text that cannot be used falls back to a default, is moved to the nearest
 * allowed value, reports an error or throws, and the cases fix which of these applies. Each test
 * builds its own snapshot and reads it through one of the conversion functions.
 */
#include "support/printers.h"
#include "common/error.h"
#include "jobs/typed_settings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace mirdavel;
using namespace mirdavel::jobs;

namespace {

TEST(TypedSettings, PartsEntry)
{
    // An empty text quietly means 2 parts, but one of blanks is an error. Whole numbers below 1
    // are raised to 1 without an error. The value given for an invalid text is not compared.
    const struct {
        const char *text;
        std::int64_t value;
        bool valid;
    } cases[] = {
        {"3", 3, true},    {" 4 ", 4, true}, {"", 2, true},     {"0", 1, true},
        {"-3", 1, true},   {"2.5", 2, false}, {"abc", 2, false}, {"  ", 2, false},
    };
    for (const auto &c : cases) {
        const split::PartsCount parts = parts_count(QString::fromUtf8(c.text));
        EXPECT_EQ(parts.error.isEmpty(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parts.value, c.value) << c.text;
        }
    }
    EXPECT_EQ(parts_count(QStringLiteral("abc")).error, QStringLiteral("份数“abc”不是有效的整数"));
}

// The silence a tool is allowed, from the command line or settings.json:
// seconds of at least 0 (0: no limit); anything else leaves the default.
TEST(TypedSettings, ToolSilenceLimit)
{
    // Typed seconds become whole milliseconds, so 2.5 gives 2500.
    const struct {
        const char *text;
        std::int64_t ms;
    } cases[] = {
        {"300", 300000}, {"2.5", 2500}, {" 60 ", 60000}, {"0", 0},
        {"-1", 300000},  {"abc", 300000}, {"", 300000},  {"inf", 300000},
    };
    EXPECT_EQ(job_settings(ParamSnapshot()).tool_silence_limit.count(), 300000);
    for (const auto &c : cases) {
        ParamSnapshot p;
        p.tool_silence_entry = QString::fromUtf8(c.text);
        EXPECT_EQ(job_settings(p).tool_silence_limit.count(), c.ms) << c.text;
    }
}

TEST(TypedSettings, EntriesBecomeNumbersWithTheirDefaults)
{
    // The method is random, yet the fixed seconds are converted as well: "abc" becomes the default
    // of 10.
    ParamSnapshot p;
    // Trimmed, made absolute from the current directory and cleaned of "..", so this ends as
    // "pieces" in that directory.
    p.out_entry = QStringLiteral("  out/../pieces  ");
    p.split_method = split::SplitMethod::RandomSeconds;
    p.seconds_entry = QStringLiteral("abc");
    p.min_seconds_entry = QStringLiteral("6");
    p.max_seconds_entry = QStringLiteral("2");
    p.trim_head_entry = QStringLiteral("-3");
    p.trim_tail_entry = QStringLiteral("1.5");
    p.keep_last = 0;
    p.open_folder_var = 0;
    const split::FileSettings s = file_settings(p);
    EXPECT_EQ(s.out_folder, QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("pieces"))));
    EXPECT_EQ(s.split.method, split::SplitMethod::RandomSeconds);
    EXPECT_EQ(s.split.seconds, 10.0);
    EXPECT_EQ(s.split.min_seconds, 6.0);
    EXPECT_EQ(s.split.max_seconds, 6.0); // a maximum below the minimum draws the minimum
    EXPECT_EQ(s.head, 0.0);
    EXPECT_EQ(s.tail, 1.5);
    EXPECT_FALSE(s.split.keep_last);
    EXPECT_FALSE(s.open_folder);

    // Blanks alone give an empty path, not the current directory.
    p.out_entry = QStringLiteral("   ");
    EXPECT_EQ(file_settings(p).out_folder, QString());
}

TEST(TypedSettings, PreciseWinsOverFast)
{
    ParamSnapshot p;
    EXPECT_EQ(cutting_mode(p), split::CuttingMode::Fast);
    // With neither flag set the mode is Normal; Fast above came from the snapshot's default.
    p.fast_mode_var = 0;
    EXPECT_EQ(cutting_mode(p), split::CuttingMode::Normal);
    p.fast_mode_var = 1;
    p.precise_mode_var = 1;
    EXPECT_EQ(cutting_mode(p), split::CuttingMode::Precise);
}

TEST(TypedSettings, EncoderSettings)
{
    ParamSnapshot p;
    p.encode_preset_var = QStringLiteral(" slow ");
    // Cut down to 23, not rounded to 24.
    p.encode_crf_entry = QStringLiteral("23.9");
    p.audio_bitrate_entry = QString();
    const tools::EncoderSettings e = encoder_settings(p);
    EXPECT_EQ(e.preset, QStringLiteral("slow"));
    EXPECT_EQ(e.crf, 23.0);
    EXPECT_EQ(e.audio_bitrate, QStringLiteral("192k"));
    // Unlike the split lengths, a CRF that is not finite throws instead of taking a default.
    p.encode_crf_entry = QStringLiteral("inf");
    EXPECT_THROW(encoder_settings(p), mirdavel::Error);
}

} // namespace

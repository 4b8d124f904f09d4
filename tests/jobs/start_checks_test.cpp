/*
 * Checks what is said about the typed entries before a job starts, and that this verdict agrees
 * with what a split plan does with the same texts. An entry check begins with a default snapshot,
 * writes some texts into it as a user would type them and hands it to review_entries, whose result
 * holds the refused entries, the text of an error box and the hints that refuse nothing. A table
 * drives the single cases, while loops drive the combinations compared with build_split_plan and
 * the silence snapping entries. Those two also pass the snapshot through file_settings, to see the
 * values a file would be cut with. The missing-tools message is checked apart, by system and job
 * kind.
 */
#include "support/printers.h"
#include "jobs/start_checks.h"
#include "jobs/typed_settings.h"
#include "common/number_text.h"
#include "split/split_plan.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirdavel;
using namespace mirdavel::jobs;

namespace {

using S = ParamSnapshot;
using Field = QString S::*;

// One typed text and where it goes. The pointer to member lets a table row name an entry of the
// snapshot without a snapshot at hand; it is applied later as p.*entry.field.
struct Entry {
    // Reaches QString members only, so the integer settings of the snapshot, such as the precise
    // mode, need columns of their own in ReviewCase.
    Field field;
    // UTF-8, decoded when it is written into the snapshot, so a row can hold full-width digits or
    // an ideographic space.
    const char *text;
};

// One row of the review table: what is typed and what the review must answer. Entries a row does
// not list keep the snapshot's defaults, so a refusal or hint that a row does not expect can also
// come from a changed default.
struct ReviewCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    JobKind kind;
    split::SplitMethod method;
    bool precise;
    // Written in the order given over the defaults; an empty list reviews the defaults themselves.
    std::vector<Entry> entries;
    // The refused entries and the one message of the error box.
    std::vector<Field> refused;
    // Null when the job may start. Several refusals share this one text, a line for each, joined
    // by a newline in the order of the refused entries.
    const char *message;
    std::vector<const char *> hints;
};

// GoogleTest finds this overload by the namespace of its argument, so it has to stay beside
// ReviewCase. Without it a failing case would be shown as the raw bytes of the struct instead of
// its name.
void PrintTo(const ReviewCase &c, std::ostream *os) { *os << c.name; }

// Needs no set-up of its own: it only ties the row type to the test below, and each row gets a
// fresh fixture object.
class EntryReviews : public ::testing::TestWithParam<ReviewCase> {};

// Runs one row through a single review and compares three sides of the result: the list of
// problems, the text of the error box and the hints. They are compared separately because a row
// may have both a refusal and a hint.
TEST_P(EntryReviews, RefuseOrHintAsTheReadingsWould)
{
    const ReviewCase &c = GetParam();
    ParamSnapshot p;
    p.split_method = c.method;
    p.precise_mode_var = c.precise ? 1 : 0;
    // The method and the precise mode are set beforehand, since they decide which of these texts
    // the review reads at all.
    for (const Entry &entry : c.entries)
        p.*entry.field = QString::fromUtf8(entry.text);

    const EntryReview review = review_entries(c.kind, p);
    std::vector<Field> refused;
    // Only the fields are gathered, but in the order reported. The vectors compare element by
    // element, so a row also fixes the order: for a reversed range the minimum is expected before
    // the maximum.
    for (const EntryProblem &problem : review.problems)
        refused.push_back(problem.field);
    EXPECT_EQ(refused, c.refused);
    const auto problem = review.start_problem();
    EXPECT_EQ(problem.has_value(), c.message != nullptr);
    // The check above does not end the test when it fails. This condition keeps a wrong verdict
    // from reading an empty optional, or from building a QString of a null message.
    if (problem && c.message) {
        EXPECT_EQ(problem->title, QStringLiteral("参数错误"));
        EXPECT_EQ(problem->message, QString::fromUtf8(c.message));
    }
    QStringList hints;
    for (const char *hint : c.hints)
        hints << QString::fromUtf8(hint);
    // Compared for refused rows too: with head "-1" and an empty tail, a trim batch is refused for
    // the tail and still gets the hint that the head counts as 0.
    EXPECT_EQ(review.hints, hints);
}

using M = split::SplitMethod;
constexpr JobKind SPLIT = JobKind::Split;
constexpr JobKind TRIM = JobKind::TrimOnly;

// A refusal and a hint differ in whether a usable value remains. Parts "0" count as 1, a head of
// "-3" as 0 and a CRF of "23.9" as 23, so these only hint, while parts "2.5" are refused. Limits
// are tried from both sides: "100_000" parts pass and "100001" do not; "65536" bytes pass as
// exactly 64K, while "63K" is 64512 bytes and is refused. The function at the end names each test
// after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryReviews,
    ::testing::Values(
        ReviewCase{"defaults", SPLIT, M::EqualParts, true, {}, {}, nullptr, {}},
        ReviewCase{"seconds_under_50_ms", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "0.01"}},
                   {&S::seconds_entry}, "每段秒数不能短于 0.05 秒（当前为“0.01”）", {}},
        ReviewCase{"random_max_under_50_ms", SPLIT, M::RandomSeconds, false,
                   {{&S::min_seconds_entry, "0"}, {&S::max_seconds_entry, "0.04"}},
                   {&S::max_seconds_entry}, "随机范围“0 - 0.04”无效，上限不能短于 0.05 秒", {}},
        ReviewCase{"parts_abc", SPLIT, M::EqualParts, false, {{&S::parts_entry, "abc"}},
                   {&S::parts_entry}, "份数“abc”不是有效的整数", {}},
        ReviewCase{"parts_empty", SPLIT, M::EqualParts, false, {{&S::parts_entry, ""}},
                   {&S::parts_entry}, "份数未填写", {}},
        ReviewCase{"parts_blank", SPLIT, M::EqualParts, false, {{&S::parts_entry, " \u3000"}},
                   {&S::parts_entry}, "份数未填写", {}},
        ReviewCase{"parts_fraction", SPLIT, M::EqualParts, false, {{&S::parts_entry, "2.5"}},
                   {&S::parts_entry}, "份数“2.5”不是有效的整数", {}},
        ReviewCase{"parts_zero", SPLIT, M::EqualParts, false, {{&S::parts_entry, "0"}}, {}, nullptr,
                   {"[提示] 份数“0”小于 1，按 1 份处理（整个文件为一段）"}},
        ReviewCase{"parts_full_width", SPLIT, M::EqualParts, false, {{&S::parts_entry, " ３ "}}, {},
                   nullptr, {}},
        ReviewCase{"parts_at_the_limit", SPLIT, M::EqualParts, false, {{&S::parts_entry, "100_000"}}, {},
                   nullptr, {}},
        ReviewCase{"parts_above_the_limit", SPLIT, M::EqualParts, false, {{&S::parts_entry, "100001"}},
                   {&S::parts_entry}, "份数“100001”超过单个文件的上限 100000 段，请减少份数", {}},
        // Only the chosen method's entries are read.
        ReviewCase{"other_methods_unread", SPLIT, M::EqualParts, false,
                   {{&S::seconds_entry, "abc"}, {&S::min_seconds_entry, "-"}, {&S::max_seconds_entry, ""}},
                   {}, nullptr, {}},
        ReviewCase{"seconds_zero", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "0"}},
                   {&S::seconds_entry}, "每段秒数必须大于 0（当前为“0”）", {}},
        ReviewCase{"seconds_negative", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "-5"}},
                   {&S::seconds_entry}, "每段秒数必须大于 0（当前为“-5”）", {}},
        ReviewCase{"seconds_unit", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "10s"}},
                   {&S::seconds_entry}, "每段秒数“10s”不是有效的数字", {}},
        ReviewCase{"seconds_infinite", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "inf"}},
                   {&S::seconds_entry}, "每段秒数“inf”不是有效的数字", {}},
        ReviewCase{"seconds_nan", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "NaN"}},
                   {&S::seconds_entry}, "每段秒数“NaN”不是有效的数字", {}},
        // ffmpeg reads no time beyond about 292000 years and the plan takes
        // no length beyond 100 days.
        ReviewCase{"seconds_above_100_days", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "1e20"}},
                   {&S::seconds_entry}, "每段秒数不能超过 8640000 秒（当前为“1e20”）", {}},
        ReviewCase{"seconds_at_100_days", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "8640000"}}, {},
                   nullptr, {}},
        ReviewCase{"random_max_above_100_days", SPLIT, M::RandomSeconds, false,
                   {{&S::min_seconds_entry, "1"}, {&S::max_seconds_entry, "1e9"}},
                   {&S::max_seconds_entry}, "随机范围“1 - 1e9”无效，上限不能超过 8640000 秒", {}},
        ReviewCase{"seconds_tiny", SPLIT, M::FixedSeconds, false, {{&S::seconds_entry, "0.5"}}, {}, nullptr,
                   {}},
        // A minimum above the maximum is no range at all.
        ReviewCase{"range_reversed", SPLIT, M::RandomSeconds, false,
                   {{&S::min_seconds_entry, "15"}, {&S::max_seconds_entry, " 5"}},
                   {&S::min_seconds_entry, &S::max_seconds_entry}, "随机范围“15 - 5”无效，下限不能大于上限", {}},
        ReviewCase{"range_of_one_length", SPLIT, M::RandomSeconds, false,
                   {{&S::min_seconds_entry, "5"}, {&S::max_seconds_entry, "5"}}, {}, nullptr, {}},
        ReviewCase{"range_negative_min", SPLIT, M::RandomSeconds, false,
                   {{&S::min_seconds_entry, "-3"}, {&S::max_seconds_entry, "4"}}, {}, nullptr,
                   {"[提示] 随机范围下限“-3”小于 0，按 0 秒处理"}},
        ReviewCase{"range_negative_max", SPLIT, M::RandomSeconds, false,
                   {{&S::min_seconds_entry, "2"}, {&S::max_seconds_entry, "-4"}},
                   {&S::min_seconds_entry, &S::max_seconds_entry}, "随机范围“2 - -4”无效，下限不能大于上限", {}},
        ReviewCase{"range_of_nothing", SPLIT, M::RandomSeconds, false,
                   {{&S::min_seconds_entry, "-1"}, {&S::max_seconds_entry, "0"}},
                   {&S::min_seconds_entry, &S::max_seconds_entry}, "随机范围“-1 - 0”无效，上限必须大于 0", {}},
        ReviewCase{"range_not_numbers", SPLIT, M::RandomSeconds, false,
                   {{&S::min_seconds_entry, "五"}, {&S::max_seconds_entry, "1e999"}},
                   {&S::min_seconds_entry, &S::max_seconds_entry},
                   "随机范围下限“五”不是有效的数字\n随机范围上限“1e999”不是有效的数字", {}},
        // A size limit is refused when it is no size or leaves no room for a piece.
        ReviewCase{"max_size_default", SPLIT, M::MaxSize, false, {}, {}, nullptr, {}},
        ReviewCase{"max_size_units", SPLIT, M::MaxSize, false, {{&S::max_size_entry, " 1.5g "}}, {}, nullptr, {}},
        ReviewCase{"max_size_bogus", SPLIT, M::MaxSize, false, {{&S::max_size_entry, "25X"}},
                   {&S::max_size_entry}, "片段大小上限“25X”不是有效的大小（如 25M、700K、1.5G 或字节数）", {}},
        ReviewCase{"max_size_empty", SPLIT, M::MaxSize, false, {{&S::max_size_entry, ""}},
                   {&S::max_size_entry}, "片段大小上限未填写", {}},
        ReviewCase{"max_size_too_small", SPLIT, M::MaxSize, false, {{&S::max_size_entry, "63K"}},
                   {&S::max_size_entry}, "片段大小上限不能小于 64K（当前为“63K”）", {}},
        ReviewCase{"max_size_smallest", SPLIT, M::MaxSize, false, {{&S::max_size_entry, "65536"}}, {}, nullptr,
                   {}},
        ReviewCase{"max_size_unread", SPLIT, M::EqualParts, false, {{&S::max_size_entry, "x"}}, {}, nullptr, {}},
        ReviewCase{"head_negative", SPLIT, M::EqualParts, false,
                   {{&S::trim_head_entry, "-3"}, {&S::trim_tail_entry, "-0"}}, {}, nullptr,
                   {"[提示] 去片头“-3”小于 0，按 0 秒处理"}},
        ReviewCase{"tail_not_a_number", SPLIT, M::EqualParts, false, {{&S::trim_tail_entry, "1,5"}},
                   {&S::trim_tail_entry}, "去片尾“1,5”不是有效的数字", {}},
        // A trim batch reads head, tail and, in precise mode, the encoder.
        ReviewCase{"trim_reads_no_split_entry", TRIM, M::FixedSeconds, false,
                   {{&S::seconds_entry, "0"}, {&S::trim_head_entry, "-1"}, {&S::trim_tail_entry, ""}},
                   {&S::trim_tail_entry}, "去片尾未填写", {"[提示] 去片头“-1”小于 0，按 0 秒处理"}},
        ReviewCase{"trim_precise", TRIM, M::EqualParts, true, {{&S::encode_crf_entry, "52"}},
                   {&S::encode_crf_entry}, "CRF 必须是 0 到 51 之间的数（当前为“52”）", {}},
        // The encoder only counts in precise mode.
        ReviewCase{"encoder_unread", SPLIT, M::EqualParts, false,
                   {{&S::encode_crf_entry, "abc"}, {&S::audio_bitrate_entry, "bogus"}}, {}, nullptr, {}},
        ReviewCase{"crf_negative", SPLIT, M::EqualParts, true, {{&S::encode_crf_entry, "-1"}},
                   {&S::encode_crf_entry}, "CRF 必须是 0 到 51 之间的数（当前为“-1”）", {}},
        ReviewCase{"crf_not_a_number", SPLIT, M::EqualParts, true, {{&S::encode_crf_entry, "abc"}},
                   {&S::encode_crf_entry}, "CRF“abc”不是有效的数字", {}},
        ReviewCase{"crf_fraction", SPLIT, M::EqualParts, true, {{&S::encode_crf_entry, "23.9"}}, {},
                   nullptr, {"[提示] CRF“23.9”不是整数，按 23 处理"}},
        ReviewCase{"crf_bounds", SPLIT, M::EqualParts, true,
                   {{&S::encode_crf_entry, "51"}, {&S::audio_bitrate_entry, " 128000 "}}, {}, nullptr, {}},
        ReviewCase{"bitrate_bogus", SPLIT, M::EqualParts, true, {{&S::audio_bitrate_entry, "bogus"}},
                   {&S::audio_bitrate_entry}, "音频码率“bogus”不是 ffmpeg 的码率写法（如 192k、128000）", {}},
        ReviewCase{"bitrate_milli", SPLIT, M::EqualParts, true, {{&S::audio_bitrate_entry, "192m"}},
                   {&S::audio_bitrate_entry}, "音频码率“192m”不是 ffmpeg 的码率写法（如 192k、128000）", {}},
        ReviewCase{"bitrate_zero", SPLIT, M::EqualParts, true, {{&S::audio_bitrate_entry, "0k"}},
                   {&S::audio_bitrate_entry}, "音频码率“0k”不是 ffmpeg 的码率写法（如 192k、128000）", {}},
        // ffmpeg reads a bare number as bits per second, and warns below 1000.
        ReviewCase{"bitrate_without_unit", SPLIT, M::EqualParts, true, {{&S::audio_bitrate_entry, " 192 "}}, {},
                   nullptr, {"[提示] 音频码率“ 192 ”没有单位，按每秒 192 比特处理；是否想写 192k？"}},
        ReviewCase{"bitrate_bare_fraction", SPLIT, M::EqualParts, true, {{&S::audio_bitrate_entry, "999.5"}}, {},
                   nullptr, {"[提示] 音频码率“999.5”没有单位，按每秒 999.5 比特处理；是否想写 999.5k？"}},
        ReviewCase{"bitrate_bare_thousand", SPLIT, M::EqualParts, true, {{&S::audio_bitrate_entry, "1000"}}, {},
                   nullptr, {}},
        ReviewCase{"bitrate_small_kilo", SPLIT, M::EqualParts, true, {{&S::audio_bitrate_entry, "8k"}}, {},
                   nullptr, {}},
        ReviewCase{"bitrate_empty", SPLIT, M::EqualParts, true, {{&S::audio_bitrate_entry, " "}},
                   {&S::audio_bitrate_entry}, "音频码率未填写", {}},
        ReviewCase{"everything_at_once", SPLIT, M::FixedSeconds, true,
                   {{&S::seconds_entry, "0"}, {&S::trim_head_entry, "x"}, {&S::encode_crf_entry, "99"},
                    {&S::audio_bitrate_entry, "1.5M"}},
                   {&S::seconds_entry, &S::trim_head_entry, &S::encode_crf_entry},
                   "每段秒数必须大于 0（当前为“0”）\n去片头“x”不是有效的数字\nCRF 必须是 0 到 51 之间的数（当前为“99”）",
                   {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The review and the plan judge the same values alike: what the review
// lets pass, the plan accepts over a window; a number the review refuses,
// the plan refuses too. (Texts that are no finite number the reading would
// only have replaced by a default; the guards that depend on a file's
// length stay with the plan, so the window is short.)
// The missing-tools message names the places searched on the system it
// runs on.
TEST(StartChecks, MissingToolsMessageBySystem)
{
    // The start shared by the messages of a split job. It already holds the line break and the
    // words that lead into the list of places.
    const QString head = QStringLiteral("未检测到 ffmpeg/ffprobe。\n已尝试：");
    // Windows alone lists the fixed folder on drive C, and writes the bundled folder with a
    // backslash.
    EXPECT_EQ(missing_tools_message(SPLIT, OsKind::Windows),
              head + QStringLiteral("程序内置/同目录（ffmpeg\\bin 或 ffbin）、C:\\FFmpeg\\bin、PATH、Mirdavel 缓存"));
    // Both other systems must give the same text, so one expectation serves the two.
    for (const OsKind os : {OsKind::MacOS, OsKind::Other})
        EXPECT_EQ(missing_tools_message(SPLIT, os), head + QStringLiteral("程序内置/同目录（ffmpeg/bin 或 ffbin）、PATH、Mirdavel 缓存"));
    // A trim batch gets the bare first sentence, with no list of places even on Windows.
    EXPECT_EQ(missing_tools_message(TRIM, OsKind::Windows), QStringLiteral("未检测到 ffmpeg/ffprobe。"));
}

// Tries each method with each pair of texts, in both modes of the plan: 3 methods, 13 by 13 texts
// and 2 modes make 1014 rounds. A limit changed in only one of the review and the plan shows up
// here as a disagreement.
TEST(EntryReview, AgreesWithThePlan)
{
    // Mixes plain numbers, both zeros, a negative, a length under 50 ms, values above the limits,
    // a digit separator, non-finite numbers and a word. A text added here is tried in both places
    // of the random range.
    const std::vector<const char *> texts = {"10",  "0.5", "0",   "-0",  "-5",     "1e-3", "1e9",
                                             "2_0", "nan", "-inf", "3",  "200000", "abc"};
    // One window serves all rounds, so differing outcomes come from the entries and not from the
    // file.
    const split::TrimWindow window = split::compute_trim_window(10.0, 0.0, 0.0);
    // The entries each method reads. For the random range the minimum must come first, because the
    // loop writes the first text to the front field and the second to the back one.
    const std::vector<std::pair<M, std::vector<Field>>> methods = {
        {M::EqualParts, {&S::parts_entry}},
        {M::FixedSeconds, {&S::seconds_entry}},
        {M::RandomSeconds, {&S::min_seconds_entry, &S::max_seconds_entry}},
    };
    // Tells whether the text holds a number the plan would really be given. Parts need a whole
    // number, so "0.5" does not count there though it does as seconds. The finite check is needed
    // because a parsed value alone does not rule out "nan" or "-inf".
    const auto is_number = [](Field field, const QString &text) {
        if (field == &S::parts_entry)
            return parse_whole_number(text).has_value();
        const std::optional<double> value = parse_float_text(text);
        return value && std::isfinite(*value);
    };
    // Methods with one entry go through the inner loop as well; their rounds then repeat the same
    // text under another label, which costs time but changes no result.
    for (const auto &[method, fields] : methods) {
        for (const char *text : texts) {
            for (const char *other : texts) {
                ParamSnapshot p;
                p.split_method = method;
                p.*fields.front() = QString::fromUtf8(text);
                // With a single entry, front and back are the same member. Writing the other text
                // here would overwrite the one under test, so the first text is written again.
                p.*fields.back() = QString::fromUtf8(fields.size() > 1 ? other : text);
                // Taken once for both modes, as the review is not told which mode the plan will
                // use.
                const bool refused = !review_entries(JobKind::Split, p).problems.empty();
                // True only if all entries the method reads are numbers. For "3" and "abc" the
                // review refuses but the plan would get a default for the second, so nothing is
                // expected of it. It also guards the two readings dereferenced for the reversed
                // check below.
                bool numbers = true;
                for (const Field field : fields)
                    numbers = numbers && is_number(field, p.*field);
                for (const bool fast : {true, false}) {
                    // Wrapped in a lambda so that the call happens inside the expectation, which
                    // can then catch what it throws. It holds p by reference and is called only
                    // within this round.
                    const auto plan = [&] { split::build_split_plan(fast, file_settings(p).split, window); };
                    // All rounds fail on the same two source lines, so the texts and the mode have
                    // to be in the message to find the one that did.
                    const std::string what = std::string(text) + " / " + other + (fast ? " fast" : " segments");
                    // Random lengths under 50 ms depend on the file's own
                    // draws: the plan refuses those per file.
                    const bool short_draws = method == M::RandomSeconds
                        && !split::piece_length_usable(file_settings(p).split.min_seconds);
                    // A range typed the wrong way round is refused for the
                    // user's sake: the plan itself would draw the minimum.
                    const bool reversed = method == M::RandomSeconds && numbers
                        && *parse_float_text(p.min_seconds_entry) > *parse_float_text(p.max_seconds_entry);
                    // For random lengths, "3" and "10" pass the review, so the plan must not
                    // throw. "3" and "1e9" are refused for the maximum, so it must throw. "10" and
                    // "3" are refused but reversed, and neither branch expects anything. Short
                    // draws excuse only the first branch: a refused range of numbers must still be
                    // refused by the plan, however small its minimum.
                    if (!refused && !short_draws)
                        EXPECT_NO_THROW(plan()) << what;
                    else if (refused && numbers && !reversed)
                        EXPECT_ANY_THROW(plan()) << what;
                }
            }
        }
    }
}

// Goes through the three snapping entries with the box on, then shows that the same texts stop
// mattering for a trim batch or with the box off, and last checks the numbers that file_settings
// makes of them.
TEST(EntryReview, SnapEntriesAreReviewedOnlyWhileSnapping)
{
    // The rows without a message are the accepted bounds: a threshold of exactly 0 dB, and a
    // shortest silence of exactly 0.0001 and 86400 seconds. The last row spoils all three entries,
    // which fixes the order of the report: radius, threshold, shortest silence.
    const struct {
        const char *radius;
        const char *db;
        const char *min;
        std::vector<Field> refused;
        const char *message;
    } cases[] = {
        {"5", "-35", "0.4", {}, nullptr},
        {"0.5", "0", "0.01", {}, nullptr},
        {"0", "-35", "0.4", {&S::snap_radius_entry}, "静音搜索半径必须大于 0 秒（当前为“0”）"},
        {"-2", "-35", "0.4", {&S::snap_radius_entry}, "静音搜索半径必须大于 0 秒（当前为“-2”）"},
        {"", "-35", "0.4", {&S::snap_radius_entry}, "静音搜索半径未填写"},
        {"5", "3", "0.4", {&S::silence_db_entry}, "静音阈值不能高于 0 dB（当前为“3”）"},
        {"5", "-35dB", "0.4", {&S::silence_db_entry}, "静音阈值“-35dB”不是有效的数字"},
        {"5", "-35", "0", {&S::silence_min_entry}, "最短静音必须大于 0 秒（当前为“0”）"},
        // silencedetect takes at most a day, and the scan's text of a
        // number below 0.0001 has an exponent that ffmpeg cannot read.
        {"5", "-35", "86400", {}, nullptr},
        {"5", "-35", "0.0001", {}, nullptr},
        {"5", "-35", "1e308", {&S::silence_min_entry}, "最短静音必须在 0.0001 到 86400 秒之间（当前为“1e308”）"},
        {"5", "-35", "86400.5", {&S::silence_min_entry}, "最短静音必须在 0.0001 到 86400 秒之间（当前为“86400.5”）"},
        {"5", "-35", "0.00009", {&S::silence_min_entry}, "最短静音必须在 0.0001 到 86400 秒之间（当前为“0.00009”）"},
        {"inf", "nan", "x", {&S::snap_radius_entry, &S::silence_db_entry, &S::silence_min_entry},
         "静音搜索半径“inf”不是有效的数字\n静音阈值“nan”不是有效的数字\n最短静音“x”不是有效的数字"},
    };
    // Each row has its own snapshot, so nothing typed in one row reaches the next.
    for (const auto &c : cases) {
        ParamSnapshot p;
        p.snap_silence_var = 1;
        p.snap_radius_entry = QString::fromUtf8(c.radius);
        p.silence_db_entry = QString::fromUtf8(c.db);
        p.silence_min_entry = QString::fromUtf8(c.min);
        // The other entries keep their defaults, so the expected lists name snapping entries
        // alone.
        const EntryReview review = review_entries(SPLIT, p);
        std::vector<Field> refused;
        for (const EntryProblem &problem : review.problems)
            refused.push_back(problem.field);
        // These rows have no names, so the three texts identify the one that failed.
        EXPECT_EQ(refused, c.refused) << c.radius << " " << c.db << " " << c.min;
        const auto problem = review.start_problem();
        // An assertion, unlike in the table test above: a wrong verdict ends the whole test here,
        // with the later rows and the typed reading left out. Past it, a problem implies that the
        // row has a message, so the text below is not built from null.
        ASSERT_EQ(problem.has_value(), c.message != nullptr) << c.radius << " " << c.db << " " << c.min;
        if (problem) {
            EXPECT_EQ(problem->message, QString::fromUtf8(c.message));
        }

        // Not read while the box is off, nor by a trim batch.
        EXPECT_TRUE(review_entries(TRIM, p).problems.empty());
        // Switched off only after the trim batch was reviewed. The other way round, that check
        // would pass because of the box and say nothing about the job kind.
        p.snap_silence_var = 0;
        EXPECT_TRUE(review_entries(SPLIT, p).problems.empty());
    }

    // The typed reading: seconds as the other entries, the threshold signed.
    ParamSnapshot p;
    // file_settings is given a snapshot with the box on, so that both the switch and the three
    // values can be read back.
    p.snap_silence_var = 1;
    p.snap_radius_entry = QStringLiteral("2.5");
    // The spaces are dropped and the sign is kept: a threshold stays at -42, whereas a negative
    // head or tail counts as 0.
    p.silence_db_entry = QStringLiteral(" -42 ");
    p.silence_min_entry = QStringLiteral("0.75");
    // The typed values 2.5, -42 and 0.75 have exact binary forms, so plain equality is enough for
    // the doubles below.
    const split::SnapSettings snap = file_settings(p).split.snap;
    EXPECT_TRUE(snap.on);
    EXPECT_EQ(snap.radius, 2.5);
    EXPECT_EQ(snap.threshold_db, -42.0);
    EXPECT_EQ(snap.min_silence, 0.75);
    // A fresh snapshot leaves snapping off, which is why the rows above have to switch it on
    // themselves.
    EXPECT_FALSE(file_settings(ParamSnapshot{}).split.snap.on);
}

} // namespace

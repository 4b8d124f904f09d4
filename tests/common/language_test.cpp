/*
 * Checks how the program settles on a language and that its messages come out in it. The first
 * tests cover the choice itself: from the system's language list, from a name and from the command
 * line. The last one has the job, platform and command-line code build real messages, once in
 * Chinese and once in English. The installed language is state shared by the whole process, so the
 * Chinese pass relies on nothing before it having left English in place; SpeakLanguage puts
 * Chinese back when its scope ends.
 */
#include "support/printers.h"
#include "cli/cli_options.h"
#include "common/language.h"
#include "common/os_kind.h"
#include "jobs/job_time.h"
#include "jobs/params.h"
#include "jobs/start_checks.h"
#include "platform/folder_opener.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mirdavel;
using common::Language;

namespace {

// The order of the list matters: German ahead of Chinese gives English, not Chinese. An empty list
// and the bare locales C and POSIX name no language, and they give Chinese like the zh tags do.
TEST(Language, ChoiceFromTheSystemsLanguages)
{
    const struct {
        QStringList ui_languages;
        Language expected;
    } cases[] = {
        {{}, Language::Chinese},
        {{QStringLiteral("C")}, Language::Chinese},
        {{QStringLiteral("POSIX")}, Language::Chinese},
        {{QStringLiteral("zh-CN"), QStringLiteral("zh")}, Language::Chinese},
        {{QStringLiteral("zh-Hant-TW")}, Language::Chinese},
        {{QStringLiteral("en-US"), QStringLiteral("en")}, Language::English},
        {{QStringLiteral("de-DE"), QStringLiteral("zh-CN")}, Language::English},
        {{QStringLiteral("fr")}, Language::English},
    };
    for (const auto &c : cases)
        EXPECT_EQ(common::language_for_ui_languages(c.ui_languages), c.expected) << qPrintable(c.ui_languages.join(u','));
}

// A name is matched whatever its case, and one that is unknown or empty gives nullopt rather than
// a default, so a caller can tell it from a real choice.
TEST(Language, NamesAndTheCommandLineArgument)
{
    EXPECT_EQ(common::language_from_name(QStringLiteral("zh")), Language::Chinese);
    EXPECT_EQ(common::language_from_name(QStringLiteral("EN")), Language::English);
    EXPECT_EQ(common::language_from_name(QStringLiteral("fr")), std::nullopt);
    EXPECT_EQ(common::language_from_name(QString()), std::nullopt);
    // The option is found among the file arguments, and its value comes back as text, not as a
    // Language.
    EXPECT_EQ(common::lang_argument({QStringLiteral("a.mp3"), QStringLiteral("--lang"), QStringLiteral("en")}),
              QStringLiteral("en"));
    // When the option is repeated with valid values, the last one counts.
    EXPECT_EQ(common::lang_argument({QStringLiteral("--lang=zh"), QStringLiteral("--lang=en")}), QStringLiteral("en"));
    // After a bare "--" the arguments are no longer options, so this --lang is not read.
    EXPECT_EQ(common::lang_argument({QStringLiteral("--"), QStringLiteral("--lang=en")}), QString());
    // A value that names no language leaves the one before it in place.
    EXPECT_EQ(common::lang_argument({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--lang"),
                                     QStringLiteral("xx")}),
              QStringLiteral("en"));
    // With no valid value before it to keep, a bad one leaves the result empty.
    EXPECT_EQ(common::lang_argument({QStringLiteral("--lang=xx")}), QString());
    EXPECT_EQ(common::chosen_language(Language::English), Language::English);
}

// Puts a language in place for one test and the source texts back after it.
struct SpeakLanguage {
    explicit SpeakLanguage(Language language) { common::install_language(language); }
    // Installs Chinese whatever was in place before, so these objects don't nest: the end of an
    // inner one would also end the language of the outer one.
    ~SpeakLanguage() { common::install_language(Language::Chinese); }
};

// Reviews a default snapshot with one change made to it. A problem takes precedence over a hint; a
// trim head of "-3" is only corrected to 0, so its text is found among the hints. With neither,
// value(0) gives an empty string instead of failing.
QString first_problem(jobs::JobKind kind, const std::function<void(jobs::ParamSnapshot &)> &change)
{
    jobs::ParamSnapshot params;
    change(params);
    const jobs::EntryReview review = jobs::review_entries(kind, params);
    return review.problems.empty() ? review.hints.value(0) : review.problems.front().message;
}

// The 4 is the number of CPU cores the parser is told of, fixed here so that the result doesn't
// depend on the machine.
QString usage_error(const QStringList &args)
{
    return cli::parse_cli(args, 4).error;
}

// Lines the log, the error boxes and the command line show, made by the
// code that shows them, in the source language and in English.
TEST(Language, LogLinesInBothLanguages)
{
    using jobs::JobKind;
    using jobs::ParamSnapshot;
    // Each entry is a function, not a finished text, because the words are chosen when the code
    // runs: the same entry is called again after the switch to English. An entry belongs to the
    // expected pair at the same index, so both lists must keep the same order.
    const std::function<QString()> lines[] = {
        [] { return first_problem(JobKind::Split, [](ParamSnapshot &p) { p.parts_entry = QStringLiteral("abc"); }); },
        [] { return first_problem(JobKind::Split, [](ParamSnapshot &p) { p.parts_entry = QString(); }); },
        [] { return first_problem(JobKind::TrimOnly, [](ParamSnapshot &p) { p.trim_head_entry = QStringLiteral("-3"); }); },
        [] {
            return first_problem(JobKind::Split, [](ParamSnapshot &p) {
                p.precise_mode_var = 1;
                p.fast_mode_var = 0;
                p.audio_bitrate_entry = QStringLiteral("bogus");
            });
        },
        [] {
            return first_problem(JobKind::Split, [](ParamSnapshot &p) {
                p.split_method = split::SplitMethod::FixedSeconds;
                p.seconds_entry = QStringLiteral("-5");
            });
        },
        [] { return jobs::check_sources({})->message; },
        [] { return jobs::duration_text(3725.0); },
        [] { return jobs::duration_text(8.4); },
        [] { return platform::missing_opener_text(OsKind::Other, QStringLiteral("/out/split_output")); },
        [] { return usage_error({QStringLiteral("--threads"), QStringLiteral("many"), QStringLiteral("a.mp3")}); },
        [] { return usage_error({QStringLiteral("--bogus")}); },
        [] { return cli::parse_cli({QStringLiteral("--threads=9"), QStringLiteral("a.mp3")}, 4).options.hints.value(0); },
        [] { return cli::cli_usage().section(QLatin1Char('\n'), 0, 0); },
    };
    // Kept as UTF-8 bytes and decoded with fromUtf8 in the loops. The durations show the split
    // into units: 3725 s is 3600 + 2 * 60 + 5, with minutes and seconds padded to two digits,
    // while 8.4 s keeps its decimal.
    const struct {
        const char *chinese;
        const char *english;
    } expected[] = {
        {"份数“abc”不是有效的整数", "Parts \"abc\" is not a valid whole number"},
        {"份数未填写", "Parts is empty"},
        {"[提示] 去片头“-3”小于 0，按 0 秒处理", "[Note] Trim head \"-3\" is below 0; using 0 seconds"},
        {"音频码率“bogus”不是 ffmpeg 的码率写法（如 192k、128000）",
         "Audio bitrate \"bogus\" is not a bitrate as ffmpeg writes it (such as 192k or 128000)"},
        {"每段秒数必须大于 0（当前为“-5”）", "Seconds per piece must be greater than 0 (now \"-5\")"},
        {"请先添加或拖入媒体文件/文件夹", "Add or drop media files or folders first"},
        {"1 小时 02 分 05 秒", "1 h 02 min 05 s"},
        {"8.4 秒", "8.4 s"},
        {"/out/split_output：未找到 xdg-open（未安装 xdg-utils）",
         "/out/split_output: xdg-open not found (xdg-utils is not installed)"},
        {"线程数必须是正整数：many", "the thread count must be a positive whole number: many"},
        {"未知的选项：--bogus", "unknown option: --bogus"},
        {"[提示] 线程数“9”超过 CPU 核心数 4，按 4 个线程处理", "[Note] Thread count \"9\" is more than the CPU cores (4); using 4"},
        {"用法: mirdavel-cli [选项] 路径...", "Usage: mirdavel-cli [options] path..."},
    };
    // An entry added to only one of the lists stops the build here, before a loop could read past
    // the end of the shorter one.
    static_assert(std::size(lines) == std::size(expected));
    // Must run before the English object below exists, since nothing here installs Chinese first.
    for (std::size_t i = 0; i < std::size(lines); ++i)
        EXPECT_EQ(lines[i](), QString::fromUtf8(expected[i].chinese)) << i;
    // Lives to the end of the test, so Chinese is restored even when a comparison in the loop
    // fails.
    const SpeakLanguage english(Language::English);
    for (std::size_t i = 0; i < std::size(lines); ++i)
        EXPECT_EQ(lines[i](), QString::fromUtf8(expected[i].english)) << i;
}

} // namespace

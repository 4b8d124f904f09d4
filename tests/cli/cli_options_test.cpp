/*
 * Drives the command-line layer from argument lists to parsed options, then checks how file lists
 * are read and shared out. The option tests turn literal arguments into a QStringList, hand it to
 * parse_cli with a fixed processor count, and look at the result's kind before trusting its
 * options or error text. Entries are compared as text, flags as 0 or 1. The remaining tests call
 * cli_usage, shard_of and path_list directly. No test keeps state for another, so they can run in
 * any order.
 */
#include "support/printers.h"
#include "cli/cli_options.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirdavel;
using namespace mirdavel::cli;

namespace {

// Wraps parse_cli for literal arguments, without a program name in front. The processor count is
// fixed at 8 unless a test passes another, so thread expectations don't depend on the machine
// running them. Arguments are decoded as UTF-8.
CliParse parse(std::initializer_list<const char *> args, int cpus = 8)
{
    QStringList list;
    for (const char *arg : args)
        list << QString::fromUtf8(arg);
    return parse_cli(list, cpus);
}

// A lone path must be enough to run, and it pins every default listed here: changing one in the
// parser means changing it here too.
TEST(CliOptions, DefaultsMatchTheWindow)
{
    const CliParse p = parse({"a.mp3"});
    ASSERT_EQ(p.kind, CliParse::Kind::Run);
    const jobs::ParamSnapshot &s = p.options.params;
    EXPECT_EQ(p.options.paths, QStringList{QStringLiteral("a.mp3")});
    EXPECT_EQ(s.split_method, split::SplitMethod::EqualParts);
    EXPECT_EQ(s.parts_entry, QStringLiteral("2"));
    EXPECT_EQ(s.seconds_entry, QStringLiteral("10"));
    EXPECT_EQ(s.trim_head_entry, QStringLiteral("0"));
    EXPECT_EQ(s.keep_last, 1);
    EXPECT_EQ(s.fast_mode_var, 1);
    EXPECT_EQ(s.precise_mode_var, 0);
    EXPECT_EQ(s.encode_preset_var, QStringLiteral("fast"));
    EXPECT_EQ(s.audio_bitrate_entry, QStringLiteral("192k"));
    EXPECT_EQ(s.open_folder_var, 0);
    // The default gives way to a small machine: 4 threads with 8 processors, but 2 when there are
    // only 2.
    EXPECT_EQ(p.options.threads, 4);
    EXPECT_EQ(parse({"a.mp3"}, 2).options.threads, 2);
}

TEST(CliOptions, EveryOptionReachesItsValue)
{
    // Mixes both spellings, "--name value" and "--name=value". The odd values are deliberate: " 3"
    // must keep its blank, "-5" must be taken as the value of --head although it starts with a
    // dash, and "x9" must pass unjudged. After "--" everything is a path, so "--odd.mp3" isn't
    // reported as an unknown option.
    const CliParse p = parse({"--recursive", "--out", "/o", "--method=random", "--min", " 3", "--max", "x9",
                              "--head", "-5", "--tail=1_0", "--no-keep-last", "--mode", "precise",
                              "--preset", "slow", "--crf", "18.5", "--audio-bitrate", "128k",
                              "--threads", "16", "--open", "--dry-run", "--trim-only", "dir", "--", "--odd.mp3"});
    // Stops the test here if parsing failed, printing the parser's own message, since the options
    // below mean something only for a run.
    ASSERT_EQ(p.kind, CliParse::Kind::Run) << qPrintable(p.error);
    const CliOptions &o = p.options;
    EXPECT_TRUE(o.recursive);
    EXPECT_EQ(o.params.include_subfolders, 1);
    EXPECT_EQ(o.params.out_entry, QStringLiteral("/o"));
    EXPECT_EQ(o.params.split_method, split::SplitMethod::RandomSeconds);
    EXPECT_EQ(o.params.min_seconds_entry, QStringLiteral(" 3"));
    EXPECT_EQ(o.params.max_seconds_entry, QStringLiteral("x9")); // read later, as the window does
    EXPECT_EQ(o.params.trim_head_entry, QStringLiteral("-5"));
    EXPECT_EQ(o.params.trim_tail_entry, QStringLiteral("1_0"));
    EXPECT_EQ(o.params.keep_last, 0);
    EXPECT_EQ(o.params.precise_mode_var, 1);
    EXPECT_EQ(o.params.fast_mode_var, 0);
    EXPECT_EQ(o.params.encode_preset_var, QStringLiteral("slow"));
    EXPECT_EQ(o.params.encode_crf_entry, QStringLiteral("18.5"));
    EXPECT_EQ(o.params.audio_bitrate_entry, QStringLiteral("128k"));
    EXPECT_EQ(o.threads, 8); // at most the processor count
    EXPECT_EQ(o.params.open_folder_var, 1);
    EXPECT_TRUE(o.dry_run);
    EXPECT_TRUE(o.trim_only);
    EXPECT_EQ(o.paths, (QStringList{QStringLiteral("dir"), QStringLiteral("--odd.mp3")}));
    // Fast mode is on by default, so choosing normal has to clear it and not merely leave precise
    // mode off.
    EXPECT_EQ(parse({"--mode", "normal", "a"}).options.params.fast_mode_var, 0);
    EXPECT_EQ(parse({"--tool-timeout", "2.5", "a"}).options.params.tool_silence_entry, QStringLiteral("2.5"));
    EXPECT_EQ(parse({"--help"}).kind, CliParse::Kind::Help);
    EXPECT_EQ(parse({"--version"}).kind, CliParse::Kind::Version);
}

TEST(CliOptions, ChaptersAndTheReport)
{
    EXPECT_EQ(parse({"--method", "chapters", "--report", "a"}).options.params.split_method,
              split::SplitMethod::Chapters);
    EXPECT_EQ(parse({"--method", "cue", "a.cue"}).options.params.split_method, split::SplitMethod::Cue);
    EXPECT_EQ(parse({"--report", "a"}).options.params.piece_report_var, 1);
    EXPECT_EQ(parse({"a"}).options.params.piece_report_var, 0);
    EXPECT_EQ(parse({"a"}).options.params.piece_tags_var, 1);
    EXPECT_EQ(parse({"--no-tags", "a"}).options.params.piece_tags_var, 0);
    // Of two opposite flags the later one wins.
    EXPECT_EQ(parse({"--no-tags", "--tags", "a"}).options.params.piece_tags_var, 1);
}

// --max-size chooses the method and fills its entry; --method size keeps
// the entry's default.
TEST(CliOptions, MaxSizeChoosesTheSizeMethod)
{
    const CliParse p = parse({"--max-size", "8M", "a.mp4"});
    ASSERT_EQ(p.kind, CliParse::Kind::Run) << qPrintable(p.error);
    EXPECT_EQ(p.options.params.split_method, split::SplitMethod::MaxSize);
    EXPECT_EQ(p.options.params.max_size_entry, QStringLiteral("8M"));
    const CliParse by_method = parse({"--method", "size", "a.mp4"});
    EXPECT_EQ(by_method.options.params.split_method, split::SplitMethod::MaxSize);
    EXPECT_EQ(by_method.options.params.max_size_entry, QStringLiteral("25M"));
    // A path is present, so what is refused is the option standing last with no value after it.
    EXPECT_EQ(parse({"a.mp4", "--max-size"}).kind, CliParse::Kind::UsageError);
}

TEST(CliOptions, SnapOptionsFillTheSnapEntries)
{
    // One option does two things: --snap-silence switches snapping on and its value becomes the
    // radius. "-42" again shows that a leading dash doesn't turn a value into an option.
    const CliParse p = parse({"--snap-silence", "3", "--silence-db", "-42", "--silence-min=0.6", "a.mp3"});
    ASSERT_EQ(p.kind, CliParse::Kind::Run) << qPrintable(p.error);
    EXPECT_EQ(p.options.params.snap_silence_var, 1);
    EXPECT_EQ(p.options.params.snap_radius_entry, QStringLiteral("3"));
    EXPECT_EQ(p.options.params.silence_db_entry, QStringLiteral("-42"));
    EXPECT_EQ(p.options.params.silence_min_entry, QStringLiteral("0.6"));
    // Off unless asked for; the other two alone change nothing else.
    const CliParse off = parse({"--silence-db", "-50", "a.mp3"});
    EXPECT_EQ(off.options.params.snap_silence_var, 0);
    EXPECT_EQ(off.options.params.snap_radius_entry, QStringLiteral("5"));
    EXPECT_EQ(parse({"a.mp3", "--snap-silence"}).kind, CliParse::Kind::UsageError);
}

TEST(CliOptions, BadValuesAreUsageErrors)
{
    // Covers unknown words, numbers out of range or not whole, "inf" as a timeout, a missing
    // value, an unknown option, a value given to a plain flag, and finally an empty command line,
    // which names nothing to work on.
    const std::vector<std::vector<const char *>> bad = {
        {"--method", "sideways", "a"}, {"--mode", "turbo", "a"},  {"--threads", "two", "a"},
        {"--threads", "0", "a"},       {"--threads", "2.5", "a"}, {"--preset", "quick", "a"},
        {"--parts"},                   {"--frobnicate", "a"},     {"--open=yes", "a"},
        {"--tool-timeout", "-1", "a"}, {"--tool-timeout", "soon", "a"}, {"--tool-timeout", "inf", "a"},
        {},
    };
    for (const auto &args : bad) {
        // The list is built by hand because parse takes an initializer_list, which can't be made
        // from a vector at run time.
        QStringList list;
        for (const char *arg : args)
            list << QString::fromUtf8(arg);
        const CliParse p = parse_cli(list, 4);
        EXPECT_EQ(p.kind, CliParse::Kind::UsageError) << qPrintable(list.join(QLatin1Char(' ')));
        EXPECT_FALSE(p.error.isEmpty());
    }
    // Pins the whole message, including the list of accepted methods, so adding a method to that
    // list changes this text as well.
    EXPECT_EQ(parse({"--method", "sideways", "a"}).error,
              QStringLiteral("未知的分割方式：sideways（可用 equal、fixed、random、chapters、cue、size）"));
}

// Every status the program can end with is told, the signals' too.
TEST(CliOptions, HelpTellsEveryExitStatus)
{
    const QString help = cli_usage();
    const QString statuses = help.mid(help.indexOf(QStringLiteral("退出码")));
    for (const char *status : {"0", "1", "2", "129", "130", "141", "143"}) {
        // The status must follow a non-digit or the start and be followed by a blank. Otherwise
        // "1" would be found inside "141 " and "0" inside "130 ", and a missing status would go
        // unnoticed.
        EXPECT_TRUE(statuses.contains(QRegularExpression(QStringLiteral("(^|\\D)%1 ").arg(QString::fromUtf8(status)))))
            << status << "\n" << statuses.toStdString();
    }
}

TEST(CliOptions, ThreadsAboveTheProcessorsAreLoweredAndSaidSo)
{
    EXPECT_EQ(parse({"--threads", "1000", "a"}, 8).options.hints,
              QStringList{QStringLiteral("[提示] 线程数“1000”超过 CPU 核心数 8，按 8 个线程处理")});
    EXPECT_EQ(parse({"--threads", "1000", "a"}, 8).options.threads, 8);
    // The last one counts.
    EXPECT_TRUE(parse({"--threads", "1000", "--threads", "8", "a"}, 8).options.hints.isEmpty());
}

TEST(CliOptions, ListsAndShards)
{
    // No path is given, yet this is a run: a list named by --files-from is enough, and "-" is
    // accepted as its value.
    const CliParse listed = parse({"--files-from", "-", "--null", "--shard=2/3"});
    ASSERT_EQ(listed.kind, CliParse::Kind::Run) << qPrintable(listed.error);
    EXPECT_EQ(listed.options.files_from, QStringList{QStringLiteral("-")});
    EXPECT_TRUE(listed.options.null_separated);
    // Must hold before the arrows below read through it.
    ASSERT_TRUE(listed.options.shard);
    EXPECT_EQ(listed.options.shard->index, 2);
    EXPECT_EQ(listed.options.shard->count, 3);

    // Shares count from 1, so 0/2 and 3/2 both fall outside. The others have no shares at all, the
    // wrong number of slashes, a sign, letters, a leading blank, or a count too big for a 32-bit
    // integer.
    for (const char *bad : {"0/2", "3/2", "1/0", "1", "1/2/3", "-1/2", "a/b", " 1/2", "1/99999999999"})
        EXPECT_EQ(parse({"--shard", bad, "a"}).kind, CliParse::Kind::UsageError) << bad;
    EXPECT_EQ(parse({"--shard", "0/2", "a"}).error, QStringLiteral("分片“0/2”无效：应为 K/N，N 为正整数，K 从 1 到 N"));
    EXPECT_EQ(parse({"--null", "a"}).error, QStringLiteral("--null 只能与 --files-from 一起使用"));
}

// Every list, cut into N shares: each file in exactly one share, in list
// order within it, and shares that differ by one file at most.
TEST(Shards, DisjointAndTogetherTheWholeList)
{
    // Sizes from 0 and counts up to 5 include lists shorter than the number of shares, where some
    // shares must come out empty.
    for (int size = 0; size <= 9; ++size) {
        QStringList files;
        for (int i = 0; i < size; ++i)
            files << QStringLiteral("/m/ep%1.mp3").arg(i + 1);
        for (int count = 1; count <= 5; ++count) {
            QStringList together;
            // Starting values are the opposite extremes, so the first share replaces both: no
            // share can be larger than the list or smaller than 0.
            qsizetype smallest = size;
            qsizetype largest = 0;
            for (int index = 1; index <= count; ++index) {
                const QStringList share = shard_of(files, {index, count});
                // Looking up positions with indexOf works because the generated names are all
                // different.
                for (qsizetype i = 1; i < share.size(); ++i)
                    EXPECT_LT(files.indexOf(share[i - 1]), files.indexOf(share[i]));
                together << share;
                smallest = std::min(smallest, share.size());
                largest = std::max(largest, share.size());
            }
            // Joined shares aren't in list order, so both sides are sorted. Equality then shows
            // that no file is missing and none appears twice.
            std::sort(together.begin(), together.end());
            QStringList whole = files;
            std::sort(whole.begin(), whole.end());
            EXPECT_EQ(together, whole) << size << " files in " << count;
            EXPECT_LE(largest - smallest, 1);
        }
    }
    const QStringList seven = QStringLiteral("1 2 3 4 5 6 7").split(QLatin1Char(' '));
    // Files are dealt out in turn: share 2 of 3 takes the 2nd and 5th of seven. Cutting into
    // consecutive blocks would pass the checks above but fail here.
    EXPECT_EQ(shard_of(seven, {2, 3}), (QStringList{QStringLiteral("2"), QStringLiteral("5")}));
}

TEST(PathLists, LinesOrNulSeparated)
{
    // A leading UTF-8 byte order mark, the carriage return and the empty line vanish, while the
    // blanks of a name stay. The literal is in two pieces because the "a" would otherwise be read
    // as part of the hex escape.
    EXPECT_EQ(path_list("\xEF\xBB\xBF" "a.mp3\r\n\n dir with blanks /\n中文.mp3", false),
              (QStringList{QStringLiteral("a.mp3"), QStringLiteral(" dir with blanks /"), QStringLiteral("中文.mp3")}));
    // With NUL as separator a newline belongs to the name, and the empty entry between two NULs is
    // dropped. The length 22 is explicit, since a QByteArray made from the bare literal would end
    // at the first NUL.
    EXPECT_EQ(path_list(QByteArray("line\nbreak.mp3\0\0b.mp3\0", 22), true),
              (QStringList{QStringLiteral("line\nbreak.mp3"), QStringLiteral("b.mp3")}));
    EXPECT_TRUE(path_list("\n\r\n", false).isEmpty());
}

} // namespace

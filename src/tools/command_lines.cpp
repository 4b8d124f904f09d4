#include "tools/command_lines.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/tool_locator.h"
#include "tools/runner.h"

#include <QFileInfo>

namespace mirdavel::tools {

namespace {

using platform::absolute_media_path;
using platform::parent_folder;

const QString ARG_SS = QStringLiteral("-ss");
const QString ARG_TO = QStringLiteral("-to");
const QString ARG_T = QStringLiteral("-t");

QString find_ffmpeg()
{
    return platform::require_tool(platform::get_ff_paths().ffmpeg, QStringLiteral("ffmpeg"));
}

QStringList command_head(const QString &ffmpeg)
{
    return QStringList{ffmpeg} + FFMPEG_COMMON_ARGS + QStringList{QStringLiteral("-y")};
}

void add_input_range(QStringList &args, double ss, std::optional<double> to)
{
    if (ss > 0.0)
        args << ARG_SS << fixed_text(ss, 3);
    if (to && *to > 0.0)
        args << ARG_TO << fixed_text(*to, 3);
}

// "-ss" and "-t" after "-i" act on the output: an exact cut after decoding.
void add_output_range(QStringList &args, double ss, std::optional<double> to)
{
    if (ss > 0.0)
        args << ARG_SS << fixed_text(ss, 3);
    if (to && *to > 0.0 && *to - ss > 0.0)
        args << ARG_T << fixed_text(*to - ss, 3);
}

bool is_one_of(const QString &extension, std::initializer_list<const char *> set)
{
    for (const char *item : set) {
        if (extension == QLatin1StringView(item))
            return true;
    }
    return false;
}

void add_precise_faststart(QStringList &args, const QString &dst)
{
    if (is_one_of(destination_extension(dst), {"m4a", "mov", "mp4"}))
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
}

QStringList segment_command(const QString &ffmpeg, const QString &src, const QString &out_pattern,
                            const QStringList &cut_rule, double ss, std::optional<double> to_time,
                            std::int64_t start_number)
{
    QStringList args = command_head(ffmpeg);
    add_input_range(args, ss, to_time);
    args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-i") << src
         << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-c")
         << QStringLiteral("copy") << QStringLiteral("-f") << QStringLiteral("segment") << cut_rule
         << QStringLiteral("-segment_time_delta") << QStringLiteral("0.05")
         << QStringLiteral("-reset_timestamps") << QStringLiteral("1")
         << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero")
         // The segment muxer ignores "-start_number" and would number every
         // run from 0, so each batch would overwrite the one before.
         << QStringLiteral("-segment_start_number") << QString::number(start_number);
    if (is_one_of(destination_extension(out_pattern), {"m4v", "mov", "mp4"}))
        args << QStringLiteral("-segment_format_options") << QStringLiteral("movflags=+faststart");
    args << out_pattern;
    return args;
}

bool needs_fallback_encoder(const ToolFailure &failure)
{
    const QString &message = failure.message();
    return message.contains(QStringLiteral("libx264"))
        && (message.contains(QStringLiteral("Unknown encoder"))
            || message.contains(QStringLiteral("unknown encoder")));
}

} // namespace

QString destination_extension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QStringList cut_command(const QString &ffmpeg, const QString &src, const QString &dst, double ss,
                        std::optional<double> to)
{
    QStringList args = command_head(ffmpeg);
    add_input_range(args, ss, to);
    args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-i") << src
         << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-c")
         << QStringLiteral("copy") << QStringLiteral("-avoid_negative_ts")
         << QStringLiteral("make_zero") << QStringLiteral("-reset_timestamps") << QStringLiteral("1")
         << dst;
    return args;
}

QStringList cut_precise_command(const QString &ffmpeg, const QString &src, const QString &dst,
                                double ss, std::optional<double> to, bool has_video,
                                const EncoderSettings &settings)
{
    QStringList args = command_head(ffmpeg);
    args << QStringLiteral("-i") << src;
    add_output_range(args, ss, to);
    if (has_video) {
        args << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
             << QStringLiteral("0:a?") << QStringLiteral("-c:v") << QStringLiteral("libx264")
             << QStringLiteral("-preset") << settings.preset << QStringLiteral("-crf")
             << whole_number_text(settings.crf) << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p");
    } else {
        args << QStringLiteral("-map") << QStringLiteral("0:a?");
    }
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << settings.audio_bitrate;
    add_precise_faststart(args, dst);
    args << dst;
    return args;
}

QStringList cut_precise_fallback_command(const QString &ffmpeg, const QString &src,
                                         const QString &dst, double ss, std::optional<double> to,
                                         const EncoderSettings &settings)
{
    QStringList args = command_head(ffmpeg);
    args << QStringLiteral("-i") << src;
    add_output_range(args, ss, to);
    args << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
         << QStringLiteral("0:a?") << QStringLiteral("-c:v") << QStringLiteral("mpeg4")
         << QStringLiteral("-q:v") << QStringLiteral("4") << QStringLiteral("-c:a")
         << QStringLiteral("aac") << QStringLiteral("-b:a") << settings.audio_bitrate;
    add_precise_faststart(args, dst);
    args << dst;
    return args;
}

QStringList segment_fixed_time_command(const QString &ffmpeg, const QString &src,
                                       const QString &out_pattern, double seg_time, double ss,
                                       std::optional<double> to_time, std::int64_t start_number)
{
    return segment_command(ffmpeg, src, out_pattern,
                           {QStringLiteral("-segment_time"), fixed_text(seg_time, 6)}, ss, to_time,
                           start_number);
}

QStringList segment_times_command(const QString &ffmpeg, const QString &src,
                                  const QString &out_pattern, const std::vector<double> &times,
                                  double ss, std::optional<double> to_time,
                                  std::int64_t start_number)
{
    QString joined;
    joined.reserve(static_cast<qsizetype>(times.size()) * 12);
    for (const double t : times) {
        if (!joined.isEmpty())
            joined += QLatin1Char(',');
        joined += fixed_text(t, 6);
    }
    return segment_command(ffmpeg, src, out_pattern, {QStringLiteral("-segment_times"), joined}, ss,
                           to_time, start_number);
}

void run_ffmpeg_cut(const Runner &runner, const QString &src, const QString &dst, double ss, std::optional<double> to)
{
    const QString ffmpeg = find_ffmpeg();
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    runner.run_ffmpeg(cut_command(ffmpeg, absolute_media_path(src), destination, ss, to),
                      RunOutputs::file(destination));
}

void run_ffmpeg_cut_precise(const Runner &runner, const QString &src, const QString &dst, double ss,
                            std::optional<double> to, bool has_video,
                            const EncoderSettings &settings)
{
    const QString ffmpeg = find_ffmpeg();
    const QString source = absolute_media_path(src);
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    try {
        runner.run_ffmpeg(cut_precise_command(ffmpeg, source, destination, ss, to, has_video, settings),
                          RunOutputs::file(destination));
    } catch (const ToolFailure &failure) {
        if (!has_video || !needs_fallback_encoder(failure))
            throw;
        // This ffmpeg lacks H.264: MPEG-4 Part 2 plays nearly everywhere.
        runner.run_ffmpeg(cut_precise_fallback_command(ffmpeg, source, destination, ss, to, settings),
                          RunOutputs::file(destination));
    }
}

void run_ffmpeg_segment_fixed_time(const Runner &runner, const QString &src, const QString &out_pattern, double seg_time,
                                   double ss, std::optional<double> to_time,
                                   std::int64_t start_number)
{
    const QString ffmpeg = find_ffmpeg();
    const QString pattern = absolute_media_path(out_pattern);
    runner.make_dirs(parent_folder(pattern));
    runner.run_ffmpeg(segment_fixed_time_command(ffmpeg, absolute_media_path(src), pattern, seg_time, ss,
                                          to_time, start_number),
                      RunOutputs::segments(pattern, start_number));
}

void run_ffmpeg_segment_times(const Runner &runner, const QString &src, const QString &out_pattern,
                              const std::vector<double> &times, double ss,
                              std::optional<double> to_time, std::int64_t start_number)
{
    if (times.empty())
        throw ToolFailure(QStringLiteral("segment_times 为空"));
    const QString ffmpeg = find_ffmpeg();
    const QString pattern = absolute_media_path(out_pattern);
    runner.make_dirs(parent_folder(pattern));
    runner.run_ffmpeg(segment_times_command(ffmpeg, absolute_media_path(src), pattern, times, ss, to_time,
                                     start_number),
                      RunOutputs::segments(pattern, start_number));
}

QString _pattern_to_first_file(const QString &out_pattern, std::int64_t start_number)
{
    // Read the pattern token by token as the muxer does, so "%%05d" (an
    // escaped percent sign before "05d") is no placeholder.
    const auto expand = [&out_pattern](QStringView placeholder, const QString &number) {
        QString result;
        bool replaced = false;
        for (qsizetype i = 0; i < out_pattern.size(); ++i) {
            const QStringView rest = QStringView(out_pattern).mid(i);
            if (rest.startsWith(u"%%")) {
                result += QLatin1Char('%');
                ++i;
            } else if (rest.startsWith(placeholder)) {
                result += number;
                replaced = true;
                i += placeholder.size() - 1;
            } else {
                result += out_pattern.at(i);
            }
        }
        return replaced ? std::optional<QString>(result) : std::nullopt;
    };
    if (auto padded = expand(u"%05d", QStringLiteral("%1").arg(start_number, 5, 10, QLatin1Char('0'))))
        return *padded;
    if (auto plain = expand(u"%d", QString::number(start_number)))
        return *plain;
    return out_pattern;
}

} // namespace mirdavel::tools

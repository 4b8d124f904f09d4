#include "tools/command_lines.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/tool_locator.h"
#include "tools/runner.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace mirdavel::tools {

namespace {

using platform::absolute_media_path;
using platform::parent_folder;

const QString ARG_SS = QStringLiteral("-ss");
const QString ARG_TO = QStringLiteral("-to");
const QString ARG_T = QStringLiteral("-t");

// A piece holding less than this share of its planned length, and missing
// more than the slack, lacks content the source should have had there. The
// slack spares a last piece whose source ends a few frames before its
// container says.
constexpr double FAR_SHORT_SHARE = 0.5;
constexpr double FAR_SHORT_SLACK = 1.0;

QString find_ffmpeg()
{
    return platform::require_tool(platform::get_ff_paths().ffmpeg, QStringLiteral("ffmpeg"));
}

CopySource absolute_source(const CopySource &src)
{
    return {absolute_media_path(src.path), src.left_out};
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

// The re-encoding cut seeks on its input: ffmpeg jumps to the keyframe
// before "-ss" and decodes only from there, dropping what comes before the
// position, so the piece holds the same frames as a cut after decoding the
// whole source from its start, at a fraction of the work. "-t" after "-i"
// then ends it exactly.
void add_precise_range(QStringList &args, const QString &src, double ss, std::optional<double> to)
{
    if (ss > 0.0)
        args << ARG_SS << fixed_text(ss, 3);
    args << QStringLiteral("-i") << src;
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

// The iPod muxer (m4a, m4b) refuses data streams, and MP4 audio books keep
// their chapter list in one.
void drop_data_for_ipod(QStringList &args, const QString &dst)
{
    if (is_one_of(destination_extension(dst), {"m4a", "m4b"}))
        args << QStringLiteral("-map") << QStringLiteral("-0:d");
}

// The MOV family's muxer writes the source's chapter list as a track of its
// own, chapters past the piece's end included, so a copied piece would claim
// their length; the source's chapters stay out of such pieces.
void drop_chapters_for_mov(QStringList &args, const QString &dst)
{
    if (is_mov_family(destination_extension(dst)))
        args << QStringLiteral("-map_chapters") << QStringLiteral("-1");
}

void leave_out_streams(QStringList &args, const CopySource &src)
{
    for (const int stream : src.left_out)
        args << QStringLiteral("-map") << QStringLiteral("-0:%1").arg(stream);
}

// A stream-copied FLAC piece keeps the source's length in its header; the
// lossless encoder writes the piece's own.
void add_flac_encoder(QStringList &args, const QString &dst)
{
    if (destination_extension(dst) == QLatin1StringView("flac"))
        args << QStringLiteral("-c:a") << QStringLiteral("flac");
}

// A finished run's outputs get their final names only when ffmpeg wrote
// media into them: a run can end well and still write nothing usable (a
// window past the real end of a damaged or replaced file).
void check_written(const QString &file, std::optional<double> written, std::optional<double> planned)
{
    const QString name = QFileInfo(file).fileName();
    if (!written || *written <= 0.0)
        throw ToolFailure(QCoreApplication::translate("Tools", "片段“%1”没有写入任何音频或视频内容").arg(name));
    if (planned && *written < *planned * FAR_SHORT_SHARE && *planned - *written > FAR_SHORT_SLACK) {
        throw ToolFailure(QCoreApplication::translate("Tools", "片段“%1”只写入 %2 秒，应有约 %3 秒（源文件的内容可能不完整）")
                              .arg(name, fixed_text(*written, 3), fixed_text(*planned, 3)));
    }
}

void commit_cut(FinishedRun run, const QString &dst, double ss, std::optional<double> to)
{
    if (run.report().known) {
        std::optional<double> planned;
        if (to && *to > ss)
            planned = *to - ss;
        check_written(dst, run.report().written_seconds, planned);
    }
    run.commit();
}

// A dry run writes nothing: it counts the pieces the run was to write.
std::int64_t commit_segments(FinishedRun run, std::optional<std::int64_t> planned = std::nullopt,
                             double ss = 0.0, std::vector<ListedPiece> *listed = nullptr)
{
    const RunReport &report = run.report();
    if (!report.known)
        return planned.value_or(0);
    {
        if (report.pieces.empty())
            throw ToolFailure(QCoreApplication::translate("Tools", "分段切割没有写出任何片段"));
        for (const RunReport::Piece &piece : report.pieces)
            check_written(piece.path, piece.end - piece.start, std::nullopt);
    }
    const auto written = static_cast<std::int64_t>(report.pieces.size());
    run.commit();
    // The muxer's times count from where the run began reading.
    if (listed) {
        for (const RunReport::Piece &piece : report.pieces)
            listed->push_back({piece.path, ss + piece.start, ss + piece.end});
    }
    return written;
}

QStringList segment_command(const QString &ffmpeg, const CopySource &src, const QString &out_pattern,
                            const QStringList &cut_rule, double ss, std::optional<double> to_time,
                            std::int64_t start_number)
{
    QStringList args = command_head(ffmpeg);
    add_input_range(args, ss, to_time);
    args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-i") << src.path
         << QStringLiteral("-map") << QStringLiteral("0");
    leave_out_streams(args, src);
    drop_data_for_ipod(args, out_pattern);
    drop_chapters_for_mov(args, out_pattern);
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-f")
         << QStringLiteral("segment") << cut_rule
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

bool is_mov_family(const QString &extension)
{
    return is_one_of(extension, {"3gp", "m4a", "m4b", "m4v", "mov", "mp4"});
}

QString destination_extension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QStringList cut_command(const QString &ffmpeg, const CopySource &src, const QString &dst, double ss,
                        std::optional<double> to)
{
    QStringList args = command_head(ffmpeg);
    add_input_range(args, ss, to);
    args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-i") << src.path
         << QStringLiteral("-map") << QStringLiteral("0");
    leave_out_streams(args, src);
    drop_data_for_ipod(args, dst);
    drop_chapters_for_mov(args, dst);
    args << QStringLiteral("-c") << QStringLiteral("copy");
    add_flac_encoder(args, dst);
    args << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero")
         << QStringLiteral("-reset_timestamps") << QStringLiteral("1") << dst;
    return args;
}

QStringList cut_precise_command(const QString &ffmpeg, const QString &src, const QString &dst,
                                double ss, std::optional<double> to, bool has_video,
                                const EncoderSettings &settings)
{
    QStringList args = command_head(ffmpeg);
    add_precise_range(args, src, ss, to);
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
    add_precise_range(args, src, ss, to);
    args << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
         << QStringLiteral("0:a?") << QStringLiteral("-c:v") << QStringLiteral("mpeg4")
         << QStringLiteral("-q:v") << QStringLiteral("4") << QStringLiteral("-c:a")
         << QStringLiteral("aac") << QStringLiteral("-b:a") << settings.audio_bitrate;
    add_precise_faststart(args, dst);
    args << dst;
    return args;
}

QStringList segment_fixed_time_command(const QString &ffmpeg, const CopySource &src,
                                       const QString &out_pattern, double seg_time, double ss,
                                       std::optional<double> to_time, std::int64_t start_number)
{
    return segment_command(ffmpeg, src, out_pattern,
                           {QStringLiteral("-segment_time"), fixed_text(seg_time, 6)}, ss, to_time,
                           start_number);
}

QStringList segment_times_command(const QString &ffmpeg, const CopySource &src,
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

void run_ffmpeg_cut(const Runner &runner, const CopySource &src, const QString &dst, double ss, std::optional<double> to)
{
    const QString ffmpeg = find_ffmpeg();
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    commit_cut(runner.run_ffmpeg(cut_command(ffmpeg, absolute_source(src), destination, ss, to),
                                 RunOutputs::file(destination)),
               destination, ss, to);
}

void run_ffmpeg_cut_precise(const Runner &runner, const QString &src, const QString &dst, double ss,
                            std::optional<double> to, bool has_video,
                            const EncoderSettings &settings)
{
    const QString ffmpeg = find_ffmpeg();
    const QString source = absolute_media_path(src);
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    FinishedRun run;
    try {
        run = runner.run_ffmpeg(cut_precise_command(ffmpeg, source, destination, ss, to, has_video, settings),
                                RunOutputs::file(destination));
    } catch (const ToolFailure &failure) {
        if (!has_video || !needs_fallback_encoder(failure))
            throw;
        // This ffmpeg lacks H.264: MPEG-4 Part 2 plays nearly everywhere.
        run = runner.run_ffmpeg(cut_precise_fallback_command(ffmpeg, source, destination, ss, to, settings),
                                RunOutputs::file(destination));
    }
    commit_cut(std::move(run), destination, ss, to);
}

std::int64_t run_ffmpeg_segment_fixed_time(const Runner &runner, const CopySource &src, const QString &out_pattern, double seg_time,
                                           double ss, std::optional<double> to_time,
                                           std::int64_t start_number, std::vector<ListedPiece> *listed)
{
    const QString ffmpeg = find_ffmpeg();
    const QString pattern = absolute_media_path(out_pattern);
    runner.make_dirs(parent_folder(pattern));
    return commit_segments(runner.run_ffmpeg(segment_fixed_time_command(ffmpeg, absolute_source(src), pattern,
                                                                        seg_time, ss, to_time, start_number),
                                             RunOutputs::segments(pattern, start_number)),
                           std::nullopt, ss, listed);
}

std::int64_t run_ffmpeg_segment_times(const Runner &runner, const CopySource &src, const QString &out_pattern,
                                      const std::vector<double> &times, double ss,
                                      std::optional<double> to_time, std::int64_t start_number,
                                      std::optional<std::int64_t> keep, std::vector<ListedPiece> *listed)
{
    if (times.empty())
        throw ToolFailure(QCoreApplication::translate("Tools", "segment_times 为空"));
    const QString ffmpeg = find_ffmpeg();
    const QString pattern = absolute_media_path(out_pattern);
    runner.make_dirs(parent_folder(pattern));
    return commit_segments(runner.run_ffmpeg(segment_times_command(ffmpeg, absolute_source(src), pattern, times,
                                                                   ss, to_time, start_number),
                                             RunOutputs::segments(pattern, start_number, keep)),
                           keep.value_or(static_cast<std::int64_t>(times.size()) + 1), ss, listed);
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

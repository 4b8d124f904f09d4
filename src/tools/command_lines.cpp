#include "tools/command_lines.h"

#include "tools/command_parts.h"

#include "common/number_text.h"
#include "outputs/run_outputs.h"

#include <QFileInfo>


namespace mirdavel::tools {

namespace {

const QString ARG_SS = QStringLiteral("-ss");
const QString ARG_TO = QStringLiteral("-to");
const QString ARG_T = QStringLiteral("-t");

// A cut's time to the microsecond, with at least the millisecond's three
// decimals ("12.500", "0.013333").
QString cut_time_text(double seconds)
{
    QString text = fixed_text(seconds, 6);
    while (text.endsWith(QLatin1Char('0')) && text.size() - text.indexOf(QLatin1Char('.')) > 4)
        text.chop(1);
    return text;
}

// The length of a re-encoded piece, from its two ends as written: the
// piece before ends where this one begins, to the sample.
void add_precise_length(QStringList &args, double ss, std::optional<double> to)
{
    if (to && *to > 0.0 && *to - ss > 0.0)
        args << ARG_T << cut_time_text(round6(*to) - round6(ss > 0.0 ? ss : 0.0));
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
        args << ARG_SS << cut_time_text(ss);
    args << QStringLiteral("-i") << src;
    add_precise_length(args, ss, to);
}

bool is_one_of(const QString &extension, std::initializer_list<const char *> set)
{
    for (const char *item : set) {
        if (extension == QLatin1StringView(item))
            return true;
    }
    return false;
}

// The MP4 family's edit list, which trims the encoder's priming and its
// last frame's padding, counts in the movie's time scale: at the muxer's
// default of 1000 a piece would lose up to a millisecond's samples at its
// end. This one is a whole multiple of every common sample rate (8 kHz to
// 96 kHz, 44.1 kHz's family too).
constexpr const char *EXACT_MOVIE_TIMESCALE = "14112000";

void add_precise_faststart(QStringList &args, const QString &dst)
{
    if (is_one_of(destination_extension(dst), {"m4a", "mov", "mp4"})) {
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-movie_timescale")
             << QLatin1StringView(EXACT_MOVIE_TIMESCALE);
    }
}

// The iPod muxer (m4a, m4b) refuses data streams, and MP4 audio books keep
// their chapter list in one.
void drop_data_for_ipod(QStringList &args, const QString &dst, int input = 0)
{
    if (is_one_of(destination_extension(dst), {"m4a", "m4b"}))
        args << QStringLiteral("-map") << QStringLiteral("-%1:d").arg(input);
}

// The MOV family's muxer writes the source's chapter list as a track of its
// own, chapters past the piece's end included, so a copied piece would claim
// their length; the source's chapters stay out of such pieces.
void drop_chapters_for_mov(QStringList &args, const QString &dst)
{
    if (is_mov_family(destination_extension(dst)))
        args << QStringLiteral("-map_chapters") << QStringLiteral("-1");
}

// Output options: a tag in the file's global tags and, for Ogg, on its
// audio streams, where players read them (and where a copy keeps the
// source stream's own title over the global one).
void add_tags(QStringList &args, const QString &dst, const PieceTags &tags)
{
    const bool on_streams = is_ogg_family(destination_extension(dst));
    const std::pair<const char *, const QString *> entries[] = {
        {"track", &tags.track},   {"title", &tags.title}, {"album", &tags.album},
        {"artist", &tags.artist}, {"date", &tags.date},   {"genre", &tags.genre},
    };
    for (const auto &[key, value] : entries) {
        if (value->isEmpty())
            continue;
        const QString pair = QLatin1StringView(key) + QLatin1Char('=') + *value;
        args << QStringLiteral("-metadata") << pair;
        if (on_streams)
            args << QStringLiteral("-metadata:s:a") << pair;
    }
}

// A run of several outputs reports what it muxed into each at "verbose".
QStringList verbose_head(const QString &ffmpeg)
{
    QStringList args{ffmpeg};
    for (const QString &arg : FFMPEG_COMMON_ARGS)
        args << (arg == QLatin1StringView("error") ? QStringLiteral("verbose") : arg);
    args << QStringLiteral("-y");
    return args;
}

void leave_out_streams(QStringList &args, const CopySource &src, int input = 0)
{
    for (const int stream : src.left_out)
        args << QStringLiteral("-map") << QStringLiteral("-%1:%2").arg(input).arg(stream);
}

// A stream-copied FLAC piece keeps the source's length in its header; the
// lossless encoder writes the piece's own.
void add_flac_encoder(QStringList &args, const QString &dst)
{
    if (destination_extension(dst) == QLatin1StringView("flac"))
        args << QStringLiteral("-c:a") << QStringLiteral("flac");
}

// The output of a segment run that reads input `input`. In a run of
// several sources, each output takes the metadata and chapters of its own
// input: by default ffmpeg gives every output those of the first input.
void add_segment_output(QStringList &args, const CopySource &src, const QString &out_pattern,
                        const QStringList &cut_rule, std::int64_t start_number, int input, bool own_input)
{
    args << QStringLiteral("-map") << QString::number(input);
    leave_out_streams(args, src, input);
    drop_data_for_ipod(args, out_pattern, input);
    drop_chapters_for_mov(args, out_pattern);
    if (own_input) {
        args << QStringLiteral("-map_metadata") << QString::number(input);
        if (!is_mov_family(destination_extension(out_pattern)))
            args << QStringLiteral("-map_chapters") << QString::number(input);
    }
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-f")
         << QStringLiteral("segment") << cut_rule
         << QStringLiteral("-segment_time_delta") << default_number_text(SEGMENT_TIME_DELTA)
         << QStringLiteral("-reset_timestamps") << QStringLiteral("1")
         << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero")
         // The segment muxer ignores "-start_number" and would number every
         // run from 0, so each batch would overwrite the one before.
         << QStringLiteral("-segment_start_number") << QString::number(start_number);
    const QString extension = destination_extension(out_pattern);
    QStringList piece_options;
    if (is_one_of(extension, {"m4v", "mov", "mp4"}))
        piece_options << QStringLiteral("movflags=+faststart");
    // A piece of video begins at its keyframe, and the sound that plays
    // with the frames before it in decoding order gets times before zero;
    // the MOV muxer would hide that sound behind an edit list, so a join
    // lost it. Shifted, every stream keeps its place against the others.
    if (is_mov_family(extension))
        piece_options << QStringLiteral("avoid_negative_ts=make_zero");
    if (!piece_options.isEmpty())
        args << QStringLiteral("-segment_format_options") << piece_options.join(QLatin1Char(':'));
    args << out_pattern;
}

QStringList segment_command(const QString &ffmpeg, const CopySource &src, const QString &out_pattern,
                            const QStringList &cut_rule, double ss, std::optional<double> to_time,
                            std::int64_t start_number)
{
    QStringList args = command_head(ffmpeg);
    add_input_range(args, ss, to_time);
    args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-i") << src.path;
    add_segment_output(args, src, out_pattern, cut_rule, start_number, 0, false);
    return args;
}

QStringList fixed_time_rule(double seg_time)
{
    return {QStringLiteral("-segment_time"), fixed_text(seg_time, 6)};
}

// A run to the end of a source whose length nobody read: the demuxer
// warns when the source holds less than its header says, and nothing else
// would tell.
void hear_warnings_without_end(QStringList &args)
{
    const qsizetype level = args.indexOf(QStringLiteral("-loglevel")) + 1;
    args[level] = QStringLiteral("warning");
}

void add_cut_input(QStringList &args, const CopySource &src, double ss, std::optional<double> to)
{
    add_input_range(args, ss, to);
    args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-i") << src.path;
}

// A piece's own cut reads its times to the microsecond: a cue sheet's frame
// (1/75 s) is a whole number of samples that milliseconds would miss.
void add_piece_input(QStringList &args, const CopySource &src, double ss, std::optional<double> to)
{
    if (ss > 0.0)
        args << ARG_SS << cut_time_text(ss);
    if (to && *to > 0.0)
        args << ARG_TO << cut_time_text(*to);
    args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-i") << src.path;
}

// How the audio of a piece is written. A lossless source's own encoder
// cuts it at the sample. A copy that starts inside the source leaves out the
// audio packets before the cut, which seeking reads (an Ogg page, a
// Matroska cluster, the keyframe of the video): kept, they would play again
// at the end of the piece before. Video still begins at its keyframe. An MP3
// piece that starts inside the source has no LAME header, whose encoder
// delay would make every player drop its first 529 samples.
void add_piece_audio(QStringList &args, const CopySource &src, const QString &dst, double ss)
{
    if (!src.audio_encoder.isEmpty()) {
        args << QStringLiteral("-c:a") << src.audio_encoder;
        return;
    }
    if (destination_extension(dst) == QLatin1StringView("flac")) {
        add_flac_encoder(args, dst);
        return;
    }
    if (ss <= 0.0)
        return;
    args << QStringLiteral("-copypriorss:a") << QStringLiteral("0");
    if (destination_extension(dst) == QLatin1StringView("mp3"))
        args << QStringLiteral("-write_xing") << QStringLiteral("0");
}

// The output of the cut that reads input `input`. In a run of several
// cuts, each output takes the metadata and chapters of its own input: by
// default ffmpeg gives every output those of the first input, another
// source's tags and chapters whose times are not its own.
void add_cut_output(QStringList &args, const CopySource &src, const QString &dst, double ss, int input,
                    bool own_chapters, const PieceTags &tags)
{
    args << QStringLiteral("-map") << QString::number(input);
    leave_out_streams(args, src, input);
    drop_data_for_ipod(args, dst, input);
    drop_chapters_for_mov(args, dst);
    if (own_chapters)
        args << QStringLiteral("-map_metadata") << QString::number(input);
    if (own_chapters && !is_mov_family(destination_extension(dst)))
        args << QStringLiteral("-map_chapters") << QString::number(input);
    args << QStringLiteral("-c") << QStringLiteral("copy");
    add_piece_audio(args, src, dst, ss);
    add_tags(args, dst, tags);
    args << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero")
         << QStringLiteral("-reset_timestamps") << QStringLiteral("1") << dst;
}

} // namespace

bool is_ogg_family(const QString &extension)
{
    return is_one_of(extension, {"oga", "ogg", "opus"});
}

bool is_pcm_family(const QString &extension)
{
    return is_one_of(extension, {"aif", "aifc", "aiff", "wav"});
}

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
                        std::optional<double> to, const PieceTags &tags)
{
    QStringList args = command_head(ffmpeg);
    add_piece_input(args, src, ss, to);
    add_cut_output(args, src, dst, ss, 0, false, tags);
    return args;
}

QStringList shared_cut_command(const QString &ffmpeg, const CopySource &src, const std::vector<CutSpan> &cuts)
{
    std::vector<SourceCut> sourced;
    for (const CutSpan &cut : cuts)
        sourced.push_back({src, cut});
    return shared_cut_command(ffmpeg, sourced);
}

QStringList shared_cut_command(const QString &ffmpeg, const std::vector<SourceCut> &cuts)
{
    QStringList args = verbose_head(ffmpeg);
    for (const SourceCut &each : cuts)
        add_piece_input(args, each.src, each.cut.ss, each.cut.to);
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        add_cut_output(args, cuts[k].src, cuts[k].cut.dst, cuts[k].cut.ss, static_cast<int>(k), true,
                       cuts[k].cut.tags);
    }
    return args;
}

QStringList cut_precise_command(const QString &ffmpeg, const QString &src, const QString &dst,
                                double ss, std::optional<double> to, bool has_video,
                                const EncoderSettings &settings, const PieceTags &tags)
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
    add_tags(args, dst, tags);
    args << dst;
    return args;
}

QStringList shared_cut_precise_audio_command(const QString &ffmpeg, const QString &src,
                                             const std::vector<CutSpan> &cuts, const EncoderSettings &settings)
{
    QStringList args = verbose_head(ffmpeg);
    for (const CutSpan &cut : cuts) {
        if (cut.ss > 0.0)
            args << ARG_SS << cut_time_text(cut.ss);
        args << QStringLiteral("-i") << src;
    }
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const CutSpan &cut = cuts[k];
        // Each piece takes the chapters of its own input, shifted to its
        // start as a cut alone has them; by default every output would
        // take those of the first input.
        args << QStringLiteral("-map") << QStringLiteral("%1:a?").arg(k) << QStringLiteral("-map_chapters")
             << QString::number(k);
        add_precise_length(args, cut.ss, cut.to);
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << settings.audio_bitrate;
        add_precise_faststart(args, cut.dst);
        add_tags(args, cut.dst, cut.tags);
        args << cut.dst;
    }
    return args;
}

QStringList cut_precise_fallback_command(const QString &ffmpeg, const QString &src,
                                         const QString &dst, double ss, std::optional<double> to,
                                         const EncoderSettings &settings, const PieceTags &tags)
{
    QStringList args = command_head(ffmpeg);
    add_precise_range(args, src, ss, to);
    args << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
         << QStringLiteral("0:a?") << QStringLiteral("-c:v") << QStringLiteral("mpeg4")
         << QStringLiteral("-q:v") << QStringLiteral("4") << QStringLiteral("-c:a")
         << QStringLiteral("aac") << QStringLiteral("-b:a") << settings.audio_bitrate;
    add_precise_faststart(args, dst);
    add_tags(args, dst, tags);
    args << dst;
    return args;
}

QStringList retag_command(const QString &ffmpeg, const std::vector<RetagPiece> &pieces)
{
    // The pieces' own timestamps: ffmpeg would otherwise shift a piece
    // whose video starts before zero (a B-frame delay) by a frame's part.
    QStringList args = verbose_head(ffmpeg) << QStringLiteral("-copyts");
    for (const RetagPiece &piece : pieces) {
        // Each input has a reading thread of its own, which hands ffmpeg a
        // packet at a time through a queue of eight: a copy of sound spends
        // most of its time in their wake-ups. A longer queue halves the
        // run; packets of sound are small, those of video are not.
        if (is_one_of(destination_extension(piece.src), {"aac", "m4a", "m4b", "mka", "mp3", "wav"}))
            args << QStringLiteral("-thread_queue_size") << QStringLiteral("512");
        args << QStringLiteral("-i") << piece.src;
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const auto input = static_cast<int>(k);
        const QString &dst = pieces[k].dst;
        args << QStringLiteral("-map") << QString::number(input) << QStringLiteral("-map_metadata")
             << QString::number(input);
        drop_data_for_ipod(args, dst, input);
        if (is_mov_family(destination_extension(dst)))
            drop_chapters_for_mov(args, dst);
        else
            args << QStringLiteral("-map_chapters") << QString::number(input);
        args << QStringLiteral("-c") << QStringLiteral("copy");
        if (is_one_of(destination_extension(dst), {"m4v", "mov", "mp4"}))
            args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
        add_tags(args, dst, pieces[k].tags);
        args << dst;
    }
    return args;
}

QStringList segment_fixed_time_command(const QString &ffmpeg, const CopySource &src,
                                       const QString &out_pattern, double seg_time, double ss,
                                       std::optional<double> to_time, std::int64_t start_number)
{
    QStringList args = segment_command(ffmpeg, src, out_pattern, fixed_time_rule(seg_time), ss, to_time,
                                       start_number);
    if (!to_time)
        hear_warnings_without_end(args);
    return args;
}

QStringList shared_segment_command(const QString &ffmpeg, const std::vector<SegmentSet> &sets)
{
    QStringList args = command_head(ffmpeg);
    bool open_ended = false;
    for (const SegmentSet &set : sets) {
        add_cut_input(args, set.src, 0.0, set.to_time);
        open_ended = open_ended || !set.to_time;
    }
    for (std::size_t k = 0; k < sets.size(); ++k) {
        add_segment_output(args, sets[k].src, sets[k].out_pattern, fixed_time_rule(sets[k].seg_time), 1,
                           static_cast<int>(k), true);
    }
    if (open_ended)
        hear_warnings_without_end(args);
    return args;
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

QString _pattern_to_first_file(const QString &out_pattern, std::int64_t start_number)
{
    return outputs::numbered_file(out_pattern, start_number);
}

QStringList command_parts::verbose_head(const QString &ffmpeg)
{
    return tools::verbose_head(ffmpeg);
}

void command_parts::leave_out_streams(QStringList &args, const CopySource &src)
{
    tools::leave_out_streams(args, src);
}

void command_parts::add_tags(QStringList &args, const QString &dst, const PieceTags &tags)
{
    tools::add_tags(args, dst, tags);
}

} // namespace mirdavel::tools

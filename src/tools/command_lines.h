#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace mirdavel::tools {

// Every ffmpeg command begins with these, right after the tool's path.
inline const QStringList FFMPEG_COMMON_ARGS = {
    QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
    QStringLiteral("-nostdin")};

// The segment muxer cuts at a keyframe this many seconds before a cut time
// at the latest ("-segment_time_delta").
inline constexpr double SEGMENT_TIME_DELTA = 0.05;

// The H.264 encoder's presets, fastest first: the choices of the window's
// preset drop-down and of the command line.
inline const QStringList X264_PRESETS = {
    QStringLiteral("ultrafast"), QStringLiteral("superfast"), QStringLiteral("veryfast"),
    QStringLiteral("faster"),    QStringLiteral("fast"),      QStringLiteral("medium"),
    QStringLiteral("slow"),      QStringLiteral("slower"),    QStringLiteral("veryslow"),
};

// What a stream copy reads: the source, and the streams it leaves out, by
// index (the tracks of a MOV-family file whose one sample spans the cut).
struct CopySource {
    CopySource(QString file) : path(std::move(file)) {}
    CopySource(QString file, std::vector<int> streams)
        : path(std::move(file)), left_out(std::move(streams))
    {
    }
    QString path;
    std::vector<int> left_out;
    // The encoder of a lossless source's own codec ("pcm_s24le"): its
    // pieces are then decoded and encoded again, cut at the sample, rather
    // than copied, which cuts at a packet. Empty: copied.
    QString audio_encoder;
};

// Encoder settings of the precise cut. `crf` is cut toward zero when written.
struct EncoderSettings {
    QString preset = QStringLiteral("fast");
    double crf = 23.0;
    QString audio_bitrate = QStringLiteral("192k");
};

// The extension of a destination's file name, lower-cased ("" without one).
QString destination_extension(const QString &path);

// Whether an extension names a file of the MOV family (MP4, QuickTime,
// 3GPP), whose chapter list and timecode may be tracks of their own.
bool is_mov_family(const QString &extension);

// What a player shows of one piece: "n/N", its title, and the album's
// tags. Empty ones are not written; the source's other tags stay as ffmpeg
// copies them.
struct PieceTags {
    QString track;
    QString title;
    QString album;
    QString artist;
    QString date;
    QString genre;
    bool empty() const
    {
        return track.isEmpty() && title.isEmpty() && album.isEmpty() && artist.isEmpty() && date.isEmpty()
            && genre.isEmpty();
    }
    friend bool operator==(const PieceTags &, const PieceTags &) = default;
};

// Whether an extension names an Ogg file, whose tags live on its streams.
bool is_ogg_family(const QString &extension);

// Whether an extension names a file of plain samples (WAV, AIFF), cut at
// the sample by decoding (CopySource::audio_encoder).
bool is_pcm_family(const QString &extension);

// One piece of a stream copy: where it goes, the span of the source it
// holds, and its tags.
struct CutSpan {
    QString dst;
    double ss = 0.0;
    std::optional<double> to;
    PieceTags tags = {};
    // Another piece of the source comes after this one.
    bool followed = false;
};

// Pure builders: the exact argument list of each command, ffmpeg's path first.
QStringList cut_command(const QString &ffmpeg, const CopySource &src, const QString &dst, double ss,
                        std::optional<double> to, const PieceTags &tags = {});
// Several cuts of one source in one run: an input per cut with the cut's
// own input options, and an output per input with the cut's own output
// options, so that each piece is the one its own cut_command writes. At
// "-loglevel verbose", for ffmpeg's closing statistics of each output.
QStringList shared_cut_command(const QString &ffmpeg, const CopySource &src, const std::vector<CutSpan> &cuts);
// Pieces of a lossless source in one run that decodes it once: its sound
// from the first piece's start to the last one's end is parted at every
// piece's bounds (what lies between two pieces goes nowhere) and each part
// encoded with `codec` into its piece, with the source's other streams (a
// cover) copied and the piece's tags. The parts meet sample for sample.
// At "-loglevel verbose", as shared_cut_command.
QStringList lossless_pieces_command(const QString &ffmpeg, const CopySource &src, const std::vector<CutSpan> &cuts,
                                    const QString &codec);
// A cut of one source among the cuts of several sources in one run.
struct SourceCut {
    CopySource src;
    CutSpan cut;
};
// Cuts of several sources in one run, each input and output as above.
QStringList shared_cut_command(const QString &ffmpeg, const std::vector<SourceCut> &cuts);
// One source's fixed-interval segment run from its start, numbered from 1,
// as segment_fixed_time_command writes it.
struct SegmentSet {
    CopySource src;
    QString out_pattern;
    double seg_time = 0.0;
    std::optional<double> to_time;
};
// Segment runs of several sources in one run: an input per source with its
// own input options, and a segment output per input with its own output
// options, so that each source's pieces are those its own run writes.
QStringList shared_segment_command(const QString &ffmpeg, const std::vector<SegmentSet> &sets);
QStringList cut_precise_command(const QString &ffmpeg, const QString &src, const QString &dst,
                                double ss, std::optional<double> to, bool has_video,
                                const EncoderSettings &settings, const PieceTags &tags = {});
// Several re-encoding cuts of one audio source in one run: an input per
// cut seeking as cut_precise_command's does, and an output per input with
// that command's options, so that each piece holds the frames its own
// command writes. At "-loglevel verbose", as shared_cut_command.
QStringList shared_cut_precise_audio_command(const QString &ffmpeg, const QString &src,
                                             const std::vector<CutSpan> &cuts, const EncoderSettings &settings);
QStringList cut_precise_fallback_command(const QString &ffmpeg, const QString &src,
                                         const QString &dst, double ss, std::optional<double> to,
                                         const EncoderSettings &settings, const PieceTags &tags = {});
QStringList segment_fixed_time_command(const QString &ffmpeg, const CopySource &src,
                                       const QString &out_pattern, double seg_time, double ss,
                                       std::optional<double> to_time, std::int64_t start_number);
QStringList segment_times_command(const QString &ffmpeg, const CopySource &src,
                                  const QString &out_pattern, const std::vector<double> &times,
                                  double ss, std::optional<double> to_time,
                                  std::int64_t start_number);

// A piece the segment muxer wrote, copied whole to `dst` with its own tags.
struct RetagPiece {
    QString src;
    QString dst;
    PieceTags tags;
};
// Pieces of one segment run copied in one run, each with its tags: input K
// goes to output K with its own global tags and chapters (by default every
// output would take those of the first input), and with the container
// options the segment run wrote it with. At "-loglevel verbose", for
// ffmpeg's closing statistics of each output.
QStringList retag_command(const QString &ffmpeg, const std::vector<RetagPiece> &pieces);

// The file the segment muxer writes first for a numbered output pattern:
// "%05d" becomes the number padded to five digits (else "%d" the plain
// number), and "%%" reads as "%" as the muxer reads it. A pattern without a
// placeholder comes back unchanged.
QString _pattern_to_first_file(const QString &out_pattern, std::int64_t start_number = 1);

} // namespace mirdavel::tools

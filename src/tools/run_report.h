#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace mirdavel::tools {

// What ffmpeg itself said of a run that ended well.
struct RunReport {
    // False for a dry run, which runs nothing.
    bool known = false;
    // How much media the run wrote (its "-progress" report at the end); none
    // when ffmpeg gave no time.
    std::optional<double> written_seconds;
    // A segment run's files in order, under their final names, with the
    // span of the source each holds (the segment muxer's own list).
    struct Piece {
        QString path;
        double start = 0.0;
        double end = 0.0;
    };
    std::vector<Piece> pieces;
    // Segment runs of several sources in one run: how many of `pieces`
    // each output wrote, in the order of the outputs.
    std::vector<std::size_t> set_sizes;
    // The tool's own words when the source held less media than its header
    // says (a truncated download, a file still being written, a stretch
    // damaged).
    std::optional<QString> source_cut_short;
    // A run of several cuts: the packets each output got, in their order,
    // by ffmpeg's own closing statistics; none where it gave none.
    std::vector<std::optional<std::int64_t>> muxed_packets;
    // And the bytes of media each got.
    std::vector<std::optional<std::int64_t>> muxed_bytes;
};

// The time of the last block of a "-progress" report: "out_time_us=N"
// (microseconds; "N/A" when ffmpeg had none). None without a report.
std::optional<double> written_seconds(const std::optional<QString> &progress);

// Reads a "-progress" report while the run still writes it, in pieces that
// may end anywhere, even inside a line.
class ProgressReader {
public:
    // The last "out_time_us=" time (in seconds) that `chunk` completed;
    // none when it completed no such line or only "N/A".
    std::optional<double> read(QByteArrayView chunk);

private:
    // The start of a line whose end has not come yet; a line too long to
    // be a report is passed over to its end.
    QByteArray m_partial;
    bool m_overlong = false;
};

// The first line of a run's standard error in which the demuxer says that
// its source ends before its header's length (MP3's frame count, the MOV
// family's sample table) or that a stretch of it holds no frames (the MP3
// muxer's words on a damaged packet), without the "[name @ address]" it
// starts with.
// Matroska's "File ended prematurely" is no such sign: a recording cut off
// by a crash says it too and holds all its media up to there.
std::optional<QString> source_cut_short(const std::optional<QString> &errors);

// The packets ffmpeg says it muxed into each of `outputs` (as named on its
// command line), from the closing statistics it writes to standard error at
// "-loglevel verbose": "Output file #K (name):", a line per stream, then
// "  Total: N packets (B bytes) muxed". None for an output it did not name.
std::vector<std::optional<std::int64_t>> muxed_packets(const std::optional<QString> &errors,
                                                       const QStringList &outputs);
// The bytes of that "Total" line: "(B bytes)".
std::vector<std::optional<std::int64_t>> muxed_bytes(const std::optional<QString> &errors,
                                                     const QStringList &outputs);

// The entries of the segment muxer's CSV list, one record a line:
// name,start,end. A name with a comma, a quote or a line break stands in
// quotes, its quotes doubled, its line breaks kept inside them; a record
// that does not read so is passed over.
std::vector<RunReport::Piece> segment_list_entries(const QString &text);

// The entries of the segment muxer's CSV list at `path`, in its order; none
// when the file cannot be read.
std::vector<RunReport::Piece> read_segment_list(const QString &path);

} // namespace mirdavel::tools

#pragma once

#include "common/error.h"
#include "common/reporter.h"
#include "common/stop_token.h"
#include "tools/command_lines.h"
#include "tools/runner.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mirdavel::tools {

// A piece a segment run wrote, under its final name, with the span of the
// source it holds in source seconds.
struct ListedPiece {
    QString path;
    double start = 0.0;
    double end = 0.0;
};

// A segment run whose media all lies before its start position (a start
// past the end of the source) wrote nothing of the window.
class NothingPastStart : public ToolFailure {
public:
    using ToolFailure::ToolFailure;
};

// A segment run that goes on to where its source's media ends. Its last
// piece, when shorter than `shortest`, holds less than a frame past the
// last cut, often a file no player can open: it is not kept, and
// `left_out` gets its length (the muxer alone knows where that piece
// begins). With an `interval`, the piece is measured from its planned cut
// (the muxer cuts a little early, and what lies before the cut is the
// piece before's), as a plan measures it. `shortest_of_source`, when
// given, is asked once for the least a piece must hold when the last one
// is under a second (it reads the source's frames), and `shortest` then
// holds its answer. `cut_short` gets the tool's words when the source held
// less media than its header says; the pieces written are whole and kept.
struct EndOfSource {
    double shortest = 0.0;
    std::optional<double> left_out;
    std::optional<QString> cut_short;
    double interval = 0.0;
    std::function<double()> shortest_of_source = {};
};

// The commands, carried out by `runner`. Each returns when ffmpeg ended with
// status 0 and wrote media into every output, which then has its final
// name; otherwise it throws ToolFailure, StartFailure or FileSystemError and
// leaves no output behind. The destination folder is created first. A
// segment run gives the number of pieces it wrote; one with `keep` keeps
// only that many (its last file only marks where the next run goes on).
// `clock`, when given, is told how far past `ss` each run has got.
// `followed`: another piece of the source comes after this one (see
// commit_cut).
void run_ffmpeg_cut(const Runner &runner, const CopySource &src, const QString &dst, double ss,
                    std::optional<double> to, const MediaClock &clock = {}, const PieceTags &tags = {},
                    bool followed = false);
void run_ffmpeg_cut_precise(const Runner &runner, const QString &src, const QString &dst, double ss,
                            std::optional<double> to, bool has_video,
                            const EncoderSettings &settings = {}, const MediaClock &clock = {},
                            const PieceTags &tags = {}, bool followed = false);
// The most cuts one run carries: each opens the source once more and has
// a reading thread and a few packets in flight of its own.
inline constexpr std::size_t MAX_CUTS_PER_RUN = 32;

// How the cuts of one source go into runs of several: the number of cuts
// of each run, in their order. A run's command stays within `max_chars`
// characters with its temporary names, and carries at most
// MAX_CUTS_PER_RUN cuts; there are at least as many runs as `threads` when
// there are cuts enough, so that every thread has one. A cut without an end
// runs alone.
std::vector<std::size_t> shared_cut_runs(const CopySource &src, const std::vector<CutSpan> &cuts, int threads,
                                         int max_chars);

// Cuts `cuts` of `src` in one run, each piece as run_ffmpeg_cut writes it.
// `written` is told the place of each piece as it gets its final name (a
// dry run: of each). A piece gets it only when ffmpeg's statistics show it
// holds about as much as the others for its length; otherwise, or when the
// run failed, the cuts are made again one run each, so that a failing
// piece fails with its own message; a stop starts none of them that has
// not begun, and after a stop at once a run that failed of itself throws
// its own failure. A shared run the silence limit ended says so to
// `reporter` before its cuts are made again. A run ended by a stop at once throws EndedByStop and leaves
// none of its files. `clock` is told how far the shared run has got: its
// outputs advance together, each from its own start.
void run_ffmpeg_cuts(const Runner &runner, const CopySource &src, const std::vector<CutSpan> &cuts,
                     const StopToken &stop, const std::function<void(std::size_t piece)> &written,
                     const MediaClock &clock = {}, Reporter *reporter = nullptr);
// Re-encoding cuts of an audio source, as run_ffmpeg_cuts makes copies:
// several in one run, each piece the one run_ffmpeg_cut_precise writes.
// A piece costs little to encode next to the start of a process; video
// cuts run one each (an H.264 encoder per output holds frames by the
// dozen, and its work dwarfs the start).
void run_ffmpeg_precise_audio_cuts(const Runner &runner, const QString &src, const std::vector<CutSpan> &cuts,
                                   const EncoderSettings &settings, const StopToken &stop,
                                   const std::function<void(std::size_t piece)> &written,
                                   const MediaClock &clock = {}, Reporter *reporter = nullptr);
// The most pieces one lossless run writes: each is an open file and an
// encoder of its own, and FLAC's holds some 7 MB (64 pieces in one run
// took 480 MB); a run more costs a process start, as its stretch of the
// source is decoded by it alone.
inline constexpr std::size_t MAX_LOSSLESS_PIECES_PER_RUN = 16;
// How a lossless source's pieces go into runs that each decode their
// stretch of it once: the number of pieces of each run, in their order,
// each command within `max_chars` characters with its temporary names.
std::vector<std::size_t> lossless_piece_runs(const CopySource &src, const std::vector<CutSpan> &cuts,
                                             const QString &codec, int max_chars);
// Writes `cuts` of a lossless source as lossless_pieces_command does, each
// piece kept as run_ffmpeg_cuts keeps its pieces (else cut again alone).
void run_ffmpeg_lossless_pieces(const Runner &runner, const CopySource &src, const std::vector<CutSpan> &cuts,
                                const QString &codec, const StopToken &stop,
                                const std::function<void(std::size_t piece)> &written,
                                const MediaClock &clock = {}, Reporter *reporter = nullptr);
// A cut of a run that cuts several sources, with the length its source's
// probe gave (none: not known).
struct SourcedCut {
    CopySource src;
    CutSpan cut;
    std::optional<double> source_seconds;
};

// How cuts of several sources go into runs, as shared_cut_runs divides a
// source's cuts for one thread.
std::vector<std::size_t> sourced_cut_runs(const std::vector<SourcedCut> &cuts, int max_chars);

// Cuts `cuts` in one run, each piece as run_ffmpeg_cut writes it, and
// gives each cut's failure (none where its piece got its final name;
// `written` is told its place then). A piece gets its name from the shared
// run only when ffmpeg's statistics show it holds about its share of its
// source's bytes; otherwise, or when the run failed, each cut is made
// again in a run of its own, so that each fails with its own message (a
// stop starts none of them that has not begun, and they end as stopped; a
// shared run the silence limit ended says so to `reporter` first). A shared
// run ended by a stop at once leaves none of its files, and each cut ends
// as stopped.
std::vector<std::exception_ptr> run_ffmpeg_sourced_cuts(const Runner &runner, const std::vector<SourcedCut> &cuts,
                                                        const std::function<void(std::size_t cut)> &written,
                                                        const StopToken &stop = {}, Reporter *reporter = nullptr);
// The most pieces one re-tag run copies: a copy reads a short file from
// its start, so an input costs little more than its open files (two each,
// within the 512 a Windows process may open) and its reading thread.
inline constexpr std::size_t MAX_RETAGS_PER_RUN = 96;
// How pieces go into re-tag runs: the number of each run, in their order,
// each command within `max_chars` characters with its temporary names and
// at most MAX_RETAGS_PER_RUN pieces.
std::vector<std::size_t> retag_runs(const std::vector<RetagPiece> &pieces, int max_chars);
// Copies `pieces` whole with their tags in one run and puts each copy in
// place of its piece (the piece it replaces is this run's own input, so it
// does not go to the trash), once the run ended well and every copy holds
// media. A failure throws and leaves every piece as it was; a dry run only
// shows the command.
void run_ffmpeg_retag(const Runner &runner, const std::vector<RetagPiece> &pieces);
// All of a file's pieces re-tagged, in the runs retag_runs divides them
// into; the pieces of a run that failed stay as they were.
void run_ffmpeg_retags(const Runner &runner, const std::vector<RetagPiece> &pieces, int max_chars);
// `listed`, when given, gets the pieces a segment run wrote (after a dry
// run: none) with the span of the source each holds, by the segment
// muxer's own list. A run whose start lies past the end of the source
// throws NothingPastStart.
std::int64_t run_ffmpeg_segment_fixed_time(const Runner &runner, const CopySource &src, const QString &out_pattern,
                                           double seg_time, double ss = 0.0,
                                           std::optional<double> to_time = std::nullopt,
                                           std::int64_t start_number = 1,
                                           std::vector<ListedPiece> *listed = nullptr,
                                           EndOfSource *end = nullptr, const MediaClock &clock = {});
std::int64_t run_ffmpeg_segment_times(const Runner &runner, const CopySource &src, const QString &out_pattern,
                                      const std::vector<double> &times, double ss = 0.0,
                                      std::optional<double> to_time = std::nullopt,
                                      std::int64_t start_number = 1,
                                      std::optional<std::int64_t> keep = std::nullopt,
                                      std::vector<ListedPiece> *listed = nullptr,
                                      const MediaClock &clock = {});

// The most sources one shared segment run reads: each is an input with a
// reading thread of ffmpeg's own and two open files, and the files of a
// run end together, so their progress and a stop wait for the slowest.
inline constexpr std::size_t MAX_SEGMENT_SETS_PER_RUN = 16;

// Fixed-interval segment runs that the files of a group share: starting
// ffmpeg costs more than cutting a short file takes. The members are files
// processed at once, each on a thread of its own. A member that reaches
// its run hands it here and waits until every member has handed its own
// or left; the runs then go out together, in runs within `max_chars`
// characters, each source as an input of its own with its own segment
// output, whose pieces are then the bytes its own run writes. Each member
// keeps its pieces by its own output's list, and commits them itself. A
// member whose list does not show whole pieces, or whose shared run
// failed, runs again alone (one member at a time), so that a failure is
// its own file's and says its own words; after a stop at once that run
// does not start, and the member ends as stopped. A shared run ended by a
// stop at once leaves none of its files, and its members end as stopped.
class SegmentRunGroup {
public:
    SegmentRunGroup(std::size_t members, int max_chars);
    SegmentRunGroup(const SegmentRunGroup &) = delete;
    SegmentRunGroup &operator=(const SegmentRunGroup &) = delete;
    ~SegmentRunGroup();

    // Member `member`'s run_ffmpeg_segment_fixed_time (numbered from 1). A
    // run with a start position, or a member's second, runs alone: only
    // its own run's report tells whether anything lay past its start.
    // A member whose shared run failed runs alone unless a stop came (then
    // it ends as stopped); a shared run the silence limit ended says so to
    // the first member's `reporter`.
    std::int64_t run_fixed_time(std::size_t member, const Runner &runner, const CopySource &src,
                                const QString &out_pattern, double seg_time, double ss,
                                std::optional<double> to_time, std::vector<ListedPiece> *listed,
                                EndOfSource *end, const MediaClock &clock, const StopToken &stop = {},
                                Reporter *reporter = nullptr);
    // Member `member`'s run_ffmpeg_retags, after its segment runs: the
    // re-tag runs are shared as the segment runs are, once every member
    // has come with its pieces or left, each run holding whole members. A
    // member whose shared run failed, or who comes late, runs its own.
    void retag(std::size_t member, const Runner &runner, const std::vector<RetagPiece> &pieces);
    // Member `member` hands no (more) run: every member calls it once its
    // file has ended, whatever became of it.
    void leave(std::size_t member);

private:
    struct Seat;
    // The members meet twice: with their segment runs, then with their
    // re-tag runs. Each round runs once every member has come or left.
    enum Round : std::size_t { SEGMENTS, RETAGS, ROUNDS };
    struct Meeting {
        std::size_t absent = 0;
        bool ran = false;
    };
    // With the lock held: member `member` comes no more to `round`.
    void leave_round(std::unique_lock<std::mutex> &lock, std::size_t member, Round round);
    // With the lock held: member `member` waits in `round` until its runs
    // have run.
    void wait_in_round(std::unique_lock<std::mutex> &lock, std::size_t member, Round round);
    // With the lock held: once every member has come or left, runs the
    // round's runs handed (without the lock) and wakes their members.
    void run_when_all_here(std::unique_lock<std::mutex> &lock, Round round);
    void run_shared(const std::vector<std::size_t> &members);
    void retag_shared(const std::vector<std::size_t> &members);

    std::mutex m_mutex;
    std::condition_variable m_settled;
    std::vector<Seat> m_seats;
    Meeting m_meetings[ROUNDS];
    int m_max_chars = 0;
    // Runs alone go one at a time: a group stands for one worker's share
    // of the machine.
    std::mutex m_alone;
};

// A file's seat in a group; an empty seat runs alone.
class SegmentRunSeat {
public:
    SegmentRunSeat() = default;
    SegmentRunSeat(std::shared_ptr<SegmentRunGroup> group, std::size_t member)
        : m_group(std::move(group)), m_member(member)
    {
    }
    explicit operator bool() const { return m_group != nullptr; }
    // run_ffmpeg_segment_fixed_time, numbered from 1, in the group's runs
    // when it has one.
    std::int64_t run_fixed_time(const Runner &runner, const CopySource &src, const QString &out_pattern,
                                double seg_time, double ss, std::optional<double> to_time,
                                std::vector<ListedPiece> *listed, EndOfSource *end, const MediaClock &clock,
                                const StopToken &stop = {}, Reporter *reporter = nullptr) const;
    // run_ffmpeg_retags, in the group's runs when it has one.
    void retag(const Runner &runner, const std::vector<RetagPiece> &pieces) const;
    void leave() const;

private:
    std::shared_ptr<SegmentRunGroup> m_group;
    std::size_t m_member = 0;
};

} // namespace mirdavel::tools

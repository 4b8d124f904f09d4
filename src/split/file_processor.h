#pragma once

#include "common/error.h"
#include "common/reporter.h"
#include "common/stop_token.h"
#include "outputs/output_folders.h"
#include "split/file_plan.h"
#include "split/source_facts.h"
#include "split/split_settings.h"
#include "tools/command_lines.h"
#include "tools/real_runner.h"
#include "tools/runner.h"
#include "tools/tool_runs.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mirdavel::split {

// Cuts piece `index` of a file; throws when the cut fails.
using PieceCut = std::function<void(std::int64_t index)>;

// Runs `cut` for every piece in [0, count), taking them in order. Takes none
// once a stop is asked for or a cut has failed, returns when every cut taken
// has ended, and then rethrows the failure of the earliest failed piece.
using PieceRunner =
    std::function<void(std::int64_t count, const StopToken &stop, const PieceCut &cut)>;

// One piece after another on the calling thread.
void cut_pieces_here(std::int64_t count, const StopToken &stop, const PieceCut &cut);

// What processing a file needs of its job: its settings (read when the file
// starts), the encoder settings (read before each re-encoded piece; reading
// them throws for a setting that cannot be used), where it reports, its stop
// token, where its media-writing commands go and who cuts its pieces (the
// job may lend other threads; every call of the reporter, the encoder
// reader and the runner may then come from any of them).
struct FileJob {
    std::function<FileSettings()> read_settings;
    std::function<tools::EncoderSettings()> read_encoder;
    Reporter *reporter = nullptr;
    StopToken stop;
    const tools::Runner *runner = &tools::real_runner();
    // Where the file's outputs go: their locks, records, names and trash.
    const outputs::OutputFolders *outputs = &outputs::OutputFolders::plain();
    PieceRunner run_pieces = cut_pieces_here;
    // How many threads may cut this file's pieces at once.
    int threads = 1;
    // The file's seat among files that share their segment runs; empty:
    // its runs are its own.
    tools::SegmentRunSeat segment_seat;
};

// What became of one file that did not fail.
struct FileOutcome {
    enum class Status {
        Done,    // every planned piece written
        Skipped, // nothing to cut; a "[跳过]" line said why
        Stopped, // a stop came before the last piece
    };
    QString out_dir; // where its pieces go; empty when none was made
    Status status = Status::Done;
    std::int64_t pieces = 0;  // pieces written
    std::int64_t planned = 0; // pieces planned; 0 when the plan leaves it to ffmpeg
    QStringList written;      // file names of the pieces written
    QString extension;        // the pieces' extension when it is not the source's
    // An earlier set of this source, or some of its pieces, kept beside the
    // new one because they could not go to the trash.
    bool kept_earlier_set = false;
};

// A file that failed after some of its pieces were written whole: they
// stay where they are, the message says how many, and the job counts them.
class PartialFailure : public Error {
public:
    PartialFailure(const QString &message, std::int64_t kept);
    std::int64_t kept() const { return m_kept; }

private:
    std::int64_t m_kept = 0;
};

// The whole pieces a failure left behind: those of a PartialFailure, none
// for any other.
std::int64_t kept_pieces(const std::exception &failure);

// Cuts one source into pieces in fast, normal or precise mode. `stem` names
// the pieces (the base name when empty) unless that stem's pieces in the
// folder belong to another source (see SourceSet). Failures rise as
// exceptions with a message; a run ended by a stop at once counts as
// stopped. Pieces of this source's earlier set that the run replaces go to
// the trash first; when the set is whole, those it did not write go too.
FileOutcome process_single_file(const QString &file_path, const ListedSource &listed,
                                const FileJob &job, const QString &stem = {});

// The plan process_single_file would carry out, with the pieces' names
// and, in fast mode on video, where the keyframes make the segment muxer
// begin them: the file is probed (its duration, silences, keyframes as
// needed) and its folder read, but nothing is made, written or cut. A file
// that cannot be planned throws as its processing would; a stop during
// the silence scan gives an empty plan.
FilePlan plan_single_file(const QString &file_path, const ListedSource &listed, const FileJob &job,
                          const QString &stem = {});

} // namespace mirdavel::split

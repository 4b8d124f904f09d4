#pragma once

#include "jobs/params.h"
#include "jobs/typed_settings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The review of the values a job will read, before it reads them: the same
// for the window and the command line, at the start and for a change made
// while a job runs.
namespace mirdavel::jobs {

// What stops a start: a title for the window's error box and the message.
struct StartProblem {
    QString title;
    QString message;
};

// An entry holding a value that a job would fail on: the snapshot field of
// that entry and why, with the value quoted as typed.
struct EntryProblem {
    QString ParamSnapshot::*field = nullptr;
    QString message;
};

// What the entries that a job will read hold, judged before it starts.
struct EntryReview {
    // Values that are no number, or that the plan or the encoder would
    // refuse for every file: no job starts.
    std::vector<EntryProblem> problems;
    // "[提示] " lines for values that the lenient reading changes (a negative
    // head read as 0, a part count below 1): logged before the job.
    QStringList hints;

    // One error box naming every problem, a line each; none without problems.
    std::optional<StartProblem> start_problem() const;
    // The problems' messages, each once, in the order the entries stand.
    QStringList messages() const;
};

// Reviews the entries that a job of `kind` reads with these values (each
// row of the parameter table says when it is read), by the same readings
// and plan guards the job applies to them: a split job reads its method's
// entries, head and tail; a trim batch only head and tail; both read the
// encoder settings in precise mode. The readings themselves stay lenient;
// this is the check in front of them.
EntryReview review_entries(JobKind kind, const ParamSnapshot &params);

// Reviews every entry, whatever a job would read: what a job of any kind
// or method would refuse.
EntryReview review_every_entry(const ParamSnapshot &params);

// Collects the problems and hints of one review, in the order the entries
// stand in the window. The rules of the parameter table work on it.
class Review {
public:
    using TextField = QString ParamSnapshot::*;

    explicit Review(const ParamSnapshot &params);

    const ParamSnapshot &params() const { return m_params; }
    // The values as the job would read them.
    const JobSettings &read() const { return m_read; }
    const QString &text(TextField field) const { return m_params.*field; }

    void refuse(TextField field, const QString &message);
    void hint(const QString &text);

    // The entry's number as typed, when it holds a finite one; otherwise
    // the entry is refused. Infinity reads as a number, but no length or
    // quality is infinite, and ffmpeg refuses it.
    std::optional<double> finite_number(TextField field, const QString &name);
    // An empty entry would silently take its default.
    bool filled(TextField field, const QString &name);
    // Seconds below zero read as 0.
    void hint_negative_seconds(TextField field, const QString &name, double typed);

    EntryReview result() const { return m_result; }

private:
    const ParamSnapshot &m_params;
    JobSettings m_read;
    EntryReview m_result;
};

// The review rules of the parameter table's rows.
namespace rules {
void parts(Review &review);
void seconds(Review &review);
void random_range(Review &review); // both ends of the range
void max_size(Review &review);
void snap_radius(Review &review);
void silence_db(Review &review);
void silence_min(Review &review);
void name_pattern(Review &review);
void trim_head(Review &review);
void trim_tail(Review &review);
void crf(Review &review);
void audio_bitrate(Review &review);
} // namespace rules

} // namespace mirdavel::jobs

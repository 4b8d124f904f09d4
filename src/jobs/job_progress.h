#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace mirdavel::jobs {

// What a change of a file's progress asks to show; each part is there only
// when it moved enough to be worth an event.
struct ProgressPosts {
    // The job's bar, in percent.
    std::optional<double> job;
    // The file's own percent.
    std::optional<double> file;
    // The file's pieces: written, planned (0 when ffmpeg decides).
    std::optional<std::pair<std::int64_t, std::int64_t>> pieces;
};

// The progress of one job, guarded by `counter_lock`, which is held only
// while it is read and changed.
//
// Steps (`completed_tasks` of `total_tasks`: pieces, segment runs, trimmed
// files) are counted as they always were. Once the lister has planned the
// job's files, the bar follows the media written instead: each file holds a
// share of the bar as large as the media it plans to write, filled as its
// runs report their time. A file whose length nobody read takes the mean
// share of the others (an equal share when no length is known) and fills
// it by its pieces written; any file's share is full once it has ended.
//
// So that ten thousand files do not flood the window, the bar is posted
// when it moved by half a point, and a file's own percent and pieces at
// most every tenth of a second (a file's first move of its percent, and its
// first and last pieces, always).
class JobProgress {
public:
    static constexpr double LEAST_MOVE = 0.5;
    static constexpr std::chrono::milliseconds FILE_INTERVAL{100};

    void set_total(std::int64_t total);
    // A long file raises the job's total to its own piece count.
    void raise_total(std::int64_t at_least);
    // Counts one step. Without a plan of files the bar is the steps done
    // over the total, never above 100, and its value is given for every
    // step; with one, none: the bar follows the files.
    std::optional<double> step();

    std::int64_t total_tasks() const;
    std::int64_t completed_tasks() const;

    // The job's files with the media each plans to write, where known.
    void plan_files(const QStringList &files, const std::vector<std::optional<double>> &media);

    // A file's own reports: the media it plans to write in all, the media
    // written so far, its pieces.
    ProgressPosts plan_file_media(const QString &file, double seconds);
    ProgressPosts file_media_done(const QString &file, double seconds);
    ProgressPosts file_pieces(const QString &file, std::int64_t written, std::int64_t planned);
    // A file has ended. Its share fills when its work is over (`whole`:
    // done, skipped or failed); a stopped file's stays as it was.
    ProgressPosts end_file(const QString &file, bool whole);

    // The bar's value now, in percent.
    double value() const;

    // Held from a change until what it posts is on the channel: posts of
    // several threads then keep the order of their changes, and the bar
    // never steps back.
    [[nodiscard]] std::unique_lock<std::mutex> posting() { return std::unique_lock(m_post_order); }

private:
    using Clock = std::chrono::steady_clock;

    struct FileShare {
        double weight = 1.0;
        std::optional<double> media_planned;
        double media_done = 0.0;
        std::int64_t pieces_written = 0;
        std::int64_t pieces_planned = 0;
        bool ended = false;
        double fraction = 0.0; // as counted into the bar
        // What was last posted for the file, and when.
        std::optional<double> percent_posted;
        std::optional<Clock::time_point> percent_time;
        std::optional<Clock::time_point> pieces_time;
        bool pieces_pending = false;
    };

    // The file's share after a change: the bar's sum follows it, and what
    // moved enough is posted. Called with the lock held.
    ProgressPosts settle(FileShare &share, bool file_ended = false);
    FileShare &share_of(const QString &file);
    double bar_value() const;

    mutable std::mutex counter_lock;
    std::mutex m_post_order;
    std::int64_t m_total_tasks = 0;
    std::int64_t m_completed_tasks = 0;

    bool m_planned = false;
    QHash<QString, FileShare> m_files;
    double m_weight_sum = 0.0;
    double m_filled = 0.0; // the sum of weight times fraction
    double m_bar_posted = 0.0;
};

} // namespace mirdavel::jobs

#pragma once

#include "jobs/event_channel.h"
#include "jobs/job.h"
#include "split/source_facts.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace mirdavel::jobs {

// What the lister decided for a job: the files to queue, what it learned
// of each, and the stem of each twin (empty: the source's own stem).
struct ListedJob {
    enum class Outcome {
        Nothing, // every file passed over, or a stop came: nothing to queue
        Queue,
        Failed, // the batch cannot start; the log said why
    };
    Outcome outcome = Outcome::Nothing;
    QStringList files;
    std::vector<split::ListedSource> listed;
    QStringList stems;
};

// A job's file lister: it passes over the files that lie in their own
// output folder, probes the others that need it once each (sharing the
// job's threads), estimates the pieces and names the outputs, reporting as
// it goes. `naming_list`, when given, is the whole list that names are
// decided over (a share of a list names its outputs as the whole would).
class FileLister {
public:
    // `passed_over`, when given, hears of each file passed over, with the
    // "[跳过]" line logged for it.
    FileLister(EventChannel &result_queue, std::function<QStringList()> naming_list,
               std::function<void(const QString &file, const QString &line)> passed_over = {});

    ListedJob list_split_files(Job &job, const QStringList &all_files);
    ListedJob list_trim_files(Job &job, const QStringList &all_files);

private:
    struct Probe {
        split::ListedSource listed;
        QString failure;
    };
    // Probes the `wanted` files of the list once each, sharing the job's
    // threads; the others are left unknown.
    std::vector<Probe> probe_durations(const QStringList &files, const Job &job, bool with_chapters,
                                       const std::function<bool(const QString &)> &wanted);
    // The files that do not lie in the folder their own outputs go to;
    // each one left out is logged and counted as skipped.
    QStringList without_own_outputs(Job &job, const QStringList &files,
                                    const std::function<QString(const QString &)> &output_dir);
    // The files without the audio that a sheet of the list names
    // (`cut_with_sheet`, keyed as the system compares names): the sheet
    // cuts it. Each one left out is logged and counted as skipped.
    QStringList without_sheet_audio(Job &job, const QStringList &files,
                                    const QHash<QString, QString> &cut_with_sheet);
    // Logs the line of a file passed over and counts it as skipped.
    void pass_over(Job &job, const QString &file, const QString &line);
    // The list that names are decided over: `files`, or the naming list
    // without the files that lie in their own output folder or are cut
    // with their sheet.
    QStringList naming_files(const QStringList &files,
                             const std::function<QString(const QString &)> &output_dir,
                             const QHash<QString, QString> &cut_with_sheet = {}) const;
    // The stem of each twin of `files`, decided over `naming` whose outputs
    // go to `folders`; empty for the others, which take their own stems.
    // Names without the stem (`names_hold_stem` false) make every source of
    // a folder a twin of the ones before.
    static QStringList stems_of(const QStringList &files, const QStringList &naming,
                                const QStringList &folders, bool names_hold_stem = true);
    void post_state(const QString &source, FileState state);

    EventChannel &m_result_queue;
    std::function<QStringList()> m_naming_list;
    std::function<void(const QString &, const QString &)> m_passed_over;
};

} // namespace mirdavel::jobs

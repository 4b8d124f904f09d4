#include "jobs/file_lister.h"

#include "common/error.h"
#include "common/printable.h"
#include "jobs/estimate.h"
#include "jobs/job_report.h"
#include "platform/paths.h"
#include "platform/tool_registry.h"
#include "sources/source_files.h"
#include "split/cue_source.h"
#include "split/source_names.h"
#include "split/split_plan.h"
#include "split/trim_batch.h"
#include "tools/probes.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

namespace mirdavel::jobs {

FileLister::FileLister(EventChannel &result_queue, std::function<QStringList()> naming_list,
                       std::function<void(const QString &, const QString &)> passed_over)
    : m_result_queue(result_queue), m_naming_list(std::move(naming_list)),
      m_passed_over(std::move(passed_over))
{
}

void FileLister::post_state(const QString &source, FileState state)
{
    m_result_queue.put(Event::file_state(source, state));
}

std::vector<FileLister::Probe> FileLister::probe_durations(const QStringList &files, const Job &job,
                                                           bool with_chapters,
                                                           const std::function<bool(const QString &)> &wanted)
{
    // The probes are independent runs of ffprobe: they share the job's
    // threads, and their results keep the list's order.
    std::vector<Probe> probes(static_cast<std::size_t>(files.size()));
    std::vector<qsizetype> to_probe;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (wanted(files[i]))
            to_probe.push_back(i);
    }
    // Reading ten thousand lengths takes minutes: the window sees each
    // file's probe begin and end, its length as soon as it is read, and the
    // count of files read.
    const auto total = static_cast<std::int64_t>(to_probe.size());
    std::mutex counted;
    std::int64_t probed = 0;
    const auto count_probed = [&](bool one_more) {
        // Counts of several threads reach the window in their order.
        std::lock_guard lock(counted);
        if (one_more)
            ++probed;
        m_result_queue.put(Event::listing(probed, total));
    };
    if (total > 0)
        count_probed(false);
    std::atomic<std::size_t> next = 0;
    const auto probe_next = [&] {
        const platform::ToolGroup::Use tools(job.tool_group);
        for (std::size_t at = next++; at < to_probe.size() && !job.stop_requested(); at = next++) {
            const qsizetype i = to_probe[at];
            Probe &probe = probes[static_cast<std::size_t>(i)];
            post_state(files[i], FileState::Probing);
            // One run tells the duration and the streams; the file keeps
            // both, so its processing probes it no more.
            probe.listed.stamp = split::file_stamp(files[i]);
            tools::MediaFacts facts;
            try {
                facts = tools::probe_media(files[i], with_chapters);
            } catch (const EndedByStop &e) {
                // The job stops: nothing of this list is queued.
                facts.duration_failure = error_message(e);
            }
            probe.listed.duration = facts.duration;
            probe.listed.has_video = facts.has_video;
            probe.listed.side_tracks = facts.side_tracks;
            probe.listed.chapters = facts.chapters;
            probe.failure = facts.duration_failure;
            if (facts.duration)
                m_result_queue.put(Event::file_duration(files[i], *facts.duration));
            // A stop leaves the file to the lister's "stopped".
            if (!job.stop_requested())
                post_state(files[i], FileState::Waiting);
            count_probed(true);
        }
    };
    // A list that needs no probe (fast mode, fixed seconds) starts no thread.
    const int helpers = std::min<int>(job.max_threads, static_cast<int>(to_probe.size())) - 1;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int n = 0; n < helpers; ++n) {
        threads.emplace_back(QThread::create(probe_next));
        threads.back()->setObjectName(QStringLiteral("FileLister-%1").arg(n + 2));
        threads.back()->start();
    }
    probe_next();
    for (const auto &thread : threads)
        thread->wait();
    return probes;
}

namespace {

// Windows and macOS file systems ignore letter case.
Qt::CaseSensitivity file_name_case(OsKind os)
{
    return os == OsKind::Other ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// The tracks of a source's cue sheet, for the estimate; none when the
// sheet cannot be read (the file then fails and says why).
std::optional<std::vector<tools::Chapter>> cue_tracks(const QString &file)
{
    // A sheet may name several audio files; their tracks are joined into one list. When this gives
    // none, estimate_pieces counts the source as 1 piece.
    try {
        std::vector<tools::Chapter> tracks;
        for (const split::CueAudio &audio : split::resolve_cue_source(file).audio)
            tracks.insert(tracks.end(), audio.tracks.begin(), audio.tracks.end());
        return tracks;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A path as the system compares names.
QString name_key(const QString &path, OsKind os = current_os())
{
    const QString normalized = sources::normalized_path(path);
    return file_name_case(os) == Qt::CaseSensitive ? normalized : normalized.toCaseFolded();
}

// The audio files that the sheets of `list` name (as cutting the sheet
// finds them), each with the first sheet that names it. A sheet that cannot
// be read takes no file: the file then still runs, and fails or is cut on
// its own.
QHash<QString, QString> audio_of_sheets(const QStringList &list)
{
    QHash<QString, QString> named;
    for (const QString &file : list) {
        if (!sources::is_cue_sheet_path(file))
            continue;
        try {
            for (const split::CueAudio &audio : split::resolve_cue_source(file).audio) {
                if (!named.contains(name_key(audio.path)))
                    named.insert(name_key(audio.path), file);
            }
        } catch (const std::exception &) {
        }
    }
    return named;
}

bool lies_in_own_output(const QString &file, const std::function<QString(const QString &)> &output_dir,
                        OsKind os = current_os())
{
    // Compares whole folder paths as text, so both must be written the same way, and a path that
    // merely begins with the output folder does not match.
    return platform::parent_folder(file).compare(output_dir(file), file_name_case(os)) == 0;
}

} // namespace

QStringList FileLister::naming_files(const QStringList &files,
                                     const std::function<QString(const QString &)> &output_dir,
                                     const QHash<QString, QString> &cut_with_sheet) const
{
    if (!m_naming_list)
        return files;
    QStringList naming;
    for (const QString &file : m_naming_list()) {
        if (!lies_in_own_output(file, output_dir) && !cut_with_sheet.contains(name_key(file)))
            naming << file;
    }
    return naming;
}

void FileLister::pass_over(Job &job, const QString &file, const QString &line)
{
    post_log(&m_result_queue, LogKind::Note, file, line);
    if (m_passed_over)
        m_passed_over(file, line);
    post_state(file, FileState::Skipped);
    job.count(FileState::Skipped);
    job.count_ended();
}

QStringList FileLister::without_sheet_audio(Job &job, const QStringList &files,
                                            const QHash<QString, QString> &cut_with_sheet)
{
    QStringList kept;
    for (const QString &file : files) {
        const auto sheet = cut_with_sheet.constFind(name_key(file));
        if (sources::is_cue_sheet_path(file) || sheet == cut_with_sheet.constEnd()) {
            kept << file;
            continue;
        }
        pass_over(job, file,
                  QCoreApplication::translate("Jobs", "[跳过] %1: 已随其 CUE 文件 %2 一起按音轨分割，不再单独分割")
                      .arg(file_name_of(file), file_name_of(*sheet)));
    }
    return kept;
}

QStringList FileLister::stems_of(const QStringList &files, const QStringList &naming,
                                const QStringList &folders, bool names_hold_stem)
{
    const std::vector<split::StemChoice> choices =
        split::distinct_stems(naming, folders, current_os(), names_hold_stem);
    QHash<QString, QString> stem_of;
    for (qsizetype i = 0; i < naming.size(); ++i) {
        const split::StemChoice &choice = choices[static_cast<std::size_t>(i)];
        stem_of.insert(naming[i], choice.renamed ? choice.stem : QString());
    }
    QStringList stems;
    for (const QString &file : files)
        stems << stem_of.value(file);
    return stems;
}

QStringList FileLister::without_own_outputs(Job &job, const QStringList &files,
                                           const std::function<QString(const QString &)> &output_dir)
{
    QStringList kept;
    for (const QString &file : files) {
        if (!lies_in_own_output(file, output_dir)) {
            kept << file;
            continue;
        }
        // Its own pieces would be written beside it, perhaps over it.
        pass_over(job, file,
                  QCoreApplication::translate("Jobs", "[跳过] %1: 位于本任务的输出文件夹中，不作为源文件").arg(file_name_of(file)));
    }
    return kept;
}

ListedJob FileLister::list_split_files(Job &job, const QStringList &all_files)
{
    const split::FileSettings settings = job.settings().file;
    job.out_folder = settings.out_folder;
    const auto output_dir = [&job](const QString &file) {
        return split::split_output_folder(job.out_folder, file);
    };
    // A sheet and the audio it names are one album, cut once: at the sheet,
    // by this share of the list or by the one that holds the sheet.
    QHash<QString, QString> cut_with_sheet;
    if (settings.split.method == split::SplitMethod::Cue) {
        QStringList sheets;
        for (const QString &file : m_naming_list ? m_naming_list() : all_files) {
            if (sources::is_cue_sheet_path(file) && !lies_in_own_output(file, output_dir))
                sheets << file;
        }
        cut_with_sheet = audio_of_sheets(sheets);
    }
    const QStringList files =
        without_sheet_audio(job, without_own_outputs(job, all_files, output_dir), cut_with_sheet);
    if (files.isEmpty())
        return {};
    const std::vector<Probe> probes =
        probe_durations(files, job, settings.split.method == split::SplitMethod::Chapters,
                        [&settings](const QString &file) {
                            // A sheet is no media: its audio is probed as it is cut.
                            return split::needs_duration(settings, split::source_name(file).extension)
                                && !sources::is_cue_sheet_path(file);
                        });
    // A stop while listing: nothing is queued and no worker starts.
    if (job.stop_requested()) {
        for (const QString &file : files)
            post_state(file, FileState::Stopped);
        return {};
    }
    std::int64_t estimate = 0;
    std::vector<split::ListedSource> listed;
    std::vector<std::optional<double>> windows;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Probe &probe = probes[static_cast<std::size_t>(i)];
        if (!probe.failure.isEmpty()) {
            post_log(&m_result_queue, LogKind::Problem, files[i],
                     QCoreApplication::translate("Jobs", "[时长探测失败，将以未知时长处理] %1: %2")
                         .arg(file_name_of(files[i]), probe.failure));
        }
        split::ListedSource source = probe.listed;
        if (settings.split.method == split::SplitMethod::Cue)
            source.chapters = cue_tracks(files[i]);
        estimate += estimate_pieces(settings, source);
        listed.push_back(source);
        // The media the file will write: its window, when its length is known.
        windows.push_back(probe.listed.duration
                              ? split::compute_trim_window(probe.listed.duration, settings.head, settings.tail).length
                              : std::nullopt);
    }
    job.progress.plan_files(files, windows);

    const std::int64_t total =
        std::max<std::int64_t>(1, estimate > 0 ? estimate : static_cast<std::int64_t>(files.size()));
    job.progress.set_total(total);
    post_log(&m_result_queue, QCoreApplication::translate("Jobs", "预估总片段数: %1（极速模式下为近似值）").arg(total));
    QStringList sample;
    for (const QString &file : files.mid(0, 5))
        sample << file_name_of(file);
    post_log(&m_result_queue, QCoreApplication::translate("Jobs", "将处理 %1 个文件；示例: %2")
                                  .arg(files.size())
                                  .arg(sample.join(QStringLiteral(", "))));

    const QStringList naming = naming_files(files, output_dir, cut_with_sheet);
    QStringList folders;
    for (const QString &file : naming)
        folders << split::output_base_folder(job.out_folder, file);
    const bool names_hold_stem = settings.name_pattern.empty() || settings.name_pattern.names_stem();
    return {ListedJob::Outcome::Queue, files, listed, stems_of(files, naming, folders, names_hold_stem)};
}

ListedJob FileLister::list_trim_files(Job &job, const QStringList &all_files)
{
    const split::FileSettings settings = job.settings().file;
    post_log(&m_result_queue, split::trim_batch_line(settings.head, settings.tail));
    job.out_folder = settings.out_folder;
    const QStringList whole = m_naming_list ? m_naming_list() : all_files;
    job.trim_dir = split::trim_output_folder(settings.out_folder, whole.value(0, all_files.first()));
    const auto output_dir = [&job](const QString &) { return job.trim_dir; };
    const QStringList files = without_own_outputs(job, all_files, output_dir);
    if (files.isEmpty())
        return {};
    try {
        job.outputs->at(job.trim_dir).make();
    } catch (const std::exception &e) {
        post_log(&m_result_queue, LogKind::Problem, {},
                 QCoreApplication::translate("Jobs", "[仅裁剪] 无法创建输出文件夹: %1").arg(error_message(e)));
        for (const QString &file : files)
            post_state(file, FileState::Failed);
        job.count(FileState::Failed, 0, static_cast<int>(files.size()));
        ListedJob failed;
        failed.outcome = ListedJob::Outcome::Failed;
        return failed;
    }
    job.add_output_dir(job.trim_dir);
    job.progress.set_total(files.size());
    // Each file reads its own length as it starts: equal shares of the bar.
    job.progress.plan_files(files, std::vector<std::optional<double>>(static_cast<std::size_t>(files.size())));
    // One folder serves the whole batch: sources with the same base name
    // would overwrite each other's output.
    const QStringList naming = naming_files(files, output_dir);
    return {ListedJob::Outcome::Queue, files,
            std::vector<split::ListedSource>(static_cast<std::size_t>(files.size())),
            stems_of(files, naming, QStringList(naming.size(), job.trim_dir))};
}

} // namespace mirdavel::jobs

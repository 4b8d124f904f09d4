#include "jobs/file_preview.h"

#include "common/error.h"
#include "platform/process_runner.h"
#include "sources/source_files.h"
#include "split/cue_source.h"
#include "split/file_processor.h"
#include "tools/real_runner.h"

#include <algorithm>

namespace mirdavel::jobs {

namespace {

// Files kept at once: a user going up and down the list finds the last
// few as they were; a waveform of an hour takes about a megabyte.
constexpr qsizetype KEPT_FILES = 16;

// The media whose sound a row shows: a cue sheet is no media, its album
// is the first audio file it names, where its plan's cuts fall.
QString sounding_file(const QString &path)
{
    if (!sources::is_cue_sheet_path(path))
        return path;
    const split::CueSource cue = split::resolve_cue_source(path);
    return cue.audio.empty() ? path : cue.audio.front().path;
}

} // namespace

// What is known of one version of a file.
struct FilePreview::Known {
    split::FileStamp stamp;
    platform::RunMemo probes;
    std::mutex mutex;
    std::optional<WaveformResult> waveform;
    std::uint64_t last_use = 0;
};

FilePreview::FilePreview(PreviewSinks sinks)
    : m_sinks(std::move(sinks)),
      m_planner(std::make_unique<LatestWork>(QStringLiteral("PreviewPlanner"))),
      m_decoder(std::make_unique<LatestWork>(QStringLiteral("PreviewWaveform")))
{
}

FilePreview::~FilePreview()
{
    m_stop = true;
    m_planner.reset();
    m_decoder.reset();
}

std::uint64_t FilePreview::preview(const QString &path, const JobSettings &settings)
{
    const std::uint64_t request = ++m_requests;
    m_planner->post([this, request, path, settings] { plan(request, path, settings); });
    m_decoder->post([this, path] { decode(path); });
    return request;
}

std::shared_ptr<FilePreview::Known> FilePreview::known(const QString &path)
{
    const split::FileStamp stamp = split::file_stamp(path);
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Known> &entry = m_known[path];
    if (!entry || entry->stamp != stamp) {
        entry = std::make_shared<Known>();
        entry->stamp = stamp;
    }
    entry->last_use = ++m_uses;
    const std::shared_ptr<Known> found = entry;
    if (m_known.size() > KEPT_FILES) {
        const auto oldest = std::min_element(m_known.begin(), m_known.end(),
                                             [](const auto &a, const auto &b) { return a->last_use < b->last_use; });
        m_known.erase(oldest);
    }
    return found;
}

void FilePreview::plan(std::uint64_t request, const QString &path, const JobSettings &settings)
{
    const std::shared_ptr<Known> file = known(path);
    split::FilePlan plan;
    try {
        const platform::ToolGroup::Use tools(m_tools);
        const platform::RunMemo::Use memo(file->probes);
        const split::FileJob job = file_job([settings] { return settings; }, nullptr,
                                            StopToken(&m_stop), tools::real_runner());
        plan = split::plan_single_file(path, split::ListedSource(), job);
    } catch (const std::exception &failure) {
        plan = split::FilePlan();
        plan.method = settings.file.split.method;
        plan.mode = settings.file.mode;
        plan.error = error_message(failure);
    }
    if (m_stop)
        return;
    plan.source = path;
    m_sinks.plan(request, plan);
}

void FilePreview::decode(const QString &path)
{
    WaveformResult result;
    QString media;
    try {
        media = sounding_file(path);
    } catch (const std::exception &failure) {
        result.path = path;
        result.error = error_message(failure);
        if (!m_stop)
            m_sinks.waveform(result);
        return;
    }
    const std::shared_ptr<Known> file = known(media);
    // One decoding per version of a file, while the lock is held.
    std::lock_guard lock(file->mutex);
    if (file->waveform) {
        result = *file->waveform;
        result.path = path;
        m_sinks.waveform(result);
        return;
    }
    result.path = media;
    // A tool that was ended tells nothing of the file: asked again, it is
    // decoded again.
    bool keep = true;
    try {
        const platform::ToolGroup::Use tools(m_tools);
        result.waveform = std::make_shared<const tools::Waveform>(tools::decode_waveform(media));
    } catch (const EndedByStop &failure) {
        result.error = failure.message();
        keep = false;
    } catch (const std::exception &failure) {
        result.error = error_message(failure);
    }
    if (m_stop)
        return;
    if (keep)
        file->waveform = result;
    result.path = path;
    m_sinks.waveform(result);
}

} // namespace mirdavel::jobs

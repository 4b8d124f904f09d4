#pragma once

#include "jobs/latest_work.h"
#include "jobs/typed_settings.h"
#include "platform/tool_registry.h"
#include "split/file_plan.h"
#include "split/source_facts.h"
#include "tools/waveform.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace mirdavel::platform {
class RunMemo;
}

namespace mirdavel::jobs {

// A file's waveform, or why it has none.
struct WaveformResult {
    QString path;
    std::shared_ptr<const tools::Waveform> waveform;
    QString error;
};

// Where previews go; called on the preview's own threads.
struct PreviewSinks {
    // The plan of request `request`: the plan a job would make of the file
    // with the settings given (its `error` says why there is none).
    std::function<void(std::uint64_t request, const split::FilePlan &plan)> plan;
    std::function<void(const WaveformResult &result)> waveform;
};

// Plans one file at a time for a look before the job, and decodes its
// waveform, each on a thread of its own, so neither holds up the other or
// the window. A file's waveform and the answers of its probes and silence
// scans are kept by its path, size and modification time: a change of the
// settings plans the file again without running a tool for what is known;
// a failure that only an ended tool caused is not kept.
class FilePreview {
public:
    explicit FilePreview(PreviewSinks sinks);
    // Lets the tools running end and waits for them; nothing more is sent.
    ~FilePreview();
    FilePreview(const FilePreview &) = delete;
    FilePreview &operator=(const FilePreview &) = delete;

    // Plans `path` with `settings`, and decodes its waveform unless it is
    // known; a request not yet begun gives way to this one. Gives the
    // number of this request.
    std::uint64_t preview(const QString &path, const JobSettings &settings);

private:
    struct Known;
    std::shared_ptr<Known> known(const QString &path);
    void plan(std::uint64_t request, const QString &path, const JobSettings &settings);
    void decode(const QString &path);

    PreviewSinks m_sinks;
    std::atomic<bool> m_stop = false;
    // The preview's own tools: a job's stop at once never ends them.
    platform::ToolGroup m_tools;
    std::atomic<std::uint64_t> m_requests = 0;
    std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Known>> m_known;
    std::uint64_t m_uses = 0;
    // Last, so that their threads end before anything they use goes.
    std::unique_ptr<LatestWork> m_planner;
    std::unique_ptr<LatestWork> m_decoder;
};

} // namespace mirdavel::jobs

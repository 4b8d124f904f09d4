/*
 * Decides whether a job may start. Each check returns a StartProblem with a title and a message,
 * or nothing when the job can go on. The tool check also writes the paths it found to the event
 * channel, so it has an effect beyond its result.
 */
#include "jobs/start_checks.h"

#include "platform/tool_locator.h"

#include <QCoreApplication>

namespace mirdavel::jobs {

namespace {

void log_tool_paths(const platform::ToolPaths &paths, EventChannel &result_queue)
{
    const QString missing = QCoreApplication::translate("Jobs", "未找到");
    post_log(&result_queue, QCoreApplication::translate("Jobs", "检测到 ffmpeg: %1").arg(paths.ffmpeg.value_or(missing)));
    post_log(&result_queue, QCoreApplication::translate("Jobs", "检测到 ffprobe: %1").arg(paths.ffprobe.value_or(missing)));
}

} // namespace

QString missing_tools_message(JobKind kind, OsKind os)
{
    // A trim batch gets the short message, whatever the system.
    if (kind == JobKind::TrimOnly)
        return QCoreApplication::translate("Jobs", "未检测到 ffmpeg/ffprobe。");
    // Only the folders this system searched: C:\FFmpeg\bin is a Windows
    // folder, and elsewhere the separator is a slash.
    if (os == OsKind::Windows) {
        return QCoreApplication::translate("Jobs", "未检测到 ffmpeg/ffprobe。\n已尝试：程序内置/同目录（ffmpeg\\bin 或 ffbin）、"
                              "C:\\FFmpeg\\bin、PATH、%1 缓存")
            .arg(platform::TOOL_PROVIDER_NAME);
    }
    return QCoreApplication::translate("Jobs", "未检测到 ffmpeg/ffprobe。\n已尝试：程序内置/同目录（ffmpeg/bin 或 ffbin）、PATH、%1 缓存")
        .arg(platform::TOOL_PROVIDER_NAME);
}

std::optional<StartProblem> check_tools(JobKind kind, EventChannel &result_queue)
{
    // One lookup serves the check and the report.
    const platform::ToolPaths paths = platform::get_ff_paths();
    // One missing tool is enough to refuse, and nothing is logged then. The message is built with
    // the default system, the one the program runs on.
    if (!paths.ffmpeg || !paths.ffprobe)
        return StartProblem{QCoreApplication::translate("Jobs", "缺少依赖"), missing_tools_message(kind)};
    // The paths logged are those just checked, not the result of a second search. A trim batch
    // logs none.
    if (kind == JobKind::Split)
        log_tool_paths(paths, result_queue);
    return std::nullopt;
}

std::optional<StartProblem> check_sources(const QStringList &sources)
{
    // Only an empty list is refused here; whether the entries exist is not looked at.
    if (sources.isEmpty())
        return StartProblem{QCoreApplication::translate("Jobs", "错误"), QCoreApplication::translate("Jobs", "请先添加或拖入媒体文件/文件夹")};
    return std::nullopt;
}

} // namespace mirdavel::jobs

/*
 * Gets a media file's chapter list by running ffprobe and reading its JSON. probe_chapters locates
 * the tool, runs the command and hands the text to parse_chapters_output, which can also be used
 * on its own. A chapter list of the wrong type throws, while a single entry without a usable span
 * is passed over.
 */
#include "tools/chapters.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tool_locator.h"
#include "tools/probe_json.h"
#include "tools/probes.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace mirdavel::tools {

namespace {

using nlohmann::json;

// ffprobe writes times as decimal strings; a number is read as it is.
std::optional<double> seconds_member(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_number())
        return it->get<double>();
    // A string such as "12.500000" becomes 12.5.
    if (it->is_string())
        return parse_float_text(QString::fromStdString(it->get<std::string>()));
    return std::nullopt;
}

QString title_of(const json &chapter)
{
    const auto tags = chapter.find("tags");
    if (tags == chapter.end() || !tags->is_object())
        return {};
    // Containers spell the tag differently ("title", "TITLE").
    for (auto it = tags->begin(); it != tags->end(); ++it) {
        // The first matching string wins. Keys are walked in sorted order, capitals first, so
        // "TITLE" is taken before "title" when both are present.
        if (QString::fromStdString(it.key()).compare(QStringLiteral("title"), Qt::CaseInsensitive) == 0
            && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return {};
}

} // namespace

QStringList chapters_probe_command(const QString &ffprobe, const QString &path)
{
    return QStringList{ffprobe} + FFPROBE_COMMON_ARGS
        + QStringList{QStringLiteral("-print_format"), QStringLiteral("json"),
                      QStringLiteral("-show_chapters"), path};
}

std::vector<Chapter> parse_chapters_output(const QString &json_text)
{
    const json document = parse_probe_document(json_text);
    std::vector<Chapter> chapters;
    const auto list = document.find("chapters");
    // A missing or null list means a file without chapters, not an error.
    if (list == document.end() || list->is_null())
        return chapters;
    if (!list->is_array())
        throw ParseError(QCoreApplication::translate("Tools", "ffprobe 输出的 chapters 不是数组"));
    for (const json &item : *list) {
        if (!item.is_object())
            continue;
        const std::optional<double> start = seconds_member(item, "start_time");
        const std::optional<double> end = seconds_member(item, "end_time");
        // Written as a negated "greater than" so that a NaN time is dropped too, which would
        // otherwise upset the sort below.
        if (!start || !end || !(*end > *start))
            continue;
        // A start slightly before zero is pulled up, so -0.5 to 10 becomes 0 to 10. The number
        // stays 0, which means the chapter's place in the list.
        chapters.push_back({std::max(0.0, *start), *end, title_of(item)});
    }
    // Stable, so chapters with the same start keep ffprobe's order, and with it the place that
    // stands in for their number.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter &a, const Chapter &b) { return a.start < b.start; });
    return chapters;
}

std::vector<Chapter> probe_chapters(const QString &path)
{
    const QString ffprobe =
        platform::require_tool(platform::get_ff_paths().ffprobe, QStringLiteral("ffprobe"));
    const platform::RunResult result = platform::_run_or_raise(
        chapters_probe_command(ffprobe, platform::absolute_media_path(path)), QStringLiteral("ffprobe"));
    // A run that left no captured output is parsed as empty text.
    return parse_chapters_output(result.stdout_text.value_or(QString()));
}

} // namespace mirdavel::tools

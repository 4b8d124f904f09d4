#include "tools/probes.h"
#include "tools/probe_json.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tool_locator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>

#include <QCoreApplication>

namespace mirdavel::tools {

namespace {

using nlohmann::json;
using platform::_run_or_raise;
using platform::absolute_media_path;
using platform::RunResult;

QString find_ffprobe()
{
    return platform::require_tool(platform::get_ff_paths().ffprobe, QStringLiteral("ffprobe"));
}


// A member that is absent or null counts as an empty object.
json object_member(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return json::object();
    if (!it->is_object())
        throw ParseError(QCoreApplication::translate("Tools", "ffprobe 输出的 %1 不是对象").arg(QLatin1StringView(name)));
    return *it;
}

QStringList probe_command(const QString &ffprobe, const QStringList &entries, const QString &path)
{
    return QStringList{ffprobe} + FFPROBE_COMMON_ARGS
        + QStringList{QStringLiteral("-print_format"), QStringLiteral("json")} + entries
        + QStringList{path};
}

} // namespace

json parse_probe_document(const QString &text)
{
    const QByteArray bytes = text.isEmpty() ? QByteArrayLiteral("{}") : text.toUtf8();
    json document;
    try {
        document = json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const json::exception &e) {
        throw ParseError(QString::fromUtf8(e.what()));
    }
    if (!document.is_object())
        throw ParseError(QCoreApplication::translate("Tools", "ffprobe 输出不是 JSON 对象"));
    return document;
}

QStringList duration_probe_command(const QString &ffprobe, const QString &path)
{
    return probe_command(ffprobe, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")},
                         path);
}

QStringList stream_probe_command(const QString &ffprobe, const QString &path)
{
    return probe_command(ffprobe,
                         {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
                          QStringLiteral("-show_streams")},
                         path);
}

QStringList media_probe_command(const QString &ffprobe, const QString &path, bool with_chapters)
{
    QStringList entries{QStringLiteral("-show_entries"),
                        QStringLiteral("format=duration:stream=index,codec_type,codec_tag_string"
                                       ":stream_disposition=attached_pic")};
    if (with_chapters)
        entries << QStringLiteral("-show_chapters");
    return probe_command(ffprobe, entries, path);
}

double parse_duration_output(const QString &json_text)
{
    const json format = object_member(parse_probe_document(json_text), "format");
    double duration = 0.0;
    const auto it = format.find("duration");
    if (it != format.end() && !it->is_null()) {
        if (it->is_number()) {
            duration = it->get<double>();
        } else if (it->is_string()) {
            const std::optional<double> value =
                parse_float_text(QString::fromStdString(it->get<std::string>()));
            if (!value)
                throw ParseError(QCoreApplication::translate("Tools", "ffprobe 时长不是数字：%1")
                                     .arg(QString::fromStdString(it->get<std::string>())));
            duration = *value;
        } else {
            throw ParseError(QCoreApplication::translate("Tools", "ffprobe 时长不是数字：%1")
                                 .arg(QString::fromStdString(it->dump())));
        }
    }
    if (!(duration > 0.0))
        throw ToolFailure(QCoreApplication::translate("Tools", "无法解析有效时长"));
    return duration;
}

QSet<QString> parse_stream_types_output(const QString &json_text)
{
    const json document = parse_probe_document(json_text);
    QSet<QString> types;
    const auto streams = document.find("streams");
    if (streams == document.end() || streams->is_null())
        return types;
    if (!streams->is_array())
        throw ParseError(QCoreApplication::translate("Tools", "ffprobe 输出的 streams 不是数组"));
    for (const json &stream : *streams) {
        if (stream.is_null())
            continue;
        if (!stream.is_object())
            throw ParseError(QCoreApplication::translate("Tools", "ffprobe 输出的流不是对象"));
        // A cover image in an audio file is no video: re-encoding it as
        // H.264 into mp4 fails, and the file is heard, not watched.
        const auto disposition = stream.find("disposition");
        if (disposition != stream.end() && disposition->is_object()) {
            const auto attached = disposition->find("attached_pic");
            if (attached != disposition->end() && attached->is_number() && attached->get<double>() != 0)
                continue;
        }
        const auto type = stream.find("codec_type");
        if (type != stream.end() && type->is_string() && !type->get<std::string>().empty())
            types.insert(QString::fromStdString(type->get<std::string>()).toLower());
    }
    return types;
}

std::vector<int> parse_side_tracks_output(const QString &json_text)
{
    const json document = parse_probe_document(json_text);
    std::vector<int> tracks;
    const auto streams = document.find("streams");
    if (streams == document.end() || !streams->is_array())
        return tracks;
    for (const json &stream : *streams) {
        if (!stream.is_object())
            continue;
        const auto index = stream.find("index");
        const auto type = stream.find("codec_type");
        const auto tag = stream.find("codec_tag_string");
        if (index != stream.end() && index->is_number_integer() && type != stream.end()
            && *type == "data" && tag != stream.end() && (*tag == "text" || *tag == "tmcd"))
            tracks.push_back(index->get<int>());
    }
    return tracks;
}

double probe_duration_seconds(const QString &path)
{
    const QString ffprobe = find_ffprobe();
    const RunResult result = _run_or_raise(duration_probe_command(ffprobe, absolute_media_path(path)),
                                           QStringLiteral("ffprobe"));
    return parse_duration_output(result.stdout_text.value_or(QString()));
}

QSet<QString> probe_stream_types(const QString &path)
{
    const QString ffprobe = find_ffprobe();
    const RunResult result = _run_or_raise(stream_probe_command(ffprobe, absolute_media_path(path)),
                                           QStringLiteral("ffprobe"));
    return parse_stream_types_output(result.stdout_text.value_or(QString()));
}

bool probe_has_video(const QString &path)
{
    try {
        return probe_stream_types(path).contains(QStringLiteral("video"));
    } catch (...) {
        return true;
    }
}

MediaFacts probe_media(const QString &path, bool with_chapters)
{
    MediaFacts facts;
    QString output;
    try {
        const QString ffprobe = find_ffprobe();
        const RunResult result = _run_or_raise(media_probe_command(ffprobe, absolute_media_path(path), with_chapters),
                                               QStringLiteral("ffprobe"));
        output = result.stdout_text.value_or(QString());
    } catch (const EndedByStop &) {
        // Not a fact of the file: whoever asked stops.
        throw;
    } catch (const std::exception &e) {
        facts.duration_failure = error_message(e);
        return facts;
    }
    try {
        facts.duration = parse_duration_output(output);
    } catch (const std::exception &e) {
        facts.duration_failure = error_message(e);
    }
    try {
        facts.has_video = parse_stream_types_output(output).contains(QStringLiteral("video"));
        facts.side_tracks = parse_side_tracks_output(output);
    } catch (const std::exception &) {
        // Left unknown: the stream probe is asked again when it matters.
    }
    if (with_chapters) {
        try {
            facts.chapters = parse_chapters_output(output);
        } catch (const std::exception &) {
            // Left unknown: read again, with its error, when the file is cut.
        }
    }
    return facts;
}

std::optional<double> parse_frame_output(const QString &json_text)
{
    const json document = parse_probe_document(json_text);
    const auto packets = document.find("packets");
    if (packets == document.end() || !packets->is_array())
        return std::nullopt;
    // The longest packet seen of each stream, then the shortest of those.
    std::map<std::int64_t, double> longest;
    for (const json &packet : *packets) {
        if (!packet.is_object())
            continue;
        const auto index = packet.find("stream_index");
        const auto duration = packet.find("duration_time");
        if (index == packet.end() || !index->is_number_integer() || duration == packet.end()
            || !duration->is_string())
            continue;
        const std::optional<double> seconds =
            parse_float_text(QString::fromStdString(duration->get<std::string>()));
        if (!seconds || !(*seconds > 0.0))
            continue;
        double &slot = longest[index->get<std::int64_t>()];
        slot = std::max(slot, *seconds);
    }
    std::optional<double> shortest;
    for (const auto &[index, seconds] : longest) {
        if (!shortest || seconds < *shortest)
            shortest = seconds;
    }
    return shortest;
}

std::optional<double> probe_frame_seconds(const QString &path)
{
    const QString ffprobe = find_ffprobe();
    // A few packets from the start suffice: frames keep their length.
    const QStringList command = probe_command(
        ffprobe,
        {QStringLiteral("-read_intervals"), QStringLiteral("%+#16"), QStringLiteral("-show_entries"),
         QStringLiteral("packet=stream_index,duration_time")},
        absolute_media_path(path));
    try {
        const RunResult result = _run_or_raise(command, QStringLiteral("ffprobe"));
        return parse_frame_output(result.stdout_text.value_or(QString()));
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace mirdavel::tools

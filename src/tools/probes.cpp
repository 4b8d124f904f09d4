/*
 * Asks ffprobe about a media file and turns its text into durations, stream types, frame lengths,
 * keyframe times and codec names. Each question is split into a function that builds the argument
 * list, a parser that works on text alone, and a probe function that finds the tool, runs the
 * command through run_probe and hands its output to the parser. The probe functions differ in what
 * they do with a failure: some pass it on, others answer with a default. No state is kept between
 * calls.
 */
#include "tools/probes.h"
#include "tools/probe_json.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tool_locator.h"
#include "tools/write_failure.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include <QCoreApplication>

namespace mirdavel::tools {

namespace {

using nlohmann::json;
using platform::absolute_media_path;
using platform::RunResult;

// As platform::_run_or_raise, for ffprobe: a file it could not open is
// named in the user's words first, its own text after them. The input is
// a probe command's last argument.
RunResult run_probe(const QStringList &cmd)
{
    const QString what = QStringLiteral("ffprobe");
    const RunResult result = platform::run_capture(cmd);
    // The order of the checks matters. A run killed on request becomes EndedByStop, which callers
    // can tell from a fault of the file and pass on. A run ended after silence is a ToolFailure
    // instead, whatever its exit status, and is reported without the read-failure words.
    if (result.exit_status != 0 && result.ended_by_kill && !result.ended_after_silence)
        throw EndedByStop(platform::run_failure_message(what, result));
    if (result.ended_after_silence)
        throw ToolFailure(platform::run_failure_message(what, result));
    if (result.exit_status != 0)
        throw ToolFailure(with_read_failure_words(platform::run_failure_message(what, result),
                                                  result.stderr_text.value_or(QString()), cmd.constLast()));
    return result;
}

QString find_ffprobe()
{
    return platform::require_tool(platform::_find_bin(QStringLiteral("ffprobe.exe")), QStringLiteral("ffprobe"));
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

// The path must stay the last argument: run_probe takes the last one as the file to name in its
// error message.
QStringList probe_command(const QString &ffprobe, const QStringList &entries, const QString &path)
{
    return QStringList{ffprobe} + FFPROBE_COMMON_ARGS
        + QStringList{QStringLiteral("-print_format"), QStringLiteral("json")} + entries
        + QStringList{path};
}

} // namespace

json parse_probe_document(const QString &text)
{
    // Reading empty output as an empty object lets the parsers treat it as missing members. For a
    // duration that ends in the ToolFailure for an unusable duration, not in a ParseError.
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

// ffprobe joins the two requests, so -show_streams brings in the other stream fields as well,
// among them the disposition by which parse_stream_types_output knows a cover image.
QStringList stream_probe_command(const QString &ffprobe, const QString &path)
{
    return probe_command(ffprobe,
                         {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
                          QStringLiteral("-show_streams")},
                         path);
}

// One run that serves several parsers: the container's duration, the stream types, the side tracks
// and each stream's own duration come from the same text, and the chapters too when asked for. A
// field dropped here makes its parser see it as absent, without an error.
QStringList media_probe_command(const QString &ffprobe, const QString &path, bool with_chapters)
{
    QStringList entries{QStringLiteral("-show_entries"),
                        QStringLiteral("format=duration:stream=index,codec_type,codec_tag_string,duration"
                                       ":stream_disposition=attached_pic")};
    if (with_chapters)
        entries << QStringLiteral("-show_chapters");
    return probe_command(ffprobe, entries, path);
}

// Takes the duration as a JSON number or as text holding one, such as "12.5". An absent or null
// value leaves 0.0 and so ends as a ToolFailure below, while a value of another kind or text that
// is no number is a ParseError.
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
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negative values.
    if (!(duration > 0.0))
        throw ToolFailure(QCoreApplication::translate("Tools", "无法解析有效时长"));
    return duration;
}

// Returns the lower-cased types without duplicates; an MP3 with a cover image gives just "audio".
// A missing or null stream list gives an empty set, but a list or stream of the wrong JSON kind
// throws, which lets probe_media tell "no video" from "not known".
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

// Collects the indexes of data streams tagged "text" or "tmcd", in ffprobe's order. Malformed
// entries are skipped, not reported, though text that is no JSON object still throws.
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
        // Comparing a JSON value with a string literal is simply false when the value is no
        // string, so the type and tag need no check of their kind first.
        if (index != stream.end() && index->is_number_integer() && type != stream.end()
            && *type == "data" && tag != stream.end() && (*tag == "text" || *tag == "tmcd"))
            tracks.push_back(index->get<int>());
    }
    return tracks;
}

// Gives the longest duration among the streams that are not side tracks, or nothing when there are
// no side tracks. With a side track of 100.0 s, a video of 95.0 s and a sound track of 95.2 s the
// result is 95.2.
std::optional<double> parse_copied_streams_duration(const QString &json_text)
{
    const std::vector<int> side = parse_side_tracks_output(json_text);
    if (side.empty())
        return std::nullopt;
    const json document = parse_probe_document(json_text);
    std::optional<double> longest;
    // at() finds the member here: a side track was found above, so "streams" exists and is an
    // array.
    for (const json &stream : document.at("streams")) {
        if (!stream.is_object())
            continue;
        const auto index = stream.find("index");
        const auto duration = stream.find("duration");
        if (index == stream.end() || !index->is_number_integer() || duration == stream.end()
            || !duration->is_string())
            continue;
        if (std::find(side.begin(), side.end(), index->get<int>()) != side.end())
            continue;
        const std::optional<double> seconds =
            parse_float_text(QString::fromStdString(duration->get<std::string>()));
        if (seconds && *seconds > 0.0 && (!longest || *seconds > *longest))
            longest = seconds;
    }
    return longest;
}

// Lets each failure reach the caller as an exception, where probe_media records it as text in its
// result.
double probe_duration_seconds(const QString &path)
{
    const QString ffprobe = find_ffprobe();
    const RunResult result = run_probe(duration_probe_command(ffprobe, absolute_media_path(path)));
    return parse_duration_output(result.stdout_text.value_or(QString()));
}

QSet<QString> probe_stream_types(const QString &path)
{
    const QString ffprobe = find_ffprobe();
    const RunResult result = run_probe(stream_probe_command(ffprobe, absolute_media_path(path)));
    return parse_stream_types_output(result.stdout_text.value_or(QString()));
}

// When the question cannot be answered, for whatever reason, the answer is true, so false means
// that the streams were read and held no video.
bool probe_has_video(const QString &path)
{
    try {
        return probe_stream_types(path).contains(QStringLiteral("video"));
    } catch (...) {
        return true;
    }
}

// Runs ffprobe once and parses the output in separate steps, each with its own try, so an unusable
// duration does not cost the stream facts or the chapters. Apart from a stop, a run that fails
// leaves only duration_failure set and the other facts at their defaults.
MediaFacts probe_media(const QString &path, bool with_chapters)
{
    MediaFacts facts;
    QString output;
    try {
        const QString ffprobe = find_ffprobe();
        const RunResult result = run_probe(media_probe_command(ffprobe, absolute_media_path(path), with_chapters));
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
        // The container lasts as long as its longest track; a chapter list
        // may run on past the sound.
        const std::optional<double> copied = parse_copied_streams_duration(output);
        // The streams' own length may only shorten the container's: 100.0 s with copied streams of
        // 95.2 s becomes 95.2, while a longer stream changes nothing.
        if (copied && *copied < *facts.duration)
            facts.duration = copied;
    } catch (const std::exception &e) {
        facts.duration_failure = error_message(e);
    }
    try {
        // The types are parsed first, and if that throws, the side tracks stay unset too.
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

// Reads the streams before the packets, because skip_samples is a count of samples and needs its
// stream's rate to become seconds. Missing or malformed entries are passed over, so facts that
// cannot be found keep their defaults.
FrameFacts parse_frame_output(const QString &json_text)
{
    const json document = parse_probe_document(json_text);
    FrameFacts facts;
    const auto streams = document.find("streams");
    std::map<std::int64_t, int> rates;
    if (streams != document.end() && streams->is_array()) {
        for (const json &stream : *streams) {
            if (!stream.is_object())
                continue;
            const auto index = stream.find("index");
            const auto rate = stream.find("sample_rate");
            if (index == stream.end() || !index->is_number_integer() || rate == stream.end()
                || !rate->is_string())
                continue;
            bool ok = false;
            const int value = QString::fromStdString(rate->get<std::string>()).toInt(&ok);
            if (ok && value > 0) {
                rates[index->get<std::int64_t>()] = value;
                // The first stream listed with a usable rate gives the file's sample rate; later
                // ones only fill the table.
                if (!facts.sample_rate)
                    facts.sample_rate = value;
            }
        }
    }
    const auto packets = document.find("packets");
    if (packets == document.end() || !packets->is_array())
        return facts;
    // The longest packet seen of each stream, then the shortest of those.
    std::map<std::int64_t, double> longest;
    // A stream not seen yet gets a false entry from operator[]; std::exchange returns that false
    // and stores true, so the block below runs once for each stream.
    std::map<std::int64_t, bool> first_seen;
    for (const json &packet : *packets) {
        if (!packet.is_object())
            continue;
        const auto index = packet.find("stream_index");
        if (index == packet.end() || !index->is_number_integer())
            continue;
        const std::int64_t stream = index->get<std::int64_t>();
        // Only a stream's first packet carries the delay of its start.
        if (!std::exchange(first_seen[stream], true)) {
            const auto side = packet.find("side_data_list");
            const auto rate = rates.find(stream);
            if (side != packet.end() && side->is_array() && rate != rates.end()) {
                for (const json &data : *side) {
                    const auto skip = data.is_object() ? data.find("skip_samples") : data.end();
                    if (data.is_object() && skip != data.end() && skip->is_number_integer()) {
                        // For example, 1024 samples at 48000 Hz are about 0.0213 s. Across streams
                        // the longest lead-in is kept.
                        const double seconds = static_cast<double>(skip->get<std::int64_t>()) / rate->second;
                        facts.lead_in_seconds = std::max(facts.lead_in_seconds, seconds);
                    }
                }
            }
        }
        const auto duration = packet.find("duration_time");
        if (duration == packet.end() || !duration->is_string())
            continue;
        const std::optional<double> seconds =
            parse_float_text(QString::fromStdString(duration->get<std::string>()));
        if (!seconds || !(*seconds > 0.0))
            continue;
        // A new slot starts at 0.0, so the first positive duration replaces it. Taking the longest
        // keeps a single shortened packet from passing for the stream's frame length.
        double &slot = longest[stream];
        slot = std::max(slot, *seconds);
    }
    // With sound packets of 0.0232 s and video packets of 0.04 s, frame_seconds becomes 0.0232. It
    // stays unset when no packet had a usable duration.
    for (const auto &[index, seconds] : longest) {
        if (!facts.frame_seconds || seconds < *facts.frame_seconds)
            facts.frame_seconds = seconds;
    }
    return facts;
}

QStringList frame_probe_command(const QString &ffprobe, const QString &path)
{
    // A few packets from the start suffice: frames keep their length.
    return probe_command(
        ffprobe,
        {QStringLiteral("-read_intervals"), QStringLiteral("%+#16"), QStringLiteral("-show_entries"),
         QStringLiteral("packet=stream_index,duration_time:packet_side_data=skip_samples"
                        ":stream=index,sample_rate")},
        path);
}

// An Error from the run or the parser gives empty facts, so the caller must cope with unset
// values. The tool is looked up outside the try, so an exception from there still reaches the
// caller.
FrameFacts probe_frame_facts(const QString &path)
{
    const QString ffprobe = find_ffprobe();
    try {
        const RunResult result =
            run_probe(frame_probe_command(ffprobe, absolute_media_path(path)));
        return parse_frame_output(result.stdout_text.value_or(QString()));
    } catch (const Error &) {
        return {};
    }
}

QStringList keyframe_probe_command(const QString &ffprobe, const QString &path)
{
    // CSV rather than JSON: an hour of video holds a hundred thousand
    // packets, and each JSON object would take three times the room.
    return QStringList{ffprobe} + FFPROBE_COMMON_ARGS
        + QStringList{QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                      QStringLiteral("packet=pts_time,flags"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path};
}

// Keeps the lines whose flags begin with K: "12.512000,K__" gives 12.512, while "12.545333,___" is
// skipped. A keyframe without a readable time, such as "N/A,K__", is dropped as well.
std::vector<double> parse_keyframe_output(const QString &csv_text)
{
    std::vector<double> times;
    for (const QStringView line : QStringView(csv_text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0 || !line.mid(comma + 1).startsWith(QLatin1Char('K')))
            continue;
        bool ok = false;
        const double at = line.left(comma).toDouble(&ok);
        if (ok)
            times.push_back(at);
    }
    // Packets come in decoding order; B-frames never carry the key flag,
    // but a stream may still list a keyframe late.
    std::sort(times.begin(), times.end());
    return times;
}

std::vector<double> probe_keyframes(const QString &path)
{
    const QString ffprobe = find_ffprobe();
    const RunResult result =
        run_probe(keyframe_probe_command(ffprobe, absolute_media_path(path)));
    return parse_keyframe_output(result.stdout_text.value_or(QString()));
}

// Makes ffprobe seek to the position and read a single packet from there. Such a seek normally
// lands on a keyframe at or before the position, which is where a stream copy would begin.
QStringList copy_origin_probe_command(const QString &ffprobe, const QString &path, double position)
{
    return QStringList{ffprobe} + FFPROBE_COMMON_ARGS
        // "V": video, not a cover image.
        + QStringList{QStringLiteral("-select_streams"), QStringLiteral("V:0"), QStringLiteral("-read_intervals"),
                      fixed_text(position, 6) + QStringLiteral("%+#1"), QStringLiteral("-show_entries"),
                      QStringLiteral("packet=pts_time,flags"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path};
}

// Tells where a copy asked to start at `position` really begins. With a keyframe found at 10.0 for
// position 12.5 the result is 10.0; a packet that is no keyframe, one that lies after the
// position, or a file without video gives 12.5 back.
double probe_copy_origin(const QString &path, double position)
{
    const QString ffprobe = find_ffprobe();
    std::vector<double> keys;
    try {
        const RunResult result = run_probe(
            copy_origin_probe_command(ffprobe, absolute_media_path(path), position));
        keys = parse_keyframe_output(result.stdout_text.value_or(QString()));
    } catch (const EndedByStop &) {
        // A stop must not be read as a source that cannot be sought in, or the caller would go on
        // with a made-up origin.
        throw;
    } catch (const ToolFailure &) {
        // A source the probe cannot seek in: the copy is taken to begin
        // where it was asked to, as it does in sound.
    }
    return !keys.empty() && keys.front() <= position ? keys.front() : position;
}

QStringList audio_codec_probe_command(const QString &ffprobe, const QString &path)
{
    return probe_command(ffprobe,
                         {QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                          QStringLiteral("stream=codec_name")},
                         path);
}

// The codec name of the first sound stream doubles as the encoder's name, since ffmpeg names its
// PCM encoders after their codecs. An empty result covers both another codec and a failed probe, a
// failed tool lookup included; only a stop is passed on.
QString probe_pcm_encoder(const QString &path)
{
    QString codec;
    try {
        const RunResult result = run_probe(audio_codec_probe_command(find_ffprobe(), absolute_media_path(path)));
        const json document = parse_probe_document(result.stdout_text.value_or(QString()));
        const auto streams = document.find("streams");
        // front() on an empty array is undefined, so a file without sound has to be ruled out
        // first.
        if (streams != document.end() && streams->is_array() && !streams->empty()) {
            const auto name = streams->front().find("codec_name");
            if (name != streams->front().end() && name->is_string())
                codec = QString::fromStdString(name->get<std::string>());
        }
    } catch (const EndedByStop &) {
        throw;
    } catch (const std::exception &) {
        // Not told: the source is copied, as before.
    }
    // "pcm_s16le" comes back as it is, while "flac" gives an empty string.
    return codec.startsWith(QLatin1StringView("pcm_")) ? codec : QString();
}

} // namespace mirdavel::tools

/*
 * Turns a media file's sound into a short list of loudness peaks, and builds the command for
 * listening around one moment. decode_waveform runs ffmpeg and hands each piece of its output to a
 * PeakCollector, so the peaks grow while the decoding goes on. Its result is judged only after the
 * run ends: a failed run throws, and so does one that gave no sample. The listening half stands
 * apart: find_player looks for ffplay and listen_command lays out its arguments.
 */
#include "tools/waveform.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tool_locator.h"
#include "tools/probes.h"
#include "tools/write_failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace mirdavel::tools {

namespace {

// 8000 / 100 gives 80 samples to a peak. The division is in whole numbers, so a rate that is no
// multiple of the peak count would make the times drift from the sound.
constexpr int SAMPLES_PER_PEAK = WAVEFORM_SAMPLE_RATE / WAVEFORM_PEAKS_PER_SECOND;
// The magnitude of the lowest 16-bit sample: -32768 gives exactly 1.0, and 32767 just under it.
constexpr float FULL_SCALE = 32768.0F;

// Only the error lines are worth showing; the samples are read as they come.
constexpr qsizetype KEPT_SAMPLE_BYTES = 64 * 1024;

} // namespace

QStringList waveform_command(const QString &ffmpeg, const QString &path)
{
    return {ffmpeg,
            QStringLiteral("-hide_banner"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-nostats"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-i"),
            path,
            QStringLiteral("-map"),
            QStringLiteral("0:a:0"),
            QStringLiteral("-vn"),
            QStringLiteral("-sn"),
            QStringLiteral("-dn"),
            QStringLiteral("-ac"),
            QStringLiteral("1"),
            QStringLiteral("-ar"),
            QString::number(WAVEFORM_SAMPLE_RATE),
            QStringLiteral("-f"),
            QStringLiteral("s16le"),
            // Into a pipe ffmpeg would write each packet of a few hundred
            // bytes at once, and every write wakes the reader: a quarter
            // more time on an hour of sound. Its 32 KB buffer fills first.
            QStringLiteral("-flush_packets"),
            QStringLiteral("0"),
            QStringLiteral("-")};
}

void PeakCollector::add(const QByteArray &chunk)
{
    const auto take = [this](int low, int high) {
        // The low byte comes first: 0x00 then 0x80 makes 0x8000, which is -32768. Widening to int
        // before abs leaves room for 32768.
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        m_loudest = std::max(m_loudest, std::abs(static_cast<int>(sample)));
        if (++m_in_stretch == SAMPLES_PER_PEAK) {
            m_peaks.push_back(static_cast<float>(m_loudest) / FULL_SCALE);
            m_loudest = 0;
            m_in_stretch = 0;
        }
    };
    qsizetype i = 0;
    // Through unsigned char, since a plain char may be signed: 0xFF would become -1, the mark for
    // no byte waiting.
    const auto byte = [&chunk](qsizetype at) { return static_cast<int>(static_cast<unsigned char>(chunk[at])); };
    // An empty piece leaves the waiting byte for the next one.
    if (m_odd_byte >= 0 && !chunk.isEmpty()) {
        take(m_odd_byte, byte(0));
        m_odd_byte = -1;
        i = 1;
    }
    // With no byte waiting, five bytes give the pairs at 0 and 2, and byte 4 waits for the next
    // piece.
    for (; i + 1 < chunk.size(); i += 2)
        take(byte(i), byte(i + 1));
    if (i < chunk.size())
        m_odd_byte = byte(i);
}

Waveform PeakCollector::waveform() const
{
    Waveform waveform;
    waveform.peaks = m_peaks;
    // The unfinished stretch goes into the copy alone, so more samples can still be added
    // afterwards. It counts as a full stretch in time: 200 samples give 3 peaks, 0.03 seconds.
    if (m_in_stretch > 0)
        waveform.peaks.push_back(static_cast<float>(m_loudest) / FULL_SCALE);
    waveform.seconds_per_peak = 1.0 / WAVEFORM_PEAKS_PER_SECOND;
    return waveform;
}

Waveform decode_waveform(const QString &path)
{
    const QString ffmpeg = platform::require_tool(platform::get_ff_paths().ffmpeg, QStringLiteral("ffmpeg"));
    PeakCollector peaks;
    const platform::RunResult result =
        platform::run_capture(waveform_command(ffmpeg, platform::absolute_media_path(path)), KEPT_SAMPLE_BYTES,
                              [&peaks](const QByteArray &chunk) { peaks.add(chunk); });
    if (result.exit_status != 0 || result.ended_by_kill || result.ended_after_silence) {
        // Asked only now: a file with sound needs no second look.
        if (result.exit_status != 0 && !result.ended_by_kill
            && !probe_stream_types(path).contains(QStringLiteral("audio")))
            throw ToolFailure(QCoreApplication::translate("Tools", "文件中没有音频流"));
        // A run ended for its silence is a failure, not a stop, even when it was killed.
        if (result.ended_by_kill && !result.ended_after_silence)
            throw EndedByStop(platform::run_failure_message(QStringLiteral("ffmpeg"), result));
        throw ToolFailure(with_read_failure_words(platform::run_failure_message(QStringLiteral("ffmpeg"), result),
                                                  result.stderr_text.value_or(QString()),
                                                  platform::absolute_media_path(path)));
    }
    Waveform waveform = peaks.waveform();
    if (waveform.peaks.empty())
        throw ToolFailure(QCoreApplication::translate("Tools", "没有可解码的声音"));
    return waveform;
}

} // namespace mirdavel::tools

namespace mirdavel::tools {

QString find_player()
{
    if (const std::optional<QString> ffmpeg = platform::get_ff_paths().ffmpeg) {
        const QFileInfo found(*ffmpeg);
        // The player takes ffmpeg's own suffix: ffmpeg.exe leads to ffplay.exe, a bare ffmpeg to
        // ffplay.
        const QString suffix = found.suffix().isEmpty() ? QString() : QLatin1Char('.') + found.suffix();
        const QFileInfo beside(found.dir().filePath(QStringLiteral("ffplay") + suffix));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("ffplay"));
}

QStringList listen_command(const QString &ffplay, const QString &path, double at)
{
    // At 10 the listen runs from 8 to 12; at 1 it starts at 0 and still lasts the full 4 seconds.
    const double from = std::max(0.0, at - LISTEN_SECONDS / 2.0);
    return {ffplay,
            QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-nodisp"),
            QStringLiteral("-autoexit"),
            QStringLiteral("-ss"),
            fixed_text(from, 3),
            QStringLiteral("-t"),
            fixed_text(LISTEN_SECONDS, 3),
            QStringLiteral("-i"),
            path};
}

} // namespace mirdavel::tools

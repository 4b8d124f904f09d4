#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace mirdavel::tools {

// The overview of a source's sound: the loudest sample of each short
// stretch, 0 to 1, from its first audio stream mixed to one channel.
struct Waveform {
    std::vector<float> peaks;
    double seconds_per_peak = 0.0;

    double seconds() const { return static_cast<double>(peaks.size()) * seconds_per_peak; }
};

// A low rate is enough for an overview and costs next to nothing over the
// decoding itself: the decoder does the work, whatever the output rate.
inline constexpr int WAVEFORM_SAMPLE_RATE = 8000;
inline constexpr int WAVEFORM_PEAKS_PER_SECOND = 100;

// One decoding run of the first audio stream alone, mixed to one channel at
// WAVEFORM_SAMPLE_RATE, as raw signed 16-bit samples on standard output.
QStringList waveform_command(const QString &ffmpeg, const QString &path);

// Takes the raw samples as they arrive, in pieces that end anywhere, and
// keeps only the peaks.
class PeakCollector {
public:
    void add(const QByteArray &chunk);
    // The peaks so far; a last stretch shorter than the others counts too.
    Waveform waveform() const;

private:
    std::vector<float> m_peaks;
    int m_loudest = 0;
    int m_in_stretch = 0;
    // The first byte of a sample split between two pieces.
    int m_odd_byte = -1;
};

// Decodes `path` for its waveform; a file that cannot be decoded throws
// ToolFailure with ffmpeg's own reason (one without audio says so), a
// missing ffmpeg too; a run that was ended (or refused) throws EndedByStop.
Waveform decode_waveform(const QString &path);

} // namespace mirdavel::tools

namespace mirdavel::tools {

// How long a listen at a cut lasts, half of it before the cut.
inline constexpr double LISTEN_SECONDS = 4.0;

// ffplay beside the ffmpeg found (a packaged ffbin holds the three), else
// on the PATH; empty when there is none.
QString find_player();

// ffplay without a window, sound only: LISTEN_SECONDS around `at`, then it
// ends by itself.
QStringList listen_command(const QString &ffplay, const QString &path, double at);

} // namespace mirdavel::tools

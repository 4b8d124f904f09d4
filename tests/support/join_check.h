#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Whether pieces join back into their source: the source (or a window of
// it) and each piece are decoded to mono PCM with the real ffmpeg, and each
// piece is found in the decoded source by a block from its inside, matched
// at the least error near where the pieces before it say it begins. Lossy
// decodes of the same packets agree away from a piece's edges, and a
// re-encoded piece still matches best where it belongs on noisy media.
namespace test_support {

// The part of the source the pieces are to make up, in seconds of the
// decoded source; no end: to the source's end.
struct JoinWindow {
    double start = 0.0;
    std::optional<double> end;
};

// What is allowed, in samples: the gap or overlap at each join, at the
// window's start and end, and the pieces' decoded total against the window.
struct JoinLimits {
    long long join = 0;
    long long edge = 0;
    long long total = 0;
};

struct JoinReport {
    int sample_rate = 0;
    // The window, decoded: its first sample in the source and its length.
    long long window_start = 0;
    long long window_samples = 0;
    // Per piece: its decoded length, where it was found in the window, and
    // how well its block matched there (mean square error over the block's
    // mean square; 0 for an exact match).
    std::vector<long long> piece_samples;
    std::vector<long long> offsets;
    std::vector<double> match_error;
    // Gap (+) or overlap (-) in samples: before the first piece, at each
    // join (between piece k and k + 1), after the last piece.
    long long head = 0;
    std::vector<long long> joins;
    long long tail = 0;
    // The pieces' decoded total minus the window's length.
    long long total = 0;
    // What went wrong before any figure could be read (a decode, a piece
    // not found, a sample rate unlike the source's); empty when none.
    QString problem;

    // One line per figure, for a failure message.
    QString text() const;
};

// Decodes and matches; `search_seconds` bounds how far from its expected
// place a piece is looked for.
// With `stated_lengths`, each piece's decoded samples are cut to the length
// its container states, as a player that honours the file's edit list plays
// it (ffmpeg 5.1 trims an MP4's encoder priming but not its end padding).
JoinReport check_joins(const QString &source, const QStringList &pieces, const JoinWindow &window = {},
                       double search_seconds = 5.0, bool stated_lengths = false);

// The figures beyond `limits`, one readable line each under `label` (for
// example "mp3 normal equal parts"); empty when the pieces join back.
QString join_failures(const JoinReport &report, const JoinLimits &limits, const QString &label);

// Media to cut and join back: pink noise under a tone, stereo at 44.1 kHz,
// so that a block of it is found in one place only. The codecs follow the
// extension: mp3, m4a/aac, ogg (Vorbis), opus, flac, wav (24-bit), aiff,
// and with video (160x120, 25 fps, a keyframe each second) mp4, mov, mkv,
// ts (H.264 with AAC) and webm (VP8 with Opus).
void make_join_media(const QString &path, double seconds);

// The decoded audio of a file's first audio stream, mono 32-bit float at
// its own rate, and that rate; empty on failure.
std::vector<float> decode_mono(const QString &path, int *sample_rate = nullptr);

} // namespace test_support

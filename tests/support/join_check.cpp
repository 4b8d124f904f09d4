/*
 * Measures, in samples, how well cut pieces line up with their source, and makes media for such
 * tests. check_joins decodes the source, then takes the pieces in order: a block from the middle
 * of each is searched for near where the piece before it ended, and the place found sets the next
 * expected place. The offsets and lengths gathered this way become the gaps, overlaps and total of
 * a JoinReport, which join_failures holds against limits and text spells out. Decoding, probing
 * and encoding run ffmpeg and ffprobe by name and wait for them without a time limit.
 */
#include "support/join_check.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace test_support {

namespace {

// Samples of a piece matched against the source: long enough to be found
// in one place only on noise, short enough for pieces of a fraction of a
// second.
constexpr long long BLOCK = 4096;
// A block that matches worse than this is not the piece's content.
constexpr double NOT_FOUND = 0.2;

// Gives 0 when ffprobe prints nothing or something that is not a number; decode_mono treats that
// as a failed decode.
int probe_sample_rate(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=sample_rate"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(-1);
    // A transport stream lists its streams once in its program too.
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? 0 : lines.front().trimmed().toInt();
}

// The least error of `block` (of `piece`, from `at`) against the source
// at `expected` + `at` and within `radius` of it, nearest first, so that a
// good match found early cuts every later sum short.
struct Match {
    // Where the piece's first sample lies, counted from the window's start and not from the
    // source's.
    long long offset = 0;
    // Stays infinite when no candidate place lies wholly inside the source, so the caller's
    // threshold turns it down.
    double error = std::numeric_limits<double>::infinity();
};

// `expected` and the offset returned are places of the piece's first sample relative to
// `window_start`; the block compared lies `at` samples further on.
Match find_block(const std::vector<float> &source, long long window_start, const std::vector<float> &piece,
                 long long at, long long length, long long expected, long long radius)
{
    double energy = 0.0;
    for (long long i = 0; i < length; ++i)
        energy += static_cast<double>(piece[static_cast<std::size_t>(at + i)]) * piece[static_cast<std::size_t>(at + i)];
    // A digitally silent block has no energy, and the floor keeps the division below from being by
    // zero. Silence matched against silence still gives an error of 0.
    energy = std::max(energy, 1e-12);
    Match best;
    double best_sum = std::numeric_limits<double>::infinity();
    const auto size = static_cast<long long>(source.size());
    for (long long step = 0; step <= 2 * radius; ++step) {
        // Even steps go forward and odd ones back: with 100 expected, the offsets tried are 100,
        // 99, 101, 98, 102 and so on, up to `radius` either way.
        const long long offset = expected + (step % 2 == 0 ? step / 2 : -(step + 1) / 2);
        const long long from = window_start + offset + at;
        // Skipped rather than ended on, because the next step goes to the other side and may still
        // fit. The bounds are the source's and not the window's, so a piece that begins before the
        // window is found there with a negative offset.
        if (from < 0 || from + length > size)
            continue;
        const float *s = source.data() + from;
        const float *p = piece.data() + at;
        double sum = 0.0;
        for (long long i = 0; i < length && sum < best_sum; ++i) {
            const double d = static_cast<double>(s[i]) - p[i];
            sum += d * d;
        }
        // A sum cut short has already reached `best_sum`, so it can't pass for a match here. Being
        // strict, the test also keeps the place nearest to the expected one when two match equally
        // well.
        if (sum < best_sum) {
            best_sum = sum;
            best.offset = offset;
            // Taken relative to the block's own energy, the error doesn't depend on loudness: 0 is
            // an exact match, and a block set against digital silence scores 1.
            best.error = sum / energy;
            if (sum == 0.0)
                break;
        }
    }
    return best;
}

QString name_of(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Takes a signed distance: 12 reads "gap 12 samples", -12 reads "overlap 12 samples".
QString gap_text(long long samples)
{
    if (samples == 0)
        return QStringLiteral("exact");
    if (samples > 0)
        return QStringLiteral("gap %1 samples").arg(samples);
    return QStringLiteral("overlap %1 samples").arg(-samples);
}

// The length in samples the container gives the first audio stream; none
// when it says nothing.
std::optional<long long> stated_samples(const QString &path, int rate)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=duration"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(-1);
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool ok = false;
    const double seconds = lines.isEmpty() ? 0.0 : lines.front().trimmed().toDouble(&ok);
    // Covers both no output at all and text that is not a number, such as the "N/A" ffprobe prints
    // for an unknown duration.
    if (!ok)
        return std::nullopt;
    // Rounded to the nearest sample, because the duration arrives as decimal text: 2.5 s at 44100
    // Hz gives 110250.
    return std::llround(seconds * rate);
}

// Expects the extension in lower case and without its dot. Whatever isn't listed gets AAC, which
// is how m4a, mp4, mov, mkv and ts come by it.
QString audio_codec_for(const QString &extension)
{
    if (extension == QLatin1StringView("mp3"))
        return QStringLiteral("libmp3lame");
    if (extension == QLatin1StringView("ogg"))
        return QStringLiteral("libvorbis");
    if (extension == QLatin1StringView("opus") || extension == QLatin1StringView("webm"))
        return QStringLiteral("libopus");
    if (extension == QLatin1StringView("flac"))
        return QStringLiteral("flac");
    if (extension == QLatin1StringView("wav"))
        return QStringLiteral("pcm_s24le");
    if (extension == QLatin1StringView("aiff") || extension == QLatin1StringView("aif"))
        return QStringLiteral("pcm_s16be");
    return QStringLiteral("aac");
}

} // namespace

void make_join_media(const QString &path, double seconds)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool video = extension == QLatin1StringView("mp4") || extension == QLatin1StringView("mov")
        || extension == QLatin1StringView("mkv") || extension == QLatin1StringView("ts")
        || extension == QLatin1StringView("webm");
    // The fixed seed gives the same noise on each run, so a failing match can be repeated.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-nostdin"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("anoisesrc=color=pink:sample_rate=44100:amplitude=0.3:seed=3:duration=%1")
                         .arg(seconds),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
    if (video) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(seconds);
    }
    // With normalize=0 amix adds the inputs at their own levels instead of scaling them down. Both
    // are mono, so aformat makes the result stereo.
    args << QStringLiteral("-filter_complex")
         << QStringLiteral("[0:a][1:a]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo[a]")
         << QStringLiteral("-map") << QStringLiteral("[a]");
    if (video) {
        // The test picture is input 2, after the noise and the tone, so it must stay the last
        // input added.
        args << QStringLiteral("-map") << QStringLiteral("2:v") << QStringLiteral("-g") << QStringLiteral("25")
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        if (extension == QLatin1StringView("webm"))
            args << QStringLiteral("-c:v") << QStringLiteral("libvpx") << QStringLiteral("-b:v") << QStringLiteral("200k");
        else
            args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                 << QStringLiteral("ultrafast");
    }
    args << QStringLiteral("-c:a") << audio_codec_for(extension) << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitCode() != 0)
        qWarning("make_join_media %s: %s", qPrintable(path), ffmpeg.readAllStandardError().constData());
}

std::vector<float> decode_mono(const QString &path, int *sample_rate)
{
    const int rate = probe_sample_rate(path);
    // Set before the decode is tried, so the caller gets the probed rate even when the result is
    // empty.
    if (sample_rate)
        *sample_rate = rate;
    QProcess ffmpeg;
    // No rate is asked for, so samples stay at the stream's own rate and positions can be counted
    // in them. The channels are mixed down to one, for source and piece alike.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                  QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
                  QStringLiteral("pcm_f32le"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0 || rate <= 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    // The bytes are taken as floats just as they come, which relies on a little-endian machine to
    // match f32le. The division above drops an incomplete sample at the end.
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

JoinReport check_joins(const QString &source, const QStringList &pieces, const JoinWindow &window,
                       double search_seconds, bool stated_lengths)
{
    JoinReport report;
    int rate = 0;
    const std::vector<float> whole = decode_mono(source, &rate);
    report.sample_rate = rate;
    if (whole.empty()) {
        report.problem = QStringLiteral("the source %1 did not decode").arg(name_of(source));
        return report;
    }
    const auto size = static_cast<long long>(whole.size());
    // Held within the decoded source: a start of 1.5 s at 44100 Hz is sample 66150, and one past
    // the end gives an empty window at the end.
    report.window_start = std::clamp(std::llround(window.start * rate), 0LL, size);
    // The lower bound is the window's start, so an end set before it gives a length of 0 and not a
    // negative one.
    const long long window_end =
        window.end ? std::clamp(std::llround(*window.end * rate), report.window_start, size) : size;
    report.window_samples = window_end - report.window_start;
    const auto radius = static_cast<long long>(std::llround(search_seconds * rate));
    // Relative to the window, like the offsets: the first piece should begin at 0.
    long long expected = 0;
    for (const QString &piece : pieces) {
        int piece_rate = 0;
        std::vector<float> decoded = decode_mono(piece, &piece_rate);
        if (stated_lengths) {
            const std::optional<long long> stated = stated_samples(piece, piece_rate);
            // The stated length can shorten the decode but not lengthen it; a missing, zero or
            // longer one leaves the samples as decoded.
            if (stated && *stated > 0 && *stated < static_cast<long long>(decoded.size()))
                decoded.resize(static_cast<std::size_t>(*stated));
        }
        if (decoded.empty()) {
            report.problem = QStringLiteral("the piece %1 did not decode").arg(name_of(piece));
            return report;
        }
        // Offsets and lengths are compared sample for sample, which means nothing between two
        // rates.
        if (piece_rate != rate) {
            report.problem = QStringLiteral("the piece %1 is at %2 Hz, the source at %3 Hz")
                                 .arg(name_of(piece))
                                 .arg(piece_rate)
                                 .arg(rate);
            return report;
        }
        const auto length = static_cast<long long>(decoded.size());
        // Half the piece at most, so that a quarter or more is left on each side and the altered
        // edges of a lossy decode stay out of the comparison. A piece of 44100 samples gives a
        // block of 4096 at 20002; one of 1000 gives 500 at 250.
        const long long block = std::min(BLOCK, length / 2);
        const long long at = (length - block) / 2;
        const Match match = find_block(whole, report.window_start, decoded, at, block, expected, radius);
        // Written as a negation so that an infinite error, or one that is not a number, also
        // counts as not found.
        if (!(match.error < NOT_FOUND)) {
            report.problem = QStringLiteral("the piece %1 was not found within %2 s of sample %3 of the window "
                                            "(best error %4)")
                                 .arg(name_of(piece))
                                 .arg(search_seconds)
                                 .arg(expected)
                                 .arg(match.error);
            return report;
        }
        report.piece_samples.push_back(length);
        report.offsets.push_back(match.offset);
        report.match_error.push_back(match.error);
        // Goes on from where the piece was found, not from the sum of the lengths, so an error at
        // one join isn't carried into the search for later pieces.
        expected = match.offset + length;
    }
    if (report.offsets.empty()) {
        report.problem = QStringLiteral("no pieces");
        return report;
    }
    // The head, joins and tail add up to the total with its sign turned, since together they are
    // the window less the pieces. A gap of 10 and an overlap of 10 therefore cancel in the total
    // and show only in the joins.
    report.head = report.offsets.front();
    // A piece of 990 samples at 0 followed by one at 1000 leaves a gap of 10; with 1010 samples it
    // would be -10, an overlap. Writing `k + 1 <` avoids subtracting from an unsigned size.
    for (std::size_t k = 0; k + 1 < report.offsets.size(); ++k)
        report.joins.push_back(report.offsets[k + 1] - (report.offsets[k] + report.piece_samples[k]));
    report.tail = report.window_samples - (report.offsets.back() + report.piece_samples.back());
    long long sum = 0;
    for (const long long length : report.piece_samples)
        sum += length;
    report.total = sum - report.window_samples;
    return report;
}

QString JoinReport::text() const
{
    // When checking stopped early the vectors may hold the pieces matched so far, but the head,
    // joins, tail and total were not worked out, so the problem stands alone.
    if (!problem.isEmpty())
        return problem;
    QStringList lines;
    lines << QStringLiteral("window: %1 samples at %2 Hz from sample %3")
                 .arg(window_samples)
                 .arg(sample_rate)
                 .arg(window_start);
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        lines << QStringLiteral("piece %1: %2 samples at %3 (match error %4)")
                     .arg(k + 1)
                     .arg(piece_samples[k])
                     .arg(offsets[k])
                     .arg(match_error[k]);
    }
    lines << QStringLiteral("start: %1").arg(gap_text(head));
    // One arg call fills both uses of %1, so the join's number doubles as the number of the piece
    // before it, counted from 1.
    for (std::size_t k = 0; k < joins.size(); ++k)
        lines << QStringLiteral("join %1 (pieces %1|%2): %3").arg(k + 1).arg(k + 2).arg(gap_text(joins[k]));
    lines << QStringLiteral("end: %1").arg(gap_text(tail));
    // Adding the difference back to the window's length gives the pieces' sum. The plus sign is
    // put in by hand, as a negative number brings its own minus.
    lines << QStringLiteral("total: %1 samples against the window's %2 (%3%4)")
                 .arg(window_samples + total)
                 .arg(window_samples)
                 .arg(total >= 0 ? QStringLiteral("+") : QString())
                 .arg(total);
    return lines.join(QLatin1Char('\n'));
}

QString join_failures(const JoinReport &report, const JoinLimits &limits, const QString &label)
{
    if (!report.problem.isEmpty())
        return QStringLiteral("%1: %2").arg(label, report.problem);
    QStringList misses;
    // Limits are inclusive and apply to gaps and overlaps alike: with a limit of 10, both 10 and
    // -10 pass and 11 is a miss.
    if (std::llabs(report.head) > limits.edge)
        misses << QStringLiteral("start: %1 (limit %2)").arg(gap_text(report.head)).arg(limits.edge);
    for (std::size_t k = 0; k < report.joins.size(); ++k) {
        if (std::llabs(report.joins[k]) > limits.join) {
            misses << QStringLiteral("join %1 (pieces %1|%2): %3 (limit %4)")
                          .arg(k + 1)
                          .arg(k + 2)
                          .arg(gap_text(report.joins[k]))
                          .arg(limits.join);
        }
    }
    if (std::llabs(report.tail) > limits.edge)
        misses << QStringLiteral("end: %1 (limit %2)").arg(gap_text(report.tail)).arg(limits.edge);
    if (std::llabs(report.total) > limits.total) {
        misses << QStringLiteral("total: %1 samples off the window's %2 (limit %3)")
                      .arg(report.total)
                      .arg(report.window_samples)
                      .arg(limits.total);
    }
    if (misses.isEmpty())
        return {};
    // Passing the three texts in one arg call fills the places at once, so a percent sign in the
    // label or a file name isn't taken for a place to fill.
    return QStringLiteral("%1:\n  %2\nall figures:\n%3").arg(label, misses.join(QStringLiteral("\n  ")), report.text());
}

} // namespace test_support

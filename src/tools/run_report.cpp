/*
 * Turns the text that ffmpeg writes about a run into values: the time written, signs of a source
 * cut short, the closing totals of each output, and the segment list. The parsers work on text
 * alone; read_segment_list is the one that opens a file, and ProgressReader the one that keeps
 * state between calls. Text that cannot be read gives an empty optional or a skipped entry, so a
 * caller can tell "not reported" from zero.
 */
#include "tools/run_report.h"

#include <QFile>
#include <QStringList>

#include <utility>

namespace mirdavel::tools {

namespace {

constexpr QByteArrayView OUT_TIME_KEY = "out_time_us=";
// A report line is a key and a number; a longer "line" is no report.
constexpr qsizetype LONGEST_REPORT_LINE = 256;

} // namespace

std::optional<double> written_seconds(const std::optional<QString> &progress)
{
    if (!progress)
        return std::nullopt;
    std::optional<double> seconds;
    const QStringList lines = progress->split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1StringView(OUT_TIME_KEY)))
            continue;
        bool ok = false;
        const qlonglong us = line.mid(OUT_TIME_KEY.size()).trimmed().toLongLong(&ok);
        // Each matching line replaces the one before, even with none: a time followed by a last
        // block of "N/A" ends as none.
        seconds = ok ? std::optional<double>(static_cast<double>(us) / 1e6) : std::nullopt;
    }
    return seconds;
}

std::optional<double> ProgressReader::read(QByteArrayView chunk)
{
    std::optional<double> seconds;
    qsizetype from = 0;
    while (from < chunk.size()) {
        const qsizetype end = chunk.indexOf('\n', from);
        if (end < 0) {
            // The unfinished end waits for the next chunk: "out_time_us=25" gives nothing yet, and
            // "00000" with a line break then completes it to 2.5 seconds.
            m_partial.append(chunk.sliced(from));
            if (m_partial.size() > LONGEST_REPORT_LINE) {
                m_partial.clear();
                // The flag outlives the cleared buffer. Without it the rest of the long line would
                // be read as a line of its own and could pass for a report.
                m_overlong = true;
            }
            break;
        }
        m_partial.append(chunk.sliced(from, end - from));
        const QByteArray line = m_partial.trimmed();
        // Read and reset together at the line's end, so that just this one line is dropped.
        const bool overlong = std::exchange(m_overlong, false);
        m_partial.clear();
        from = end + 1;
        if (overlong || !line.startsWith(OUT_TIME_KEY))
            continue;
        bool ok = false;
        const qlonglong us = line.sliced(OUT_TIME_KEY.size()).toLongLong(&ok);
        // An unreadable time leaves an earlier one from the same chunk standing, unlike in
        // written_seconds.
        if (ok)
            seconds = static_cast<double>(us) / 1e6;
    }
    return seconds;
}

std::optional<QString> source_cut_short(const std::optional<QString> &errors)
{
    if (!errors)
        return std::nullopt;
    // The last: the MP3 muxer finds no frame in what the demuxer handed on,
    // a stretch of the source damaged.
    static const QStringList signs = {QStringLiteral("filesize and duration do not match"),
                                      QStringLiteral("partial file"),
                                      QStringLiteral("is invalid, writing it anyway")};
    const QStringList lines = errors->split(QLatin1Char('\n'));
    // Lines form the outer loop, so the earliest line with a sign wins, whichever sign it holds.
    for (const QString &line : lines) {
        for (const QString &sign : signs) {
            if (!line.contains(sign))
                continue;
            QString words = line.trimmed();
            // A bracket without " @ " is part of the message and stays. "[mp3 @ 1f] partial file"
            // becomes "partial file".
            if (words.startsWith(QLatin1Char('[')) && words.contains(QStringLiteral(" @ "))) {
                const qsizetype close = words.indexOf(QStringLiteral("] "));
                if (close > 0)
                    words = words.mid(close + 2);
            }
            return words;
        }
    }
    return std::nullopt;
}

namespace {

// The whole-number field of `text` from `from` up to `after`, which must
// follow it at once.
std::optional<std::int64_t> count_before(const QString &text, qsizetype from, const QString &after)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '), from);
    // The comparison starts at the space itself, so `after` has to begin with one. "42 packets ("
    // gives 42; a second word before "packets" gives none.
    if (space < 0 || text.mid(space, after.size()) != after)
        return std::nullopt;
    bool ok = false;
    const qlonglong count = text.mid(from, space - from).toLongLong(&ok);
    if (!ok || count < 0)
        return std::nullopt;
    return count;
}

// ffmpeg's closing "Total: N packets (B bytes) muxed" of each output.
std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> muxed_totals(const std::optional<QString> &errors,
                                                                               const QStringList &outputs)
{
    std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> totals(static_cast<std::size_t>(outputs.size()));
    if (!errors)
        return totals;
    QString text = *errors;
    // The patterns below hold bare line feeds and would miss text with Windows line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString total = QStringLiteral("\n  Total: ");
    const QString packets = QStringLiteral(" packets (");
    for (qsizetype k = 0; k < outputs.size(); ++k) {
        // The whole heading is matched, name included, so that no other
        // output's statistics are read for this one.
        const QString heading = QStringLiteral("Output file #%1 (%2):\n").arg(k).arg(outputs.at(k));
        // The last match counts, since the closing statistics come at the end of the text.
        const qsizetype at = text.lastIndexOf(heading);
        if (at < 0)
            continue;
        // The search starts on the heading's own line break, because `total` begins with one and
        // may follow the heading directly.
        const qsizetype found = text.indexOf(total, at + heading.size() - 1);
        const qsizetype next = text.indexOf(QStringLiteral("\nOutput file #"), at + heading.size() - 1);
        // A total past the next heading belongs to another output, so this one stays none.
        if (found < 0 || (next >= 0 && next < found))
            continue;
        const qsizetype from = found + total.size();
        const std::optional<std::int64_t> count = count_before(text, from, packets);
        if (!count)
            continue;
        // This search cannot fail: count_before has just matched the same words after `from`.
        const qsizetype bytes_at = text.indexOf(packets, from) + packets.size();
        const std::optional<std::int64_t> bytes = count_before(text, bytes_at, QStringLiteral(" bytes)"));
        // -1 marks a byte count that could not be read. The packet count is still kept, and
        // muxed_bytes turns the mark into none.
        totals[static_cast<std::size_t>(k)] = std::pair{*count, bytes.value_or(-1)};
    }
    return totals;
}

} // namespace

std::vector<std::optional<std::int64_t>> muxed_packets(const std::optional<QString> &errors,
                                                       const QStringList &outputs)
{
    std::vector<std::optional<std::int64_t>> packets;
    for (const auto &total : muxed_totals(errors, outputs))
        packets.push_back(total ? std::optional(total->first) : std::nullopt);
    return packets;
}

std::vector<std::optional<std::int64_t>> muxed_bytes(const std::optional<QString> &errors,
                                                     const QStringList &outputs)
{
    std::vector<std::optional<std::int64_t>> bytes;
    for (const auto &total : muxed_totals(errors, outputs))
        bytes.push_back(total && total->second >= 0 ? std::optional(total->second) : std::nullopt);
    return bytes;
}

namespace {

// One CSV record from `pos` on, its fields unquoted; `pos` ends past the
// record's line break.
QStringList csv_record(const QString &text, qsizetype &pos)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // Each call takes at least one character while text is left, which is what lets the caller's
    // loop end.
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (quoted) {
            // Inside quotes, commas and line breaks are plain text, and a doubled quote stands for
            // one: "a""b,c" in quotes reads as a"b,c.
            if (c != QLatin1Char('"'))
                field += c;
            else if (pos < text.size() && text.at(pos) == QLatin1Char('"'))
                field += text.at(pos++);
            else
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            break;
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here, also when the text ends without a
    // line break. A blank line thus gives one empty field, which the caller rejects by its count.
    fields << field;
    return fields;
}

} // namespace

std::vector<RunReport::Piece> segment_list_entries(const QString &text)
{
    std::vector<RunReport::Piece> pieces;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const QStringList fields = csv_record(text, pos);
        if (fields.size() != 3 || fields[0].isEmpty())
            continue;
        bool start_ok = false;
        bool end_ok = false;
        RunReport::Piece piece;
        piece.path = fields[0];
        piece.start = fields[1].toDouble(&start_ok);
        piece.end = fields[2].trimmed().toDouble(&end_ok);
        // Both times must parse; a record with one bad number is dropped whole, not kept with a
        // zero.
        if (start_ok && end_ok)
            pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::vector<RunReport::Piece> read_segment_list(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return segment_list_entries(QString::fromUtf8(file.readAll()));
}

} // namespace mirdavel::tools

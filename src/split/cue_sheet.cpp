#include "split/cue_sheet.h"

#include "common/error.h"
#include "common/number_text.h"
#include "split/split_plan.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <array>

namespace mirdavel::split {

namespace {

// "FILE", "TITLE": the first word, upper-cased; the rest after one space.
struct Command {
    QString keyword;
    QString rest;
};

Command command_of(const QString &line)
{
    const QString trimmed = line.trimmed();
    // Any white space ends the keyword, a tab too: "  TRACK 01 AUDIO" gives TRACK and "01 AUDIO".
    // A blank line gives an empty keyword, which no branch of parse_cue_text matches.
    const qsizetype space = trimmed.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (space < 0)
        return {trimmed.toUpper(), QString()};
    return {trimmed.left(space).toUpper(), trimmed.mid(space + 1).trimmed()};
}

// A value as the sheet writes it: "in quotes" (up to the closing quote),
// or the first word.
QString value_of(const QString &rest, QString *after = nullptr)
{
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
        if (close < 0) {
            if (after)
                after->clear();
            return rest.mid(1);
        }
        if (after)
            *after = rest.mid(close + 1).trimmed();
        return rest.mid(1, close - 1);
    }
    // Turns "01 00:03:32" into "01", with "00:03:32" left in `after`.
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    if (after)
        *after = space < 0 ? QString() : rest.mid(space + 1).trimmed();
    return space < 0 ? rest : rest.left(space);
}

// The whole rest of a TITLE or PERFORMER line: sheets often leave such
// values unquoted, spaces and all.
QString text_value(const QString &rest)
{
    if (rest.startsWith(QLatin1Char('"')))
        return value_of(rest);
    return rest;
}

// A FILE line's name: "in quotes", or unquoted up to the last word, the
// file's type ("FILE with space.flac WAVE"); a lone word is the name.
QString file_value(const QString &rest)
{
    if (rest.startsWith(QLatin1Char('"')))
        return value_of(rest);
    const qsizetype space = rest.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
    return space < 0 ? rest : rest.left(space).trimmed();
}

// The checks in parse_cue_text have no else: they use the track or the time right after a call to
// this, and so rely on it to throw.
[[noreturn]] void fail_at(qsizetype line, const QString &what)
{
    throw Error(QCoreApplication::translate("Split", "CUE 文件第 %1 行有误：%2").arg(line).arg(what));
}

// "mm:ss:ff" in seconds; minutes may pass 99.
std::optional<double> cue_time(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    std::array<std::int64_t, 3> values{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // toLongLong alone would accept a sign, as in "-1"; an empty part passes this loop and
        // fails in the conversion below.
        for (const QChar c : parts[i]) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        values[static_cast<std::size_t>(i)] = parts[i].toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[1] >= 60 || values[2] >= CUE_FRAMES_PER_SECOND)
        return std::nullopt;
    // Summed in whole frames and divided once: 03:32:37 is 212 * 75 + 37 = 15937 frames, about
    // 212.493 s.
    const std::int64_t frames = (values[0] * 60 + values[1]) * CUE_FRAMES_PER_SECOND + values[2];
    return static_cast<double>(frames) / CUE_FRAMES_PER_SECOND;
}

} // namespace

CueSheet parse_cue_text(const QString &text)
{
    CueSheet sheet;
    // A track belongs to the FILE its INDEX 01 is in: sheets of one file per
    // track may write a track's pregap at the end of the file before.
    struct Pending {
        CueTrack track;
        qsizetype line = 0;
        std::optional<std::size_t> file;
        std::optional<std::size_t> pregap_file;
        QString start_text; // its INDEX 01 as the sheet writes it
    };
    std::vector<Pending> tracks;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype number = i + 1;
        QString line = lines[i];
        if (i == 0 && line.startsWith(QChar(0xfeff)))
            line.remove(0, 1);
        const Command command = command_of(line);
        Pending *track = tracks.empty() ? nullptr : &tracks.back();
        if (command.keyword == QLatin1StringView("FILE")) {
            sheet.files.push_back({file_value(command.rest), {}});
        } else if (command.keyword == QLatin1StringView("TRACK")) {
            if (sheet.files.empty())
                fail_at(number, QCoreApplication::translate("Split", "TRACK 出现在任何 FILE 之前"));
            bool ok = false;
            const std::int64_t value = value_of(command.rest).toLongLong(&ok);
            if (!ok || value < 0)
                fail_at(number, QCoreApplication::translate("Split", "音轨号不是整数"));
            Pending added;
            added.track.number = value;
            added.line = number;
            tracks.push_back(added);
        } else if (command.keyword == QLatin1StringView("INDEX")) {
            if (!track)
                fail_at(number, QCoreApplication::translate("Split", "INDEX 出现在任何 TRACK 之前"));
            QString time_text;
            const QString index = value_of(command.rest, &time_text);
            const std::optional<double> seconds = cue_time(value_of(time_text));
            if (!seconds)
                fail_at(number, QCoreApplication::translate("Split", "时间“%1”不是 分:秒:帧 的形式").arg(time_text));
            bool ok = false;
            const int which = index.toInt(&ok);
            if (ok && which == 1 && !track->file) {
                track->track.start = *seconds;
                track->track.line = number;
                track->start_text = value_of(time_text);
                track->file = sheet.files.size() - 1;
            } else if (ok && which == 0) {
                track->track.pregap = *seconds;
                track->pregap_file = sheet.files.size() - 1;
            }
        } else if (command.keyword == QLatin1StringView("TITLE")) {
            (track ? track->track.title : sheet.title) = text_value(command.rest);
        } else if (command.keyword == QLatin1StringView("PERFORMER")) {
            (track ? track->track.performer : sheet.performer) = text_value(command.rest);
        } else if (command.keyword == QLatin1StringView("REM")) {
            QString value;
            const QString field = value_of(command.rest, &value).toUpper();
            if (field == QLatin1StringView("GENRE"))
                sheet.genre = text_value(value);
            else if (field == QLatin1StringView("DATE"))
                sheet.date = text_value(value);
        }
    }
    // The track before in the same file, to hold each start against.
    std::vector<const Pending *> last_of_file(sheet.files.size(), nullptr);
    for (Pending &pending : tracks) {
        if (!pending.file) {
            fail_at(pending.line,
                    QCoreApplication::translate("Split", "音轨 %1 没有 INDEX 01").arg(pending.track.number));
        }
        // Tracks follow each other in their file: a start at or before the
        // one before would cut overlapping or empty pieces.
        if (const Pending *before = last_of_file[*pending.file]) {
            if (pending.track.start < before->track.start) {
                fail_at(pending.track.line, QCoreApplication::translate("Split", "音轨 %1 的 INDEX 01（%2）早于音轨 %3 的（%4）")
                                                .arg(pending.track.number)
                                                .arg(pending.start_text)
                                                .arg(before->track.number)
                                                .arg(before->start_text));
            }
            if (pending.track.start == before->track.start) {
                fail_at(pending.track.line,
                        QCoreApplication::translate("Split", "音轨 %1 的 INDEX 01（%2）与音轨 %3 的相同，音轨 %3 的长度为零")
                            .arg(pending.track.number)
                            .arg(pending.start_text)
                            .arg(before->track.number));
            }
            // The plan would leave such a track out without a word.
            if (pending.track.start - before->track.start < PlanLimits{}.min_piece_seconds) {
                fail_at(pending.track.line,
                        QCoreApplication::translate("Split", "音轨 %1 的 INDEX 01（%2）紧接音轨 %3 的（%4），音轨 %3 短于 %5 秒")
                            .arg(pending.track.number)
                            .arg(pending.start_text)
                            .arg(before->track.number)
                            .arg(before->start_text)
                            .arg(default_number_text(PlanLimits{}.min_piece_seconds)));
            }
        }
        last_of_file[*pending.file] = &pending;
        // A pregap in another file is no time of this one.
        if (pending.pregap_file != pending.file)
            pending.track.pregap.reset();
        sheet.files[*pending.file].tracks.push_back(pending.track);
    }
    std::erase_if(sheet.files, [](const CueFile &file) { return file.tracks.empty(); });
    if (sheet.files.empty())
        throw Error(QCoreApplication::translate("Split", "CUE 文件中没有音轨"));
    return sheet;
}

} // namespace mirdavel::split

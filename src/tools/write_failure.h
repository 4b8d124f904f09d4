#pragma once

#include "platform/process_runner.h"

#include <QString>

#include <optional>

namespace mirdavel::tools {

// ffmpeg 5.1 ends with status 0 when writing the trailer or closing the file
// fails (a full disk, a file size limit); what it wrote is cut short.
bool failed_to_write(const platform::RunResult &result);

// Why a media run failed, as far as its standard error names it: the
// system's own words for a write that failed ("No space left on device",
// "File too large", "Disk quota exceeded"), else ffmpeg's line saying
// that a write failed; nothing when the text names no cause.
std::optional<QString> write_failure_cause(const QString &errors);

// The message of a failed media run: "{what} 执行失败（退出码 {status}）："
// then the cause, when its text names one, and on the lines after it the
// last lines ffmpeg wrote, at most a few hundred characters ("…" first when
// earlier ones are left out). At "-loglevel verbose" a run's text opens
// with kilobytes of stream listings that would hide the cause; the cause
// and the end are what explain. Standard output is no explanation here.
QString media_run_failure_message(const QString &what, const platform::RunResult &result);

// What a failed reading of `input` tells the user, in their words: that it
// could not be opened as media, when the tool's text ends its opening with
// the input's own line ("<input>: Invalid data found when processing
// input"). Nothing for another failure, nor when the system refused the
// file itself (a missing file, a denied one): its own words say that.
std::optional<QString> read_failure_words(const QString &errors, const QString &input);

// `message` with the user's words for the reading's failure in front, on a
// line of their own; `message` as it is when there are none.
QString with_read_failure_words(const QString &message, const QString &errors, const QString &input);

} // namespace mirdavel::tools

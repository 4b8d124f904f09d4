/*
 * Builds the translated lines a job puts out about its stop, its end and a failed command line,
 * and recognises that failure by exception type.
 */
#include "jobs/job_report.h"

#include "common/error.h"
#include "common/printable.h"
#include "jobs/job_time.h"
#include "split/source_names.h"

#include <QCoreApplication>

#include <chrono>

namespace mirdavel::jobs {

namespace {

// QT_TRANSLATE_NOOP only marks the literal for the translation tools; the lookup happens in
// stopping_status(), so the translator installed at that moment counts.
const char STOPPING_STATUS[] =
    QT_TRANSLATE_NOOP("Jobs", "正在停止：等待运行中的片段完成（再次停止则立即结束）");
const char LONG_COMMAND_HINT[] = QT_TRANSLATE_NOOP("Jobs",
    "提示：命令行过长可能导致失败，已提供分批方案；若仍失败，请适当增大随机上限/下限或改用非极速模式。");

// The output folders for the summary: a job over many source folders names
// the first few and counts the rest.
QString folders_text(const QStringList &folders)
{
    constexpr qsizetype NAMED = 3;
    QString text = folders.mid(0, NAMED).join(QStringLiteral(", "));
    // The number is the total, not the remainder: with five folders the first three are named and
    // the suffix says 5.
    if (folders.size() > NAMED)
        text += QCoreApplication::translate("Jobs", " 等 %1 个").arg(folders.size());
    return text;
}

} // namespace

QString stopping_status()
{
    return QCoreApplication::translate("Jobs", STOPPING_STATUS);
}

QString long_command_hint()
{
    return QCoreApplication::translate("Jobs", LONG_COMMAND_HINT);
}

QString file_name_of(const QString &path)
{
    return printable(split::source_name(path).file_name);
}

bool failed_on_long_command(const std::exception &failure)
{
    return caused_by<CommandLineTooLong>(failure);
}

QString summary_line(const Job &job, const QStringList &output_dirs)
{
    // A steady clock keeps the span right when the system time is changed during the job.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job.started).count();
    const JobCounts counts = job.counts();
    // Each arg() call fills the lowest-numbered marker left, so the calls must keep the order of
    // %1 to %5.
    QString line =
        QCoreApplication::translate("Jobs", "处理结束：成功 %1 个文件，跳过 %2 个，失败 %3 个，已停止 %4 个；共 %5 个片段")
            .arg(counts.ok)
            .arg(counts.skipped)
            .arg(counts.failed)
            .arg(counts.stopped)
            .arg(counts.pieces);
    line += QCoreApplication::translate("Jobs", "；用时 %1").arg(duration_text(elapsed));
    if (!output_dirs.isEmpty())
        line += QCoreApplication::translate("Jobs", "；输出文件夹: %1").arg(folders_text(output_dirs));
    return line;
}

} // namespace mirdavel::jobs

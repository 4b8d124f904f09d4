/*
 * Puts into words what the next job will do and shows it in a label that shortens itself to fit.
 * job_summary_text joins mode, method and folder, then adds lossy_warning when there is one.
 * lossy_warning and lossy_hint rest on the same two tests, precise mode and lossy_in_precise_mode,
 * so the label and the job's log speak up for the same lists. SummaryLabel keeps the full text in
 * m_text and works out the shown text from it on every change of text or size.
 */
#include "ui/job_summary.h"

#include "jobs/param_table.h"
#include "jobs/typed_settings.h"
#include "split/source_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QResizeEvent>

namespace mirdavel::ui {

namespace {

constexpr char PLAIN_COLOUR[] = "#475569";
constexpr char WARNING_COLOUR[] = "#b45309";

// Free functions have no tr() of their own, so the context is named here; it has to match the one
// the translations are filed under.
QString tr_window(const char *text)
{
    return QCoreApplication::translate("Window", text);
}

QString mode_text(const jobs::ParamSnapshot &params)
{
    // No default case, so a compiler that checks enum switches can point out a mode added later;
    // the empty return covers a value outside the enum.
    switch (jobs::cutting_mode(params)) {
    case split::CuttingMode::Fast:
        return tr_window("极速模式");
    case split::CuttingMode::Normal:
        return tr_window("普通模式");
    case split::CuttingMode::Precise:
        return tr_window("精确模式（重编码）");
    }
    return {};
}

QString method_text(const jobs::ParamSnapshot &p)
{
    // Values appear as typed, only trimmed: " 3 " reads as 3, and text that is no number is shown
    // unchanged.
    switch (p.split_method) {
    case split::SplitMethod::EqualParts:
        return tr_window("按均等份数 %1 份").arg(p.parts_entry.trimmed());
    case split::SplitMethod::FixedSeconds:
        return tr_window("按固定秒数 每段 %1 秒").arg(p.seconds_entry.trimmed());
    case split::SplitMethod::RandomSeconds:
        // Both values go in with one arg call, so a "%2" typed into the first is not taken for a
        // placeholder.
        return tr_window("随机秒数 %1–%2 秒").arg(p.min_seconds_entry.trimmed(), p.max_seconds_entry.trimmed());
    case split::SplitMethod::Chapters:
        return tr_window("按章节");
    case split::SplitMethod::Cue:
        return tr_window("按CUE分轨");
    case split::SplitMethod::MaxSize:
        return tr_window("按文件大小 每段不超过 %1").arg(p.max_size_entry.trimmed());
    }
    return {};
}

QString folder_text(const jobs::ParamSnapshot &params, const QStringList &sources)
{
    const QString chosen = jobs::output_folder(params.out_entry);
    if (!chosen.isEmpty())
        return tr_window("输出到 %1").arg(split::split_output_folder(chosen, QString()));
    // Beside the sources: one folder when they all stand in one.
    QString shared;
    // Sources that all give /a/split_output name that folder; as soon as one gives
    // /b/split_output, the general wording is used. Folders are compared as exact text.
    for (const QString &source : sources) {
        const QString folder = split::split_output_folder(QString(), source);
        if (!shared.isEmpty() && folder != shared)
            return tr_window("输出到各源文件旁的 split_output");
        shared = folder;
    }
    // Reached with an empty list, where there is no folder to name yet.
    if (shared.isEmpty())
        return tr_window("输出到各源文件旁的 split_output");
    return tr_window("输出到 %1").arg(QDir::toNativeSeparators(shared));
}

bool precise_split(const jobs::ParamSnapshot &params)
{
    return jobs::cutting_mode(params) == split::CuttingMode::Precise;
}

} // namespace

QString job_summary_text(const jobs::ParamSnapshot &params, const QStringList &sources)
{
    const QString separator = QStringLiteral(" · ");
    QString text = mode_text(params) + separator + method_text(params) + separator + folder_text(params, sources);
    const QString warning = lossy_warning(params, sources);
    // Placed last on purpose for the label: shortening cuts the middle, so the mode at the start
    // and the warning at the end give way last.
    if (!warning.isEmpty())
        text += separator + warning;
    return text;
}

QStringList lossy_in_precise_mode(const QStringList &sources)
{
    // Lossless audio (ALAC and the like inside .m4a or .caf can only be
    // told by a probe) and MP4 audio books, whose pieces become plain
    // .m4a files.
    static const QStringList extensions = {QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("aiff"),
                                           QStringLiteral("aif"),  QStringLiteral("ape"), QStringLiteral("wv"),
                                           QStringLiteral("tta"),  QStringLiteral("m4b")};
    QStringList found;
    for (const QString &source : sources) {
        // An exact, case-sensitive match against lower-case names without a dot, so it relies on
        // source_name giving the extension in that form. A source listed twice is found twice.
        if (extensions.contains(split::source_name(source).extension))
            found << source;
    }
    return found;
}

QString lossy_warning(const jobs::ParamSnapshot &params, const QStringList &sources)
{
    if (!precise_split(params))
        return {};
    const QStringList lossy = lossy_in_precise_mode(sources);
    if (lossy.isEmpty())
        return {};
    // The file name is filled in last, so a percent sign and digit in it are not taken for a
    // placeholder. Three FLAC files beside an MP3 give a count of 3 and the first FLAC's name.
    return tr_window("注意：列表中 %1 个无损或有声书文件（如 %2）将重编码为有损的 AAC（.m4a）")
        .arg(lossy.size())
        .arg(QFileInfo(lossy.first()).fileName());
}

QString lossy_hint(const jobs::ParamSnapshot &params, const QStringList &sources)
{
    // Keep these tests the same as in lossy_warning, or the log and the label would disagree.
    if (!precise_split(params))
        return {};
    const QStringList lossy = lossy_in_precise_mode(sources);
    if (lossy.isEmpty())
        return {};
    return tr_window("[提示] 精确模式会把 %1 个无损或有声书文件（如 %2）重编码为有损的 AAC（.m4a）；"
                     "要保留原有音质，请改用普通模式或极速模式")
        .arg(lossy.size())
        .arg(QFileInfo(lossy.first()).fileName());
}

SummaryLabel::SummaryLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("job_summary"));
    // File names can hold characters that look like markup; plain text shows them as they are.
    setTextFormat(Qt::PlainText);
    // The layout disregards the label's preferred width, so a long summary cannot widen the
    // window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void SummaryLabel::set_summary(const QString &text, bool warning)
{
    setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1StringView(warning ? WARNING_COLOUR : PLAIN_COLOUR)));
    // Stored before show_elided, which reads it.
    m_text = text;
    setToolTip(text);
    show_elided();
}

QSize SummaryLabel::minimumSizeHint() const
{
    // A width of 0 lets the row shrink freely; the label's own hint would hold it at the width of
    // the text now shown.
    return {0, QLabel::minimumSizeHint().height()};
}

QSize SummaryLabel::sizeHint() const
{
    // Measured on the whole text, since the shown text may already be shortened and would ask for
    // too little.
    return {fontMetrics().horizontalAdvance(m_text), QLabel::sizeHint().height()};
}

void SummaryLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    show_elided();
}

void SummaryLabel::show_elided()
{
    // Cut from m_text, not from the shown text, so widening the row brings words back. The width
    // is held at 0 or more for a label narrower than its margins.
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, std::max(0, contentsRect().width()));
    // setText can trigger a new layout and so another resize; skipping an unchanged text keeps
    // that from going round in circles.
    if (shown != text())
        setText(shown);
}

} // namespace mirdavel::ui

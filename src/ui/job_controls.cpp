/*
 * Builds the start and stop row, the progress bar, the time-left label and the log, and turns the
 * user's actions into engine calls. A start goes through start_job: ready_to_start runs its checks
 * in turn, and once the engine accepts, update_ui_state locks the inputs. Reports come back
 * through job_started, listing_changed, file_state_changed and set_progress, which share the job
 * clock, the set of ended files and the listing state. job_started has to come before a job's
 * other reports, since it clears what the last job left. reset_ui closes the cycle by clearing the
 * stopping flag and asking for the idle state.
 */
#include "ui/job_controls.h"

#include "jobs/event_channel.h"
#include "jobs/job_engine.h"
#include "common/number_text.h"
#include "jobs/job_time.h"
#include "jobs/param_table.h"
#include "jobs/params.h"
#include "jobs/start_checks.h"
#include "jobs/typed_settings.h"
#include "ui/entry_marks.h"
#include "ui/form_widgets.h"
#include "ui/job_summary.h"
#include "ui/mode_interlock.h"
#include "ui/parameter_panel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace mirdavel::ui {

namespace {

// Progress reports refresh the label too; this tick keeps it moving between them.
constexpr int TIME_LEFT_INTERVAL_MS = 1000;

QFont log_font()
{
    // Asking for a family that is not installed would let Qt substitute one that may not be
    // fixed-width, so the installed families are checked first.
    const QString family = QFontDatabase::families().contains(QStringLiteral("Consolas"))
        ? QStringLiteral("Consolas")
        : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return QFont(family, 11);
}

// The entries a review can refuse, with the snapshot fields they show.
std::vector<std::pair<QString jobs::ParamSnapshot::*, QLineEdit *>> reviewed_entries(const QWidget *root)
{
    // Built afresh on each call, so no pointer to an entry outlives the review it was looked up
    // for. `root` must not be null.
    std::vector<std::pair<QString jobs::ParamSnapshot::*, QLineEdit *>> entries;
    for (const jobs::ParamRow &row : jobs::param_table()) {
        if (row.control != jobs::Control::LineEdit)
            continue;
        // Entries are found by object name, which has to equal the row's name in the table; a row
        // without such an entry is skipped. A LineEdit row must hold a TextField, or std::get
        // throws.
        if (auto *entry = root->findChild<QLineEdit *>(QString::fromUtf8(row.name)))
            entries.emplace_back(std::get<jobs::ParamRow::TextField>(row.field), entry);
    }
    return entries;
}

// The title's and the bar's words while the lengths are read.
QString listing_text(const jobs::ListingChange &listing)
{
    return QCoreApplication::translate("Window", "正在读取时长 %1/%2").arg(listing.probed).arg(listing.total);
}

} // namespace

JobControls::JobControls(QWidget *root, int cpu_count, ParameterPanel &parameters,
                         ModeInterlock &interlock, jobs::ParamStore &store,
                         jobs::EventChannel &result_queue, jobs::JobEngine &engine,
                         JobDialogs dialogs, QObject *parent)
    : QObject(parent), m_root(root), m_parameters(parameters), m_interlock(interlock),
      m_store(store), m_result_queue(result_queue), m_engine(engine),
      m_dialogs(std::move(dialogs)), m_cpu_count(cpu_count)
{
    // The default box reads m_root when it is shown, not now: a QPointer that has become null
    // gives a box without a parent.
    if (!m_dialogs.show_error) {
        m_dialogs.show_error = [this](const QString &title, const QString &text) {
            QMessageBox::critical(m_root, title, text);
        };
    }

    m_buttons_row = padded(new QHBoxLayout, 0, 0, 0, 0);
    m_start_btn = new QPushButton(QCoreApplication::translate("Window", "开始处理（按当前参数分割）"));
    m_stop_btn = new QPushButton(QCoreApplication::translate("Window", "停止处理"));
    m_stop_btn->setEnabled(false);
    m_buttons_row->addWidget(m_start_btn);
    m_buttons_row->addSpacing(8);
    m_buttons_row->addWidget(m_stop_btn);
    m_buttons_row->addSpacing(12);
    m_summary = new SummaryLabel;
    m_buttons_row->addWidget(m_summary, 1);
    connect(m_start_btn, &QPushButton::clicked, this, [this] { start_processing(); });
    connect(m_stop_btn, &QPushButton::clicked, this, [this] { stop_processing(); });
    connect(m_parameters.trim_only_btn(), &QPushButton::clicked, this, [this] { batch_trim_only(); });
    add_shortcuts();
    // Needs m_summary, so it comes after the label is made; the label then has its text before any
    // parameter changes.
    show_summary();

    m_progress = new QProgressBar;
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // Shown from the first job on.
    m_progress->setTextVisible(false);
    m_progress->setAlignment(Qt::AlignCenter);

    m_time_left_label = coloured_label(QString(), "#64748b");
    m_time_left_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only job_started starts it; stop_processing and reset_ui stop it.
    m_time_left_timer = new QTimer(this);
    m_time_left_timer->setInterval(TIME_LEFT_INTERVAL_MS);
    connect(m_time_left_timer, &QTimer::timeout, this, [this] { show_time_left(); });

    auto *log_box = section(QCoreApplication::translate("Window", "处理日志"));
    auto *log_layout = padded(new QVBoxLayout(log_box), 10, 10, 10, 10);
    auto *log = new QPlainTextEdit;
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log->setWordWrapMode(QTextOption::WordWrap);
    log->setFont(log_font());
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setMinimumHeight(log->fontMetrics().lineSpacing() * 6);
    log_layout->addWidget(log);
    m_log_text = log;
    m_log_section = log_box;
}

void JobControls::add_shortcuts()
{
    // Adds the key on a line of its own below a tool tip the button already has, so the trim
    // button keeps the one it came with.
    const auto key_tip = [](QAbstractButton *button, const QString &tip) {
        button->setToolTip(button->toolTip().isEmpty() ? tip : button->toolTip() + QLatin1Char('\n') + tip);
    };
    const auto native = [](const QKeySequence &keys) { return keys.toString(QKeySequence::NativeText); };
    const QKeySequence start_key(Qt::ALT | Qt::Key_S);
    const QKeySequence stop_key(Qt::ALT | Qt::Key_T);
    const QKeySequence trim_key(Qt::ALT | Qt::Key_R);
    const QKeySequence start_now(Qt::CTRL | Qt::Key_Return);
    const QKeySequence stop_now(Qt::Key_Escape);
    // A button's key clicks it as a click would, and only while it is enabled.
    m_start_btn->setShortcut(start_key);
    m_stop_btn->setShortcut(stop_key);
    m_parameters.trim_only_btn()->setShortcut(trim_key);
    key_tip(m_start_btn, QCoreApplication::translate("Window", "快捷键：%1 或 %2")
                             .arg(native(start_key), native(QKeySequence(Qt::CTRL | Qt::Key_Enter))));
    key_tip(m_stop_btn, QCoreApplication::translate("Window", "快捷键：%1 或 %2（再按一次则立即结束）")
                            .arg(native(stop_key), native(stop_now)));
    key_tip(m_parameters.trim_only_btn(), QCoreApplication::translate("Window", "快捷键：%1").arg(native(trim_key)));
    // The remaining shortcuts belong to the window and need it as their parent; the button keys
    // above work without it.
    if (!m_root)
        return;
    // Enter of the number block too.
    for (const QKeySequence &keys : {start_now, QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, m_root), &QShortcut::activated, m_start_btn, &QPushButton::click);
    // click() does nothing on a disabled button, so Esc has no effect while the window is idle.
    connect(new QShortcut(stop_now, m_root), &QShortcut::activated, m_stop_btn, &QPushButton::click);
}

QLabel *JobControls::job_summary() const
{
    return m_summary;
}

void JobControls::show_summary()
{
    // One snapshot and one list feed both the text and the warning flag, so the colour cannot
    // disagree with the words.
    const jobs::ParamSnapshot params = m_store.read_params();
    const QStringList sources = m_store.source_items();
    m_summary->set_summary(job_summary_text(params, sources), !lossy_warning(params, sources).isEmpty());
}

void JobControls::update_ui_state(bool processing)
{
    if (!m_root)
        return;
    // Applied after the calling handler has finished.
    QTimer::singleShot(0, this, [this, processing] { apply_running_state(processing); });
}

void JobControls::apply_running_state(bool processing)
{
    // Checked again because the window may have gone between the request and this deferred call.
    if (!m_root)
        return;
    m_start_btn->setEnabled(!processing);
    m_stop_btn->setEnabled(processing);
    for (QWidget *input : m_parameters.job_locked_inputs() + m_also_locked)
        input->setEnabled(!processing);
    if (m_on_running_changed)
        m_on_running_changed(processing);
    // The loop above enables every locked input whatever the mode is, so the interlock goes over
    // the mode's controls last.
    if (!processing)
        m_interlock._apply_mode_controls_state();
}

void JobControls::stop_processing()
{
    // m_stopping tells the first press from the second. It stays set until reset_ui, so every
    // press after the first goes to stop_at_once.
    if (m_stopping) {
        m_engine.stop_at_once();
        return;
    }
    m_stopping = true;
    // A stopping job does no more than its running pieces: a time left by
    // the pace so far would only grow. The title says it is stopping.
    m_time_left_timer->stop();
    m_time_left_label->clear();
    m_engine.stop_processing();
}

void JobControls::reset_ui()
{
    m_stopping = false;
    m_time_left_timer->stop();
    m_time_left_label->clear();
    // This takes effect only after the calling handler returns, while the interlock call below
    // acts at once; the deferred step then runs the interlock again after enabling the inputs.
    update_ui_state(false);
    m_interlock._apply_mode_controls_state();
}

void JobControls::set_progress(double value)
{
    // The raw value is kept for progress_value() and the time estimate; only the bar gets the
    // rounded one.
    m_progress_value = value;
    // NaN and infinity show as 0, because lround has no usable result for them. Otherwise 120
    // shows as 100, and 49.6 as 50.
    const double shown = std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0.0;
    m_progress->setValue(static_cast<int>(std::lround(shown)));
    // Reads the percentage back from the bar, so it has to follow setValue.
    show_progress_text();
    show_time_left();
}

void JobControls::job_started(const QStringList &files)
{
    m_job_files = files.size();
    // A set of paths, so a file reported as ended twice counts once.
    m_files_ended.clear();
    m_job_clock.start();
    m_time_left.start(0.0);
    m_listing.reset();
    // Started before set_progress below, because show_time_left does nothing while the timer is
    // idle.
    m_time_left_timer->start();
    m_time_left_label->clear();
    m_progress->setTextVisible(true);
    set_progress(0.0);
    // Probing a long list takes a while: the title says so at once.
    set_status(QCoreApplication::translate("Window", "正在准备 %1 个文件").arg(files.size()));
}

void JobControls::file_state_changed(const jobs::FileStateChange &change)
{
    if (!jobs::has_ended(change.state))
        return;
    m_files_ended.insert(change.path);
    show_progress_text();
    show_time_left();
}

void JobControls::listing_changed(const jobs::ListingChange &change)
{
    const double done = std::isfinite(m_progress_value) ? m_progress_value / 100.0 : 0.0;
    // Told of every listing step, the last one included, with the seconds since the job began and
    // the share done from 0 to 1.
    m_time_left.listing(static_cast<double>(m_job_clock.elapsed()) / 1000.0, done);
    // With 3 of 10 lengths read the listing text stays up; at 10 of 10, or with a total of 0, it
    // is dropped and the bar returns to its percentage.
    if (change.probed < change.total)
        m_listing = change;
    else
        m_listing.reset();
    if (m_listing)
        set_status(listing_text(*m_listing));
    show_progress_text();
    show_time_left();
}

void JobControls::show_progress_text()
{
    // The listing text takes the place of the percentage until listing_changed drops it.
    if (m_listing) {
        m_progress->setFormat(listing_text(*m_listing));
        return;
    }
    // At 45 percent with 2 of 5 files ended this gives "45%  2/5 个文件".
    m_progress->setFormat(QCoreApplication::translate("Window", "%1%  %2/%3 个文件")
                              .arg(m_progress->value())
                              .arg(m_files_ended.size())
                              .arg(m_job_files));
}

void JobControls::show_time_left()
{
    // The timer doubles as the switch for the label: once a stop or reset has halted it, late
    // progress reports cannot bring a time back.
    if (!m_time_left_timer->isActive())
        return;
    // The bar follows the media written (files ended count whole).
    const double done = std::isfinite(m_progress_value) ? m_progress_value / 100.0 : 0.0;
    const std::optional<double> left =
        m_time_left.left(static_cast<double>(m_job_clock.elapsed()) / 1000.0, std::clamp(done, 0.0, 1.0));
    // Without an estimate the label is emptied rather than left with an old time.
    m_time_left_label->setText(left ? QCoreApplication::translate("Window", "预计剩余 %1")
                                          .arg(jobs::duration_text(*left, false))
                                    : QString());
}

void JobControls::set_status(const QString &text)
{
    if (m_root)
        m_root->setWindowTitle(QCoreApplication::translate("Window", TITLE_PREFIX) + text);
}

void JobControls::flush_log_buffer(const QStringList &messages)
{
    if (!m_log_text)
        return;
    // A cursor of its own puts the text at the end wherever the user has clicked or selected in
    // the log.
    QTextCursor cursor(m_log_text->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(messages.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The view follows the newest line, even if the user had scrolled up.
    m_log_text->verticalScrollBar()->setValue(m_log_text->verticalScrollBar()->maximum());
}

void JobControls::flush_log_buffer(const std::vector<jobs::LogRecord> &records)
{
    QStringList messages;
    messages.reserve(static_cast<qsizetype>(records.size()));
    for (const jobs::LogRecord &record : records)
        messages << record.text;
    flush_log_buffer(messages);
}

int JobControls::read_max_threads()
{
    const std::optional<std::int64_t> typed = jobs::job_settings(m_store.read_params()).threads;
    // A thread count that cannot be read falls back to 4, and the drop-down is changed to show
    // what will be used.
    if (!typed) {
        m_parameters.thread_combo()->setCurrentText(QStringLiteral("4"));
        return 4;
    }
    // Clamped as 64 bits before narrowing, so a huge number cannot wrap: with 8 CPUs, 0 gives 1
    // and 500 gives 8. m_cpu_count must be at least 1, as std::clamp needs its bounds in order.
    return static_cast<int>(std::clamp<std::int64_t>(*typed, 1, m_cpu_count));
}

bool JobControls::ready_to_start(jobs::JobKind kind)
{
    if (const auto problem = jobs::check_tools(kind, m_result_queue)) {
        m_dialogs.show_error(problem->title, problem->message);
        return false;
    }
    // A refusal here ends the start without an error box from this method.
    if (!m_interlock._ensure_fastmode_tip_before_run())
        return false;
    if (const auto problem = jobs::check_sources(m_store.source_items())) {
        m_dialogs.show_error(problem->title, problem->message);
        return false;
    }
    return entries_ready(kind);
}

QLineEdit *JobControls::mark_refused(const jobs::EntryReview &review)
{
    // Looks the entries up under m_root, so both callers make sure it is not null first.
    const auto entries = reviewed_entries(m_root);
    // A mark tells what refused the last review, nothing older.
    for (const auto &[field, entry] : entries)
        clear_entry_problem(entry);
    // First in the order of the review's problems, not by place in the window. A problem whose
    // field has no entry here gets no mark.
    QLineEdit *first = nullptr;
    for (const jobs::EntryProblem &refused : review.problems) {
        for (const auto &[field, entry] : entries) {
            if (field != refused.field)
                continue;
            mark_entry_problem(entry, refused.message);
            first = first ? first : entry;
        }
    }
    return first;
}

bool JobControls::entries_ready(jobs::JobKind kind)
{
    const jobs::ParamSnapshot params = m_store.read_params();
    const jobs::EntryReview review = jobs::review_entries(kind, params);
    // Replaced on every attempt, so hints from a refused start do not reach the next job's log.
    m_start_hints = review.hints;
    if (const QString lossy = lossy_hint(params, m_store.source_items()); !lossy.isEmpty())
        m_start_hints << lossy;
    // Runs for an accepted review too, which is how marks from an earlier refusal go away.
    QLineEdit *first = m_root ? mark_refused(review) : nullptr;
    const auto problem = review.start_problem();
    if (!problem)
        return true;
    m_dialogs.show_error(problem->title, problem->message);
    // Only after show_error has returned, so that the default modal box is closed before the entry
    // takes the focus.
    if (first)
        show_entry(first);
    return false;
}

void JobControls::params_changed()
{
    show_summary();
    // Holding the shared pointer keeps the job alive until this method is done with it, even if
    // the engine lets go of it.
    const std::shared_ptr<jobs::Job> job = m_engine.current_job();
    if (!job || job->completed() || !m_root)
        return;
    const jobs::ParamSnapshot params = m_store.read_params();
    // Reviewed for the running job's own kind, so a trim-only job is not judged as a split.
    const jobs::EntryReview review = jobs::review_entries(job->kind, params);
    mark_refused(review);
    // All or nothing: one refused entry holds back every change, including valid ones made to
    // other entries.
    if (review.problems.empty()) {
        job->update_settings(jobs::job_settings(params));
        return;
    }
    jobs::post_log(&m_result_queue, jobs::LogKind::Hint, {},
                   QCoreApplication::translate("Window", "[提示] 运行中更改的参数未生效，其余文件仍按之前的参数处理：%1")
                       .arg(review.messages().join(QStringLiteral("；"))));
}

void JobControls::start_processing()
{
    start_job(jobs::JobKind::Split);
}

void JobControls::batch_trim_only()
{
    start_job(jobs::JobKind::TrimOnly);
}

void JobControls::start_job(jobs::JobKind kind)
{
    if (!ready_to_start(kind))
        return;
    // Comes before the snapshot below because it may write "4" into the drop-down.
    const int max_threads = read_max_threads();
    // Refused while the job before still ends its runs.
    if (!m_engine.start(jobs::job_settings(m_store.read_params()), max_threads, kind, m_start_hints))
        return;
    // Reached only when the engine has accepted; after a refusal the controls stay as they were.
    update_ui_state(true);
    if (m_on_job_started)
        m_on_job_started();
}

} // namespace mirdavel::ui

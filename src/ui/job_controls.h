#pragma once

#include "jobs/event_channel.h"
#include "jobs/job_time.h"
#include "jobs/start_checks.h"

#include <QObject>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTimer;
class QProgressBar;
class QPushButton;
class QWidget;

namespace mirdavel::jobs {
class EventChannel;
class JobEngine;
class ParamStore;
} // namespace mirdavel::jobs

namespace mirdavel::ui {

class ModeInterlock;
class ParameterPanel;
class SummaryLabel;

// Put before a job's status in the window title.
inline constexpr char TITLE_PREFIX[] = QT_TRANSLATE_NOOP("Window", "媒体分割工具 - ");

// What the job controls ask of the desktop.
struct JobDialogs {
    // A modal error box where left empty.
    std::function<void(const QString &title, const QString &text)> show_error;
    // Opens a finished batch's output folder.
    std::function<void(const QString &folder)> open_directory;
};

// Runs jobs from the window: start, stop and the trim-only batch, the idle
// and running states of the controls, and what a job reports (status in
// the title, the progress bar, the log).
class JobControls : public QObject {
    Q_OBJECT
public:
    // `cpu_count` bounds the number of workers; `root` shows the status in
    // its title.
    JobControls(QWidget *root, int cpu_count, ParameterPanel &parameters, ModeInterlock &interlock,
                jobs::ParamStore &store, jobs::EventChannel &result_queue,
                jobs::JobEngine &engine, JobDialogs dialogs, QObject *parent = nullptr);

    // The start and stop row, the progress bar and the log section, for the
    // window to place.
    QHBoxLayout *buttons_row() const { return m_buttons_row; }
    QProgressBar *progress() const { return m_progress; }
    QWidget *log_section() const { return m_log_section; }
    // The time a running job still needs, for the status line.
    QLabel *time_left_label() const { return m_time_left_label; }

    QPushButton *start_btn() const { return m_start_btn; }
    QPushButton *stop_btn() const { return m_stop_btn; }
    // Null once the view is gone.
    QPlainTextEdit *log_text() const { return m_log_text; }
    // The last value shown, with its fraction.
    double progress_value() const { return m_progress_value; }

    void start_processing();
    void batch_trim_only();

    // The stop button: the first press stops the job after its running
    // pieces, a second press while it stops ends them at once.
    void stop_processing();

    // The line beside the buttons that says what the next job will do.
    QLabel *job_summary() const;
    // Shows it again: the parameters or the list of files changed.
    void show_summary();

    // Widgets of other parts that a running job keeps as they are (the
    // output folder: a job keeps the folder it started with).
    void lock_while_running(QList<QWidget *> widgets) { m_also_locked = std::move(widgets); }
    // Told each time the controls change between running and idle.
    void on_running_changed(std::function<void(bool)> hook) { m_on_running_changed = std::move(hook); }

    // Runs once a job has started, after its checks.
    void on_job_started(std::function<void()> hook) { m_on_job_started = std::move(hook); }

    // The running or idle state, applied after the calling handler returns.
    // A parameter changed. While a job runs, the change is reviewed as a
    // start would review it: reviewed, the job's later files take it;
    // refused, its entries are marked, one "[提示]" line says why and the
    // files keep the values they had.
    void params_changed();

    void update_ui_state(bool processing = false);
    void reset_ui();

    void set_progress(double value);
    void set_status(const QString &text);
    void flush_log_buffer(const QStringList &messages);
    // The job's log lines as they came: each record's text, as it is.
    void flush_log_buffer(const std::vector<jobs::LogRecord> &records);
    // A job has begun with these files: the last job's title, bar and time
    // give way at once.
    void job_started(const QStringList &files);
    void file_state_changed(const jobs::FileStateChange &change);
    // The lister has read `probed` of the lengths it reads: the title and
    // the bar say so until it has read them all, and the time left counts
    // from then.
    void listing_changed(const jobs::ListingChange &change);

private:
    void apply_running_state(bool processing);
    // The checks before a job or a trim batch, in the order the user meets
    // them: the tools, the fast-mode notice, the list. False when one
    // refused the start and said why.
    bool ready_to_start(jobs::JobKind kind);
    // The entries the job will read: refused ones are marked and named in
    // one error box; values the reading will change leave their hint lines
    // in `m_start_hints` for the job to log first.
    bool entries_ready(jobs::JobKind kind);
    // Marks the entries the review refused, clearing every older mark;
    // the first one refused, if any.
    QLineEdit *mark_refused(const jobs::EntryReview &review);
    // The keys of the main actions: Alt and a letter for each button,
    // Ctrl+Enter to start, Esc to stop as the stop button does.
    void add_shortcuts();
    // The number of workers a job may start, from the thread drop-down.
    int read_max_threads();

    // Starts a job of either kind after its checks.
    void start_job(jobs::JobKind kind);
    // The bar's text: its percentage and the files ended of the job's.
    void show_progress_text();
    void show_time_left();

    QPointer<QWidget> m_root;
    QList<QWidget *> m_also_locked;
    bool m_stopping = false;
    ParameterPanel &m_parameters;
    ModeInterlock &m_interlock;
    jobs::ParamStore &m_store;
    jobs::EventChannel &m_result_queue;
    jobs::JobEngine &m_engine;
    JobDialogs m_dialogs;
    int m_cpu_count = 1;
    QStringList m_start_hints;

    QHBoxLayout *m_buttons_row = nullptr;
    QPushButton *m_start_btn = nullptr;
    QPushButton *m_stop_btn = nullptr;
    SummaryLabel *m_summary = nullptr;
    QProgressBar *m_progress = nullptr;
    double m_progress_value = 0.0;
    QWidget *m_log_section = nullptr;
    QPointer<QPlainTextEdit> m_log_text;
    QLabel *m_time_left_label = nullptr;
    std::function<void()> m_on_job_started;
    std::function<void(bool)> m_on_running_changed;

    // The job on show: its files, those that ended, and its clock, which
    // runs until the job returns the window to idle.
    qsizetype m_job_files = 0;
    QSet<QString> m_files_ended;
    QElapsedTimer m_job_clock;
    QTimer *m_time_left_timer = nullptr;
    jobs::TimeLeft m_time_left;
    std::optional<jobs::ListingChange> m_listing; // while the lengths are read
};

} // namespace mirdavel::ui

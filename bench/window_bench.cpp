// The window with a long source list, offscreen: how long adding the files
// takes until they are on show, and the longest the event loop stands still
// while a job runs over them (a zero timer's largest gap between ticks).
// The job cuts nothing: each file is reported done at once, so what is
// measured is the window's own work per file.
//
//   window_bench [--files N]      (10 000 files by default)
#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "jobs/event_channel.h"
#include "window_settings.h"
#include "ui/job_controls.h"
#include "ui/parameter_panel.h"
#include "ui/source_list.h"
#include "ui/source_table_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace mirdavel;

namespace {

constexpr qint64 LIST_GOAL_MS = 1000;
constexpr qint64 STALL_GOAL_MS = 100;

// Runs the event loop until `done` holds; false after `timeout_ms`.
template <typename Condition>
bool run_until(Condition done, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The largest gap between two ticks of a zero timer while it runs.
class Heartbeat {
public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_timer.setInterval(0);
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

void print_row(const char *what, qint64 value, qint64 goal)
{
    std::printf("%-52s %8lld ms  (goal <= %lld ms)%s\n", what, static_cast<long long>(value),
                static_cast<long long>(goal), value <= goal ? "" : "  MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int count = 10000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--files") == 0)
            count = std::max(1, atoi(argv[i + 1]));
    }
    QTemporaryDir config;
    if (!bench::use_fresh_settings(config))
        return 1;

    QApplication application(argc, argv);
    QTemporaryDir media;
    QStringList files;
    files.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = media.filePath(QStringLiteral("讲座 第%1集.mp3").arg(i + 1));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        files << path;
    }

    app::AppOptions options;
    options.cpu_count = 2;
    options.choose_files = [&files] { return files; };
    bool refused = false;
    options.show_error = [&refused](const QString &title, const QString &text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        refused = true;
    };
    options.open_directory = [](const QString &) {};
    options.process_file = [](const jobs::WorkItem &item, jobs::Job &) {
        split::FileOutcome done;
        done.out_dir = QFileInfo(item.path).absolutePath();
        done.pieces = done.planned = 1;
        return done;
    };
    app::MainWindow window([](int) {});
    app::AudioSplitterApp splitter(&window, true, std::nullopt, options);
    window.show();
    if (!run_until([&] { return splitter.deferred_setup_done(); }, 20000))
        return 1;
    // Fast mode, fixed seconds to the end: no file needs its length read.
    splitter.parameters().fixed_seconds_radio()->click();
    ui::SourceList &sources = splitter.sources();
    ui::JobControls &job = splitter.job_controls();

    QElapsedTimer clock;
    clock.start();
    sources.add_files();
    QCoreApplication::processEvents();
    const qint64 list_ms = clock.elapsed();
    if (sources.file_view()->model()->rowCount() != count) {
        std::fprintf(stderr, "listed %d of %d files\n", sources.file_view()->model()->rowCount(), count);
        return 1;
    }

    clock.restart();
    sources.file_view()->horizontalHeader()->setSortIndicator(ui::SourceTableModel::NameColumn, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    const qint64 sort_ms = clock.elapsed();

    Heartbeat heartbeat;
    heartbeat.start();
    clock.restart();
    job.start_processing();
    const QString last = files.last();
    const bool ended = run_until(
        [&] {
            return refused || (job.start_btn()->isEnabled() && sources.file_state(last) == jobs::FileState::Done);
        },
        600000);
    const qint64 job_ms = clock.elapsed();
    const qint64 stall_ms = heartbeat.stop();
    if (!ended || refused) {
        std::fprintf(stderr, "the job did not end\n");
        return 1;
    }

    // The table's share: every report a file gets, straight to the table.
    clock.restart();
    sources.show_job_files(files);
    for (const QString &path : files) {
        sources.set_file_state(path, jobs::FileState::Working);
        sources.set_file_progress(path, 50.0);
        sources.set_file_state(path, jobs::FileState::Done);
    }
    QCoreApplication::processEvents();
    const qint64 table_ms = clock.elapsed();

    std::printf("%d files\n", count);
    print_row("add the files until they are on show", list_ms, LIST_GOAL_MS);
    print_row("sort the table by name", sort_ms, LIST_GOAL_MS);
    print_row("longest event-loop stall during the job", stall_ms, STALL_GOAL_MS);
    std::printf("%-52s %8lld ms\n", "the whole job", static_cast<long long>(job_ms));
    std::printf("%-52s %8lld ms  (%.1f us a report)\n", "the table alone: three reports per file",
                static_cast<long long>(table_ms), 1000.0 * static_cast<double>(table_ms) / (3.0 * count));
    return 0;
}

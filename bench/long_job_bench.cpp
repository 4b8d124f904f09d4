// A long job in the window, offscreen, with the real ffmpeg: equal parts
// over every MP3 of a folder. Prints how long the whole job took and how
// far the time left it showed was from the time it really still took, at
// each tenth of the bar from 10 % on.
//
//   long_job_bench --dir DIR [--parts N] [--threads N]
#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "window_settings.h"
#include "sources/source_files.h"
#include "ui/job_controls.h"
#include "ui/parameter_panel.h"
#include "ui/source_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using namespace mirdavel;

namespace {

// The seconds of a shown time left: "预计剩余 1 小时 02 分 03 秒", "4 分 05 秒", "13 秒".
std::optional<double> shown_seconds(const QString &text)
{
    // One match is a run of digits with its unit, with or without a space between, so words around
    // the numbers are passed over.
    static const QRegularExpression part(QStringLiteral("(\\d+)\\s*(小时|分|秒)"));
    double seconds = 0.0;
    bool any = false;
    for (auto it = part.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const double value = match.captured(1).toDouble();
        const QString unit = match.captured(2);
        // Each unit is scaled to seconds and added: "1 小时 02 分 03 秒" gives 3600 + 120 + 3 = 3723.
        seconds += unit == QStringLiteral("小时") ? value * 3600 : unit == QStringLiteral("分") ? value * 60 : value;
        any = true;
    }
    // Text with no number and unit gives nullopt, which keeps it apart from a shown time of zero.
    return any ? std::optional<double>(seconds) : std::nullopt;
}

struct Sample {
    // Tenth of the bar, 1 to 9; printed as a percentage, ten times this.
    int tenth = 0;
    // Seconds from the start of the job to the poll that saw this tenth.
    double at = 0.0;
    double shown = 0.0;
};

} // namespace

// Drives the window through its own controls and turns the event loop by hand instead of calling
// exec(). Returns 2 without a folder and 1 when the settings cannot be written or an error was
// shown.
int main(int argc, char **argv)
{
    // Qt picks its platform when the QApplication is built, so this comes first; a platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString dir;
    QString parts = QStringLiteral("2");
    QString threads = QStringLiteral("2");
    // Stops one short of the end because each option reads the word after it.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--dir") == 0)
            dir = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--parts") == 0)
            parts = QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--threads") == 0)
            threads = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: long_job_bench --dir DIR [--parts N] [--threads N]\n");
        return 2;
    }
    QTemporaryDir config;
    if (!bench::use_fresh_settings(config))
        return 1;

    QApplication application(argc, argv);
    QStringList files;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*.mp3")}, QDir::Files))
        files << QDir(dir).filePath(name);
    QTemporaryDir out;

    app::AppOptions options;
    // Text that is not a number converts to 0, so the count becomes 2.
    options.cpu_count = std::max(2, threads.toInt());
    options.choose_files = [&files] { return files; };
    bool refused = false;
    // An error goes to stderr and sets the flag that ends the polling below.
    options.show_error = [&refused](const QString &title, const QString &text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        refused = true;
    };
    options.open_directory = [](const QString &) {};
    app::MainWindow window([](int) {});
    app::AudioSplitterApp splitter(&window, true, std::nullopt, options);
    window.show();
    QElapsedTimer clock;
    clock.start();
    // The deferred setup runs from a timer and resets the job controls, so events are processed
    // here before the settings are made.
    while (!splitter.deferred_setup_done() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    splitter.parameters().equal_parts_radio()->click();
    splitter.parameters().parts_entry()->setText(parts);
    splitter.parameters().thread_combo()->setCurrentText(threads);
    splitter.parameters().open_folder_var()->setChecked(false);
    ui::SourceList &sources = splitter.sources();
    sources.add_files();
    QCoreApplication::processEvents();
    sources.out_entry()->setText(out.path());
    ui::JobControls &job = splitter.job_controls();

    std::vector<Sample> samples;
    int next_tenth = 1;
    // Sample times and the total both count from this restart, so they can be subtracted.
    clock.restart();
    job.start_processing();
    // Polled in the event loop: each tenth of the bar is read as it is shown.
    bool began = !job.start_btn()->isEnabled();
    // The start button is enabled before the job as well as after it, so being enabled counts as
    // the end only once it has been seen disabled.
    const auto ended = [&] { return refused || (began && job.start_btn()->isEnabled()); };
    while (!ended() && clock.elapsed() < 4LL * 3600 * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        began = began || !job.start_btn()->isEnabled();
        // One poll may cross several tenths: a jump from 8 to 31 handles 10, 20 and 30 with the
        // same label and clock. The end of the bar is left out.
        while (next_tenth < 10 && job.progress_value() >= next_tenth * 10.0) {
            if (const std::optional<double> shown = shown_seconds(job.time_left_label()->text()))
                samples.push_back({next_tenth, static_cast<double>(clock.elapsed()) / 1000.0, *shown});
            // Moves on even when the label showed no time, so that tenth has no sample.
            ++next_tenth;
        }
    }
    const double total = static_cast<double>(clock.elapsed()) / 1000.0;
    if (refused)
        return 1;
    std::printf("%lld files, %s parts, %s threads\n", static_cast<long long>(files.size()), qPrintable(parts),
                qPrintable(threads));
    double worst = 0.0;
    for (const Sample &sample : samples) {
        const double rest = total - sample.at;
        // Relative to the time really left: 90 s shown with 60 s to go is 90 / 60 - 1 = +50 %, and
        // 30 s shown is -50 %.
        const double error = rest > 0.0 ? sample.shown / rest - 1.0 : 0.0;
        // Compared by size, so guesses too long and too short count alike.
        worst = std::max(worst, std::abs(error));
        std::printf("at %3d %%: shown %8.0f s, took %8.1f s, error %+6.1f %%\n", sample.tenth * 10, sample.shown,
                    rest, error * 100.0);
    }
    std::printf("whole job: %.3f s\n", total);
    std::printf("worst time-left error from 10 %%: %.1f %%\n", worst * 100.0);
    return 0;
}

// The preview strip, offscreen: how long the waveform of a file takes the
// first time and once it is kept, how long the strip takes to follow a
// change of the settings, and how long one redraw of it takes. With
// --picture it draws the strip of a generated file instead, for the docs.
//
//   preview_bench --file PATH
//   preview_bench --picture OUT.png
#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "ui/parameter_panel.h"
#include "ui/preview_strip.h"
#include "ui/source_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace mirdavel;

namespace {

// Runs the event loop until `done` holds; false after `timeout_ms`. It
// sleeps between events, so it takes no processor from the tools measured.
template <typename Condition>
bool run_until(Condition done, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Shows `file` in the strip; the milliseconds until its waveform and plan
// are drawn, or -1.
qint64 time_showing(app::AudioSplitterApp &splitter, const QString &file)
{
    QElapsedTimer clock;
    clock.start();
    splitter.sources()._set_source({file});
    splitter.sources().file_view()->selectRow(0);
    ui::PreviewStrip &strip = splitter.preview();
    if (!run_until([&] { return strip.file() == file && strip.settled(); }, 600000) || !strip.has_waveform())
        return -1;
    return clock.elapsed();
}

// A talk of tone and pauses, cut in four with snapping and trims.
int draw_picture(app::AudioSplitterApp &splitter, const QString &out)
{
    QTemporaryDir media;
    const QString file = media.filePath(QStringLiteral("讲座 第1集.mp3"));
    QString graph;
    const double spans[] = {9.0, 1.2, 13.0, 1.0, 6.5, 1.4, 11.0, 1.1, 12.0};
    QStringList inputs;
    for (int i = 0; i < 9; ++i) {
        const double hz = 220.0 + 40.0 * i;
        inputs << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
               << (i % 2 == 0 ? QStringLiteral("sine=frequency=%1:duration=%2,volume='0.4+0.5*sin(t*%3)':eval=frame")
                                    .arg(hz)
                                    .arg(spans[i])
                                    .arg(1.3 + 0.4 * i)
                              : QStringLiteral("anullsrc=r=44100:cl=mono:d=%1").arg(spans[i]));
        graph += QStringLiteral("[%1:a]").arg(i);
    }
    graph += QStringLiteral("concat=n=9:v=0:a=1[a]");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                               + inputs
                                               + QStringList{QStringLiteral("-filter_complex"), graph,
                                                             QStringLiteral("-map"), QStringLiteral("[a]"),
                                                             QStringLiteral("-ac"), QStringLiteral("1"),
                                                             QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), file});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg: %s\n", ffmpeg.readAllStandardError().constData());
        return 1;
    }
    ui::ParameterPanel &panel = splitter.parameters();
    panel.equal_parts_radio()->click();
    panel.parts_entry()->setText(QStringLiteral("5"));
    panel.snap_silence_chk()->click();
    panel.trim_head_entry()->setText(QStringLiteral("2"));
    panel.trim_tail_entry()->setText(QStringLiteral("3"));
    if (time_showing(splitter, file) < 0)
        return 1;
    splitter.preview().resize(900, splitter.preview().sizeHint().height());
    QCoreApplication::processEvents();
    if (!splitter.preview().grab().save(out))
        return 1;
    std::printf("%s\n", qPrintable(splitter.preview().note()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString file;
    QString picture;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--file") == 0)
            file = QString::fromLocal8Bit(argv[i + 1]);
        if (qstrcmp(argv[i], "--picture") == 0)
            picture = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("PRODUCT_NAME", "Mirdavel");

    QApplication application(argc, argv);
    app::MainWindow window([](int) {});
    app::AppOptions options;
    options.cpu_count = 2;
    app::AudioSplitterApp splitter(&window, true, std::nullopt, options);
    window.show();
    if (!run_until([&] { return splitter.deferred_setup_done(); }, 20000))
        return 1;
    // It starts folded.
    splitter.preview().fold_button()->click();
    if (!picture.isEmpty())
        return draw_picture(splitter, picture);
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: preview_bench --file PATH | --picture OUT.png\n");
        return 2;
    }

    splitter.parameters().equal_parts_radio()->click();
    splitter.parameters().parts_entry()->setText(QStringLiteral("12"));
    const qint64 first_ms = time_showing(splitter, file);
    // Away and back: the second time it is known.
    QTemporaryDir other;
    const QString empty = other.filePath(QStringLiteral("none.mp3"));
    splitter.sources()._set_source({empty});
    const qint64 kept_ms = time_showing(splitter, file);
    if (first_ms < 0 || kept_ms < 0) {
        std::fprintf(stderr, "no waveform: %s\n", qPrintable(splitter.preview().note()));
        return 1;
    }

    ui::PreviewStrip &strip = splitter.preview();
    QElapsedTimer clock;
    clock.start();
    splitter.parameters().parts_entry()->setText(QStringLiteral("13"));
    if (!run_until([&] { return strip.settled(); }, 600000))
        return 1;
    const qint64 follow_ms = clock.elapsed();

    constexpr int REDRAWS = 20;
    clock.restart();
    for (int i = 0; i < REDRAWS; ++i)
        strip.canvas()->repaint();
    const double redraw_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6 / REDRAWS;

    std::printf("waveform, first time: %lld ms\n", static_cast<long long>(first_ms));
    std::printf("waveform, kept: %lld ms\n", static_cast<long long>(kept_ms));
    std::printf("cuts follow a settings change: %lld ms\n", static_cast<long long>(follow_ms));
    std::printf("strip redraw: %.2f ms\n", redraw_ms);
    return 0;
}

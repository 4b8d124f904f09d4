// Renders the main window during a job, as it opens on a screen whose
// available area is WIDTHxHEIGHT (1366 × 768 less a 40-pixel task bar by
// default), to a PNG:
//   window_snapshot OUT.png [WIDTHxHEIGHT]
#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "ui/job_controls.h"
#include "ui/source_list.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyleFactory>
#include <QTemporaryDir>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    QSize screen(1366, 728);
    if (argc > 2) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (parts.size() != 2)
            return 2;
        screen = QSize(parts[0].toInt(), parts[1].toInt());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("PRODUCT_NAME", "Mirdavel");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    mirdavel::app::AppOptions options;
    options.cpu_count = 4;
    options.available_area = QRect(QPoint(0, 0), screen);
    mirdavel::app::MainWindow window([](int) {});
    mirdavel::app::AudioSplitterApp splitter(&window, true, std::nullopt, options);

    const QString folder = QStringLiteral("/home/li/Music/讲座");
    QStringList files;
    for (const char *name : {"讲座 第1集.mp3", "讲座 第2集.mp3", "讲座 第3集.mp3", "讲座 第10集.mp3"})
        files << folder + QLatin1Char('/') + QString::fromUtf8(name);
    mirdavel::ui::SourceList &sources = splitter.sources();
    mirdavel::ui::JobControls &job = splitter.job_controls();
    sources._set_source(files);
    sources.out_entry()->setText(QStringLiteral("/home/li/Music/分割结果"));
    job.job_started(files);
    sources.show_job_files(files);
    using mirdavel::jobs::FileState;
    const std::pair<int, FileState> states[] = {{0, FileState::Done}, {1, FileState::Working}};
    for (const auto &[index, state] : states) {
        sources.set_file_state(files[index], state);
        job.file_state_changed({files[index], state});
    }
    job.flush_log_buffer({QStringLiteral("预估总片段数: 8（极速模式下为近似值）"),
                          QStringLiteral("将处理 4 个文件；示例: 讲座 第1集.mp3, 讲座 第2集.mp3, 讲座 第3集.mp3, 讲座 第10集.mp3"),
                          QStringLiteral("启动 2 个工作线程"),
                          QStringLiteral("[极速] 均等份切割，parts=2"),
                          QStringLiteral("成功处理: 讲座 第1集.mp3"),
                          QStringLiteral("[极速] 均等份切割，parts=2")});
    job.set_progress(37.5);
    job.set_status(QStringLiteral("正在处理 4 个文件"));
    job.time_left_label()->setText(QStringLiteral("预计剩余 1 分 05 秒"));
    job.update_ui_state(true);
    window.show();
    // The running state comes through a zero timer.
    QApplication::processEvents();
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}

// Renders the main window during a job, as it opens on a screen whose
// available area is WIDTHxHEIGHT (1366 × 768 less a 40-pixel task bar by
// default), in Chinese or English, to a PNG:
//   window_snapshot OUT.png [WIDTHxHEIGHT] [zh|en]
#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "common/language.h"
#include "ui/job_controls.h"
#include "ui/source_list.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>

// Exits with 2 for a missing output path or a malformed size, 1 when the picture cannot be saved
// and 0 on success.
int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    QSize screen(1366, 728);
    if (argc > 2) {
        // "1280x680" splits into 1280 and 680. Only the number of parts is checked; a part that is
        // not a number reads as 0.
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (parts.size() != 2)
            return 2;
        screen = QSize(parts[0].toInt(), parts[1].toInt());
    }
    // Qt chooses its platform plugin while QApplication is constructed, so this has to be set
    // before it. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // An empty configuration folder keeps the user's own settings out of the picture. The object
    // lives until main returns, so the folder exists as long as the window does.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("PRODUCT_NAME", "Mirdavel");
    QApplication app(argc, argv);
    // Fusion comes with Qt itself, so the look does not follow the desktop's own style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Anything but "en", or no third argument, means Chinese.
    const bool english = argc > 3 && QString::fromLocal8Bit(argv[3]) == QStringLiteral("en");
    // Comes before the window is built, so that the language is in place when its widgets get
    // their texts.
    mirdavel::common::install_language(english ? mirdavel::common::Language::English
                                               : mirdavel::common::Language::Chinese);

    mirdavel::app::AppOptions options;
    // A fixed number, so the picture does not depend on the processors of the machine that renders
    // it.
    options.cpu_count = 4;
    options.available_area = QRect(QPoint(0, 0), screen);
    mirdavel::app::MainWindow window([](int) {});
    mirdavel::app::AudioSplitterApp splitter(&window, true, std::nullopt, options);

    const QString folder = QStringLiteral("/home/li/Music/讲座");
    QStringList files;
    // The order matters: the states, lengths and progress below address the files by their index
    // in this list.
    for (const char *name : {"讲座 第1集.mp3", "讲座 第2集.mp3", "讲座 第3集.mp3", "讲座 第10集.mp3"})
        files << folder + QLatin1Char('/') + QString::fromUtf8(name);
    mirdavel::ui::SourceList &sources = splitter.sources();
    mirdavel::ui::JobControls &job = splitter.job_controls();
    sources._set_source(files);
    sources.out_entry()->setText(QStringLiteral("/home/li/Music/分割结果"));
    job.job_started(files);
    sources.show_job_files(files);
    using mirdavel::jobs::FileState;
    // Only the first two files get a state here; the last two are left as the job's start put
    // them.
    const std::pair<int, FileState> states[] = {{0, FileState::Done}, {1, FileState::Working}};
    for (const auto &[index, state] : states) {
        sources.set_file_state(files[index], state);
        job.file_state_changed({files[index], state});
    }
    // What the job has learnt of each file so far.
    const double lengths[] = {2712.4, 2950.1, 3105.9, 2840.0};
    // Gives each file its length and a starting count of 0 out of 2 pieces; the calls after the
    // loop then move the first two files on. lengths needs one entry per file.
    for (int i = 0; i < files.size(); ++i) {
        sources.set_file_duration(files[i], lengths[i]);
        sources.set_file_pieces(files[i], 0, 2);
    }
    sources.set_file_pieces(files[0], 2, 2);
    sources.set_file_progress(files[0], 100.0);
    sources.set_file_pieces(files[1], 1, 2);
    sources.set_file_progress(files[1], 62.0);
    // Both branches tell the same story in their own language, and the figures have to agree with
    // the list above: 4 files of 2 pieces make the 8 in the first line.
    if (english) {
        job.flush_log_buffer({QStringLiteral("Estimated pieces in all: 8 (approximate in fast mode)"),
                              QStringLiteral("Files to process: 4; for example: 讲座 第1集.mp3, 讲座 第2集.mp3, 讲座 第3集.mp3, 讲座 第10集.mp3"),
                              QStringLiteral("Worker threads started: 2"),
                              QStringLiteral("[Fast] Equal parts, parts=2"),
                              QStringLiteral("Done: 讲座 第1集.mp3"),
                              QStringLiteral("[Fast] Equal parts, parts=2")});
        job.set_status(QStringLiteral("Processing files: 4"));
        job.time_left_label()->setText(QStringLiteral("About 1 min 05 s left"));
    } else {
        job.flush_log_buffer({QStringLiteral("预估总片段数: 8（极速模式下为近似值）"),
                              QStringLiteral("将处理 4 个文件；示例: 讲座 第1集.mp3, 讲座 第2集.mp3, 讲座 第3集.mp3, 讲座 第10集.mp3"),
                              QStringLiteral("启动 2 个工作线程"),
                              QStringLiteral("[极速] 均等份切割，parts=2"),
                              QStringLiteral("成功处理: 讲座 第1集.mp3"),
                              QStringLiteral("[极速] 均等份切割，parts=2")});
        job.set_status(QStringLiteral("正在处理 4 个文件"));
        job.time_left_label()->setText(QStringLiteral("预计剩余 1 分 05 秒"));
    }
    // The mean of the four files' progress: (100 + 62 + 0 + 0) / 4 = 40.5. Changing a file's
    // progress above means changing this too.
    job.set_progress(40.5);
    job.update_ui_state(true);
    window.show();
    // The running state comes through a zero timer.
    QApplication::processEvents();
    // The second pass handles events that the first one's timer may have queued, such as repaints,
    // before the window is grabbed.
    QApplication::processEvents();
    // QPixmap picks the image format from the file name's suffix.
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}

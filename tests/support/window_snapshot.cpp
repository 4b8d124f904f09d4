// Renders the main window, with a few listed files and log lines, to a PNG:
//   window_snapshot OUT.png
#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "ui/job_controls.h"
#include "ui/source_list.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("PRODUCT_NAME", "Mirdavel");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    mirdavel::app::MainWindow window([](int) {});
    mirdavel::app::AudioSplitterApp splitter(&window, true, std::nullopt);
    window.resize(980, 1050);

    QTemporaryDir media;
    QStringList files;
    for (const char *name : {"讲座 第1集.mp3", "Interview 2024-05-01.m4a", "Holiday clip.mp4"}) {
        const QString path = media.filePath(QString::fromUtf8(name));
        QFile(path).open(QIODevice::WriteOnly);
        files << path;
    }
    splitter.sources()._set_source(files);
    splitter.sources().out_entry()->setText(QStringLiteral("/home/li/Music/分割结果"));
    splitter.job_controls().flush_log_buffer({QStringLiteral("[极速] 均等份切割，parts=2")});
    splitter.job_controls().set_progress(33.3);
    window.show();
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}

#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "common/language.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    // The settings folder is named after this, whatever it held before.
    qputenv("PRODUCT_NAME", mirdavel::app::PRODUCT_NAME.toUtf8());

    QApplication app(argc, argv);
    // Wayland shows a window's icon from its desktop entry, found by this.
    QGuiApplication::setDesktopFileName(QStringLiteral(MIRDAVEL_APP_ID));
    mirdavel::common::install_language(mirdavel::common::chosen_language(
        mirdavel::common::language_from_name(mirdavel::common::lang_argument(QApplication::arguments().mid(1)))));
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);

    mirdavel::app::MainWindow window;
    // The files it was opened with ("Open with", `mirdavel FILE…`).
    mirdavel::app::AppOptions options;
    options.files = mirdavel::app::file_arguments(QApplication::arguments().mid(1));
    // Qt's own file drops serve as the drag-and-drop provider.
    mirdavel::app::AudioSplitterApp splitter(&window, true, std::nullopt, std::move(options));
    window.show();
    return app.exec();
}

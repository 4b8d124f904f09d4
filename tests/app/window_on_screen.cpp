// The program's window on whatever screen the platform gives (a real X
// server in the test that starts this). Once the window is shown, framed by
// the window manager and its place is settled, it prints one line:
//   placed <window id> <frame x y w h> <client x y w h> <available x y w h>
// in the platform's own (device-independent) pixels; a line on standard
// input then closes the window as the user would, which keeps its place.
#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "common/language.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray numbers(const QRect &r)
{
    return QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width()) + ' '
        + QByteArray::number(r.height());
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("PRODUCT_NAME", mirdavel::app::PRODUCT_NAME.toUtf8());
    QApplication app(argc, argv);
    mirdavel::common::install_language(mirdavel::common::chosen_language());
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);

    mirdavel::app::MainWindow window;
    mirdavel::app::AudioSplitterApp splitter(&window, true, std::nullopt);
    window.show();

    // Framed: the window manager has told the frame it put around the window.
    const auto framed = [&] {
        const QWindow *handle = window.windowHandle();
        return handle && handle->isExposed() && splitter.deferred_setup_done() && !handle->frameMargins().isNull();
    };
    if (!QTest::qWaitFor(framed, 120000)) {
        std::fputs("never framed\n", stdout);
        return 3;
    }
    // The window may still be moving into place: it is given a while to get
    // its frame onto the screen, and reports where it is either way.
    const auto available = [&] { return window.screen()->availableGeometry(); };
    [[maybe_unused]] const bool inside = QTest::qWaitFor([&] { return available().contains(window.frameGeometry()); }, 30000);
    const QByteArray line = "placed " + QByteArray::number(window.winId()) + ' ' + numbers(window.frameGeometry())
        + ' ' + numbers(window.geometry()) + ' ' + numbers(available()) + '\n';
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&window] { window.close(); });
    return app.exec();
}

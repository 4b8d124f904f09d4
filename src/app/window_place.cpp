// Where the window stands on the screen: its first size, its frame kept
// on the available area once the window manager has put it around the
// window, and the place the last run left it.
#include "app/audio_splitter_app.h"

#include "ui/job_controls.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace mirdavel::app {

namespace {

// Lines of the log in view at a first start, where the screen has room.
constexpr int FIRST_LOG_LINES = 6;
// How often, and how long, the window looks for the frame the window
// manager puts around it.
constexpr int FRAME_WATCH_MS = 50;
constexpr int FRAME_STEADY_LOOKS = 20;
constexpr int FRAME_WATCH_LOOKS = 300;

} // namespace

QRect AudioSplitterApp::available_area() const
{
    if (m_options.available_area)
        return *m_options.available_area;
    const QScreen *screen = root->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void AudioSplitterApp::place_window()
{
    const std::optional<QRect> remembered = remembered_geometry(m_settings);
    QRect available;
    if (m_options.available_area) {
        available = *m_options.available_area;
    } else {
        const QScreen *screen = remembered ? QGuiApplication::screenAt(remembered->center()) : nullptr;
        if (!screen)
            screen = root->screen();
        if (screen)
            available = screen->availableGeometry();
    }
    // The frame is known here where the native window has it at once (on
    // Windows); elsewhere only once shown, when the window is fitted again.
    QMargins frame;
    root->winId();
    if (QWindow *window = root->windowHandle()) {
        frame = whole_frame(window->frameMargins(), window->devicePixelRatio());
        window->installEventFilter(this);
    }
    const WindowPlacement placement = window_placement(available, frame, remembered);
    if (!placement.position && available.isValid() && !remembered_maximized(m_settings))
        m_first_area = available.marginsRemoved(frame);
    if (placement.position)
        root->setGeometry(QRect(*placement.position, placement.size));
    else
        root->resize(placement.size);
    m_placed_size = root->size();
    if (remembered_maximized(m_settings))
        root->setWindowState(root->windowState() | Qt::WindowMaximized);
}

bool AudioSplitterApp::fit_to_frame()
{
    const QWindow *window = root->windowHandle();
    if (!m_frame_pending || !window || !root->isVisible())
        return false;
    const QMargins frame = whole_frame(window->frameMargins(), window->devicePixelRatio());
    if (frame.isNull())
        return false;
    m_frame = frame;
    const QRect available = available_area();
    if (m_first_area && available.isValid())
        m_first_area = available.marginsRemoved(frame);
    return keep_frame_on_screen(frame);
}

void AudioSplitterApp::watch_for_frame()
{
    if (m_frame_watch)
        return;
    m_frame_watch = new QTimer(this);
    m_frame_watch->setInterval(FRAME_WATCH_MS);
    // The window manager may place the window after it told the frame: the
    // watch ends once the frame has stayed on the screen for a while, or,
    // on a platform that draws no frame, after a longer while.
    connect(m_frame_watch, &QTimer::timeout, this, [this, looks = 0, steady = 0]() mutable {
        steady = fit_to_frame() ? steady + 1 : 0;
        if (steady >= FRAME_STEADY_LOOKS || ++looks >= FRAME_WATCH_LOOKS) {
            m_frame_pending = false;
            m_frame_watch->stop();
        }
    });
    m_frame_watch->start();
}

bool AudioSplitterApp::larger_than_screen() const
{
    const QRect available = available_area();
    if (m_frame.isNull() || !available.isValid() || root->isMaximized() || root->isFullScreen())
        return false;
    // Never below the window's least size, which a small screen may not hold.
    const QSize room = available.marginsRemoved(m_frame).size().expandedTo(root->minimumSize());
    return root->width() > room.width() || root->height() > room.height();
}

bool AudioSplitterApp::keep_frame_on_screen(const QMargins &frame)
{
    const QRect available = available_area();
    if (!available.isValid() || root->isMaximized() || root->isFullScreen())
        return true;
    const WindowPlacement placement = window_placement(available, frame, root->geometry());
    if (!placement.position) {
        root->resize(placement.size);
        m_placed_size = root->size();
        return false;
    }
    const QRect placed(*placement.position, placement.size);
    if (placed == root->geometry())
        return true;
    root->setGeometry(placed);
    m_placed_size = root->size();
    return false;
}

void AudioSplitterApp::fit_first_size()
{
    // A window sized since the program placed it keeps the size it was
    // given.
    if (root->size() != m_placed_size)
        m_first_area.reset();
    if (!m_first_area)
        return;
    // Measured as shown: before, the parts have neither their style's sizes
    // nor their places. Each step gives the window what its parts still
    // lack; a layout may share a step out, so a few are allowed.
    for (int step = 0; step < 3 && root->height() < m_first_area->height(); ++step) {
        root->layout()->activate();
        QPlainTextEdit *log = m_jobs->log_text();
        const int sections_short = m_sections_scroller->sizeHint().height() - m_sections_scroller->height();
        const int log_short = FIRST_LOG_LINES * log->fontMetrics().lineSpacing() - log->viewport()->height();
        const int files_short = files_height_for(FIRST_FILE_ROWS) - m_files_splitter->sizes().value(0);
        const int lacking = std::max(0, sections_short) + std::max(0, log_short) + std::max(0, files_short);
        if (lacking == 0)
            break;
        root->resize(root->width(), std::min(root->height() + lacking, m_first_area->height()));
    }
    m_first_area.reset();
    // Grown downwards from where the window manager put it: the frame is
    // pulled back onto the screen.
    keep_frame_on_screen(m_frame);
}

void AudioSplitterApp::settle_layout()
{
    if (m_layout_settled)
        return;
    m_layout_settled = true;
    fit_first_size();
    split_files_and_log();
}

} // namespace mirdavel::app

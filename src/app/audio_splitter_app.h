#pragma once

#include "app/window_geometry.h"
#include "jobs/event_channel.h"
#include "jobs/job_engine.h"
#include "jobs/params.h"
#include "jobs/queue_processor.h"
#include "jobs/ui_inbox.h"
#include "settings/settings_manager.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QSplitter;
class QTimer;
class QWidget;

namespace mirdavel::ui {
class JobControls;
class ModeInterlock;
class ParameterPanel;
class PreviewStrip;
class SourceList;
} // namespace mirdavel::ui

namespace mirdavel::app {

inline const QString PRODUCT_NAME = QStringLiteral("Mirdavel");
// Qt's own file drag-and-drop stands in for an optional provider.
inline const QString DND_FLAVOR = QStringLiteral("Qt");

// The status line under the log: whether drag-and-drop is available.
QString dnd_status_text(bool dnd_ok, const QString &flavor, bool dnd_active,
                        const std::optional<QString> &dnd_err, const QString &provider_package);

// The window's title: the brand and the publisher's address.
QString window_title();

// Rows of the file table in view at a first start, where the screen has
// room; the user drags for more.
inline constexpr int FIRST_FILE_ROWS = 8;

// What the window asks of the desktop; tests answer without dialogs.
struct AppOptions {
    int cpu_count = 0; // 0: the number of processors the system reports
    // The screen's available area; the screen's own where none.
    std::optional<QRect> available_area;
    std::function<QStringList()> choose_files;
    std::function<QString(const QString &title)> choose_folder;
    std::function<void(const QString &title, const QString &text)> show_error;
    std::function<void(const QString &folder)> open_directory;
    // Splits one file of a job; per-file processing when empty.
    std::function<split::FileOutcome(const jobs::WorkItem &, jobs::Job &)> process_file;
    // Paths the program was started with: they fill the source list as a
    // drop onto it would.
    QStringList files;
};

// The paths among the window program's arguments (without the program's
// name): all but `--lang X` and `--lang=X`, and all after `--`; each made
// absolute against the working folder.
QStringList file_arguments(const QStringList &args);

// The main window's content: it owns the settings store, the parameter
// snapshot with the source list, the event channel with its dispatcher and
// the job engine, builds the window's parts, places their sections and
// wires them to each other and to the engine.
class AudioSplitterApp : public QObject {
    Q_OBJECT
public:
    AudioSplitterApp(QWidget *root, bool dnd_active, std::optional<QString> dnd_err,
                     AppOptions options = {});
    ~AudioSplitterApp() override;

    // The window's parts.
    ui::SourceList &sources() { return *m_sources; }
    const ui::SourceList &sources() const { return *m_sources; }
    ui::ParameterPanel &parameters() { return *m_parameters; }
    const ui::ParameterPanel &parameters() const { return *m_parameters; }
    ui::ModeInterlock &mode_interlock() { return *m_interlock; }
    ui::JobControls &job_controls() { return *m_jobs; }
    const ui::JobControls &job_controls() const { return *m_jobs; }
    QLabel *dnd_label() const { return m_dnd_label; }
    // The look at the chosen file's cuts, under the file table.
    ui::PreviewStrip &preview() { return *m_preview; }
    // The settings' sections above the start button, which scroll on a
    // small screen.
    QScrollArea *sections_scroller() const { return m_sections_scroller; }
    // The file table above, everything down to the log below: the user
    // drags between them.
    QSplitter *files_splitter() const { return m_files_splitter; }
    // The cutting mode's two boxes, in view with the start button.
    QWidget *mode_row() const { return m_mode_row; }
    // The setup that follows the window's first moments has run.
    bool deferred_setup_done() const { return m_deferred_setup_done; }
    // The window has settled into the frame the window system put around it.
    bool frame_settled() const { return !m_frame_pending; }

    const jobs::ParamStore &params() const { return m_params; }
    const settings::SettingsManager &settings() const { return m_settings; }
    jobs::EventChannel &result_queue() { return m_result_queue; }
    jobs::JobEngine &engine() { return *m_engine; }

protected:
    // Keeps the choices and the window's place when the window closes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place_window();
    // The screen's available area, as the window's place was chosen on it.
    QRect available_area() const;
    // Once the window system has framed the window: the frame, title bar
    // included, moved and shrunk onto the available area. True where the
    // frame is known and was in place already.
    bool fit_to_frame();
    // The window with its known frame is larger than the screen's area.
    bool larger_than_screen() const;
    bool keep_frame_on_screen(const QMargins &frame);
    // Fits the frame while the window settles into it after it shows.
    void watch_for_frame();
    // Once shown and laid out: the first size, then the file table's share.
    void settle_layout();
    // The file table's share of the height, as kept or as its first rows
    // need.
    void split_files_and_log();
    // The least the file table, the settings and the log keep in view.
    void keep_least_heights(bool preview_open);
    // Tab goes down the window, the start button early.
    void order_tab_stops();
    // The height of the file table's part that shows `rows` rows.
    int files_height_for(int rows) const;
    // At a first start, once shown: the height that shows every section
    // whole and the log's first lines in the fonts in use, where the screen
    // has room; the designed height is only where it starts.
    void fit_first_size();
    // Stores the parameters and the window's place in settings.json.
    void remember_choices();
    void bind_parameters();
    // The control of a parameter table row.
    QObject *param_control(const QString &name) const;
    void build_layout(bool dnd_active, const std::optional<QString> &dnd_err);
    void list_given_files(const QStringList &paths);
    void build_preview();
    void post_to_ui(int delay_ms, std::function<void()> work);
    void to_ui(std::function<void()> work);
    void schedule_ui_inbox();
    void drain_ui_inbox();
    void show_log_lines(const std::vector<jobs::LogRecord> &lines);
    // Where the job on show put a source's pieces.
    QString output_folder_of(const QString &source) const;

    QPointer<QWidget> root;
    AppOptions m_options;
    int m_cpu_count = 1;
    settings::SettingsManager m_settings;
    jobs::EventChannel m_result_queue{jobs::EventChannel::DEFAULT_CAPACITY};
    // Everything the job reports reaches the window through here.
    jobs::UiInbox m_ui_inbox{[this](const std::vector<jobs::LogRecord> &lines) { show_log_lines(lines); }};
    jobs::ParamStore m_params;
    std::unique_ptr<jobs::JobEngine> m_engine;

    std::unique_ptr<ui::SourceList> m_sources;
    std::unique_ptr<ui::ParameterPanel> m_parameters;
    std::unique_ptr<ui::ModeInterlock> m_interlock;
    std::unique_ptr<ui::JobControls> m_jobs;
    QLabel *m_dnd_label = nullptr;
    ui::PreviewStrip *m_preview = nullptr;
    QScrollArea *m_sections_scroller = nullptr;
    QSplitter *m_files_splitter = nullptr;
    QWidget *m_mode_row = nullptr;
    // The frame is known only once the window manager has put it around the
    // shown window (at once on Windows; offscreen there is none): until the
    // window has settled into it, it is kept on the screen.
    bool m_frame_pending = true;
    // The frame then known; none before.
    QMargins m_frame;
    QTimer *m_frame_watch = nullptr;
    // The window's own area of the screen at a first start (no place kept).
    std::optional<QRect> m_first_area;
    // The size the program last gave the window.
    QSize m_placed_size;
    bool m_deferred_setup_done = false;
    bool m_layout_settled = false;

    std::unique_ptr<jobs::QueueProcessor> m_queue_processor;
};

} // namespace mirdavel::app

#pragma once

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

// The member of settings.json that keeps the window's place: "x", "y",
// "width", "height" (of the window without its frame) and "maximized".
inline const QString WINDOW_MEMBER = QStringLiteral("window");

// Where the window opens. Without a position the window system places it.
struct WindowPlacement {
    QSize size;
    std::optional<QPoint> position;
};

// The window's first place on a screen whose `available` area (without its
// task bars) holds it with its `frame` around it: 980 × 1050, never larger
// than the area; or the place the last run left it, pulled inside the area
// and no larger, when that still lies on it.
WindowPlacement window_placement(const QRect &available, const QMargins &frame,
                                 const std::optional<QRect> &remembered);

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
    // The sections above the start button, which scroll on a small screen.
    QScrollArea *sections_scroller() const { return m_sections_scroller; }
    // The setup that follows the window's first moments has run.
    bool deferred_setup_done() const { return m_deferred_setup_done; }

    const jobs::ParamStore &params() const { return m_params; }
    const settings::SettingsManager &settings() const { return m_settings; }
    jobs::EventChannel &result_queue() { return m_result_queue; }
    jobs::JobEngine &engine() { return *m_engine; }

protected:
    // Keeps the choices and the window's place when the window closes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place_window();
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
    // At a first start (no place kept): the window's own area of the
    // screen, and the size it was placed at.
    struct FirstArea {
        QRect area;
        QSize placed;
    };
    std::optional<FirstArea> m_first_area;
    bool m_deferred_setup_done = false;

    std::unique_ptr<jobs::QueueProcessor> m_queue_processor;
};

} // namespace mirdavel::app

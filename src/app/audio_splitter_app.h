#pragma once

#include "jobs/event_channel.h"
#include "jobs/job_engine.h"
#include "jobs/params.h"
#include "jobs/queue_processor.h"
#include "settings/settings_manager.h"
#include "ui/drop_target.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace mirdavel::app {

inline const QString PRODUCT_NAME = QStringLiteral("Mirdavel");
// Qt's own file drag-and-drop stands in for an optional provider.
inline const QString DND_FLAVOR = QStringLiteral("Qt");
inline const QString TITLE_PREFIX = QStringLiteral("媒体分割工具 - ");

// The status line under the log: whether drag-and-drop is available.
QString dnd_status_text(bool dnd_ok, const QString &flavor, bool dnd_active,
                        const std::optional<QString> &dnd_err, const QString &provider_package);

// The window's title: the brand and the publisher's address.
QString window_title();

// What the window asks of the desktop; tests answer without dialogs.
struct AppOptions {
    int cpu_count = 0; // 0: the number of processors the system reports
    std::function<QStringList()> choose_files;
    std::function<QString(const QString &title)> choose_folder;
    std::function<void(const QString &title, const QString &text)> show_error;
    std::function<void(const QString &folder)> open_directory;
    // Splits one file of a job; per-file processing when empty.
    std::function<QString(const jobs::WorkItem &, jobs::Job &)> process_file;
};

// The two notices of fast mode.
extern const QString FASTMODE_TOGGLE_MESSAGE;
extern const QString FASTMODE_PRERUN_MESSAGE;

// The main window's content and state: every control, the parameter
// snapshot, the source list and the event channel with its dispatcher.
class AudioSplitterApp : public QObject {
    Q_OBJECT
public:
    AudioSplitterApp(QWidget *root, bool dnd_active, std::optional<QString> dnd_err,
                     AppOptions options = {});
    ~AudioSplitterApp() override;

    // Idle and running states.
    void deferred_ui_setup();
    void update_ui_state(bool processing = false);
    void reset_ui();
    void _toggle_param_inputs();
    jobs::ParamSnapshot read_params() const { return params.read_params(); }
    QStringList source_items() const { return params.source_items(); }

    // Mode interlock and fast-mode notice.
    void _apply_mode_controls_state();
    void _on_precise_mode_toggle();
    void _set_fast_mode_internal(int value);
    void _on_fast_mode_toggle();
    bool _ensure_fastmode_tip_before_run();

    // Log feed and progress.
    void flush_log_buffer(const QStringList &messages);
    void set_progress(double value);

    // Source list and output folder.
    void clear_source();
    void add_files();
    void add_folder();
    void choose_outdir();
    void _on_drop_replace(const ui::DropData &drop);
    void _on_drop_outdir(const ui::DropData &drop);
    void _append_source(const QStringList &paths);
    void _set_source(const QStringList &paths);
    void _refresh_source_list();
    void _set_default_outdir_from_files(const QStringList &paths);

    // Jobs.
    void start_processing();
    void stop_processing();
    void batch_trim_only();
    // The number of workers a job may start, from the thread drop-down.
    int read_max_threads();

    QPointer<QWidget> root;
    bool _dnd_active = false;
    std::optional<QString> _dnd_err;
    settings::SettingsManager settings;
    bool _fastmode_tip_shown_session = false;
    bool _internal_fastmode_set = false;
    jobs::EventChannel result_queue{jobs::EventChannel::DEFAULT_CAPACITY};
    jobs::ParamStore params;
    std::unique_ptr<jobs::JobEngine> engine;

    QLineEdit *out_entry = nullptr;
    QPushButton *browse_btn = nullptr;
    QPushButton *add_files_btn = nullptr;
    QPushButton *add_folder_btn = nullptr;
    QPushButton *clear_btn = nullptr;
    QCheckBox *include_subfolders = nullptr;
    QLabel *count_var = nullptr;
    QListWidget *src_list = nullptr;
    QButtonGroup *split_method = nullptr;
    QRadioButton *equal_parts_radio = nullptr;
    QRadioButton *fixed_seconds_radio = nullptr;
    QRadioButton *random_seconds_radio = nullptr;
    QLineEdit *parts_entry = nullptr;
    QLineEdit *seconds_entry = nullptr;
    QLineEdit *min_seconds_entry = nullptr;
    QLineEdit *max_seconds_entry = nullptr;
    QCheckBox *keep_last = nullptr;
    QLineEdit *trim_head_entry = nullptr;
    QLineEdit *trim_tail_entry = nullptr;
    QPushButton *trim_only_btn = nullptr;
    QComboBox *thread_combo = nullptr;
    QLabel *cpu_label = nullptr;
    QCheckBox *open_folder_var = nullptr;
    QCheckBox *precise_mode_chk = nullptr;
    QComboBox *encode_preset_combo = nullptr;
    QLineEdit *encode_crf_entry = nullptr;
    QLineEdit *audio_bitrate_entry = nullptr;
    QCheckBox *fast_mode_chk = nullptr;
    QPushButton *start_btn = nullptr;
    QPushButton *stop_btn = nullptr;
    QProgressBar *progress = nullptr;
    double progress_value = 0.0; // the last value shown, with its fraction
    QPointer<QPlainTextEdit> log_text;
    QLabel *dnd_label = nullptr;

private:
    void _build_layout();
    QWidget *build_output_section();
    QWidget *build_source_section();
    QWidget *build_split_section();
    QWidget *build_trim_section();
    QWidget *build_behaviour_section();
    split::SplitMethod split_method_value() const;
    QString choose_folder(const QString &title);
    void show_error(const QString &title, const QString &text);
    void open_directory(const QString &folder);
    void apply_running_state(bool processing);
    void post_to_ui(int delay_ms, std::function<void()> work);

    AppOptions m_options;
    int m_cpu_count = 1;
    std::unique_ptr<jobs::QueueProcessor> queue_processor;
};

} // namespace mirdavel::app

#include "app/audio_splitter_app.h"

#include "jobs/channel_reporter.h"
#include "platform/folder_opener.h"
#include "split/source_names.h"
#include "tools/command_lines.h"
#include "ui/form_widgets.h"
#include "ui/job_controls.h"
#include "ui/mode_interlock.h"
#include "ui/param_bindings.h"
#include "ui/parameter_panel.h"
#include "ui/preview_strip.h"
#include "ui/remembered_choices.h"
#include "ui/section_scroller.h"
#include "ui/source_list.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QItemSelectionModel>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#ifndef MIRDAVEL_PUBLISHER_URL
#define MIRDAVEL_PUBLISHER_URL "https://quorline.example"
#endif

namespace mirdavel::app {

namespace {

constexpr int DEFERRED_SETUP_MS = 60;
constexpr std::chrono::milliseconds UI_SLICE{15};

// The standard fonts one point larger, once per process.
void enlarge_standard_fonts()
{
    static bool done = false;
    if (done || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    done = true;
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() + 1);
        QApplication::setFont(font);
    }
}

int processor_count(int configured)
{
    if (configured > 0)
        return configured;
    return std::max(1, QThread::idealThreadCount());
}

// The program's icon, built into it (src/CMakeLists.txt), so the window
// shows it before and without installing: a PNG for each size, or the SVG
// where no PNGs were rendered.
QIcon program_icon()
{
    QIcon icon;
    QDirIterator it(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        icon.addFile(it.next());
    return icon;
}

} // namespace

QString window_title()
{
    return QStringLiteral("Quorline ") + QStringLiteral(MIRDAVEL_PUBLISHER_URL);
}

QStringList file_arguments(const QStringList &args)
{
    QStringList files;
    const QDir here = QDir::current();
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--")) {
            for (const QString &arg : args.mid(i + 1))
                files << here.absoluteFilePath(arg);
            break;
        }
        if (args[i] == QStringLiteral("--lang"))
            ++i;
        else if (!args[i].startsWith(QStringLiteral("--lang=")))
            files << here.absoluteFilePath(args[i]);
    }
    return files;
}

QString dnd_status_text(bool dnd_ok, const QString &flavor, bool dnd_active,
                        const std::optional<QString> &dnd_err, const QString &provider_package)
{
    if (dnd_active)
        return QCoreApplication::translate("Window", "拖拽可用（%1）").arg(flavor);
    QString text = QCoreApplication::translate("Window", "拖拽不可用");
    if (!dnd_ok)
        text += QCoreApplication::translate("Window", "：未安装 %1").arg(provider_package);
    else if (dnd_err && !dnd_err->isEmpty())
        text += QStringLiteral("：") + *dnd_err;
    return text;
}

AudioSplitterApp::AudioSplitterApp(QWidget *root_window, bool dnd_active,
                                   std::optional<QString> dnd_err, AppOptions options)
    : root(root_window), m_options(std::move(options)),
      m_cpu_count(processor_count(m_options.cpu_count))
{
    root->setWindowTitle(window_title());
    root->setWindowIcon(program_icon());
    place_window();

    // Before any control exists: entries measure their widths in this font.
    enlarge_standard_fonts();

    if (!m_options.open_directory) {
        m_options.open_directory = [this](const QString &folder) {
            jobs::ChannelReporter reporter(m_result_queue);
            platform::open_directory(folder, &reporter);
        };
    }

    jobs::EngineHooks hooks;
    hooks.source_items = [this] { return m_params.source_items(); };
    hooks.post_to_ui = [this](int delay_ms, std::function<void()> work) {
        post_to_ui(delay_ms, std::move(work));
    };
    hooks.reset_ui = [this] {
        m_jobs->reset_ui();
        m_sources->clear_unfinished_states();
    };
    hooks.open_directory = m_options.open_directory;
    hooks.process_file = m_options.process_file;
    m_engine = std::make_unique<jobs::JobEngine>(m_result_queue, std::move(hooks));

    m_sources = std::make_unique<ui::SourceList>(
        m_params, dnd_active, ui::SourceDialogs{m_options.choose_files, m_options.choose_folder},
        root);
    m_parameters = std::make_unique<ui::ParameterPanel>(m_cpu_count, tools::X264_PRESETS);
    // Bound before the interlock connects: when a toggle notice is
    // cancelled, the box is unticked inside the tick's own signal, and the
    // snapshot must take the tick before it takes the untick.
    bind_parameters();
    // Through the bound controls, so the snapshot follows; before the
    // interlock watches the boxes, so a restored fast mode asks nothing.
    ui::restore_choices(m_settings, [this](const QString &name) { return param_control(name); }, m_params);
    m_interlock = std::make_unique<ui::ModeInterlock>(
        ui::ModeControls{m_parameters->precise_mode_chk(), m_parameters->fast_mode_chk(),
                         m_parameters->encoder_inputs()},
        m_settings, root);
    m_jobs = std::make_unique<ui::JobControls>(
        root, m_cpu_count, *m_parameters, *m_interlock, m_params, m_result_queue, *m_engine,
        ui::JobDialogs{m_options.show_error, m_options.open_directory});
    m_jobs->lock_while_running({m_sources->out_entry(), m_sources->browse_btn()});
    m_jobs->on_running_changed([this](bool running) { m_sources->set_job_running(running); });
    m_sources->set_open_folder(m_options.open_directory);
    m_sources->set_output_folder_of([this](const QString &source) { return output_folder_of(source); });
    // The line beside the start button follows the list as well as the settings.
    m_sources->on_list_changed([this] { m_jobs->show_summary(); });
    // A job's choices are kept as it starts, so a run that is ended
    // outright still leaves them for the next.
    m_jobs->on_job_started([this] { remember_choices(); });
    root->installEventFilter(this);
    // What the list says is of paths it could not take.
    m_sources->set_log([this](const QString &line) {
        jobs::post_log(&m_result_queue, jobs::LogKind::Problem, {}, line);
    });
    build_preview();
    build_layout(dnd_active, dnd_err);
    order_tab_stops();

    QTimer::singleShot(DEFERRED_SETUP_MS, this, [this] {
        m_jobs->reset_ui();
        if (root->isVisible())
            settle_layout();
        m_deferred_setup_done = true;
    });

    // The dispatcher hands every change to the UI thread and never waits.
    jobs::EventSinks sinks;
    sinks.set_progress = [this](double value) { to_ui([this, value] { m_jobs->set_progress(value); }); };
    sinks.set_status = [this](const QString &text) { to_ui([this, text] { m_jobs->set_status(text); }); };
    sinks.flush_log_buffer = [this](const std::vector<jobs::LogRecord> &messages) {
        if (m_ui_inbox.put_lines(messages))
            schedule_ui_inbox();
    };
    sinks.job_started = [this](const QStringList &files) {
        to_ui([this, files] {
            m_jobs->job_started(files);
            m_sources->show_job_files(files);
        });
    };
    sinks.file_state = [this](const jobs::FileStateChange &change) {
        to_ui([this, change] {
            m_jobs->file_state_changed(change);
            m_sources->set_file_state(change.path, change.state);
        });
    };
    sinks.file_progress = [this](const jobs::FileProgressChange &change) {
        to_ui([this, change] { m_sources->set_file_progress(change.path, change.percent); });
    };
    sinks.file_duration = [this](const jobs::FileDurationChange &change) {
        to_ui([this, change] { m_sources->set_file_duration(change.path, change.seconds); });
    };
    sinks.file_pieces = [this](const jobs::FilePiecesChange &change) {
        to_ui([this, change] { m_sources->set_file_pieces(change.path, change.written, change.planned); });
    };
    sinks.listing = [this](const jobs::ListingChange &c) { to_ui([this, c] { m_jobs->listing_changed(c); }); };
    m_queue_processor = std::make_unique<jobs::QueueProcessor>(m_result_queue, std::move(sinks));
    m_queue_processor->start();

    if (!m_options.files.isEmpty())
        list_given_files(m_options.files);
}

void AudioSplitterApp::list_given_files(const QStringList &paths)
{
    // As a drop onto the list, but the output folder stays as chosen: the
    // desktop opening files is no choice of one.
    m_sources->replace_with_paths(paths);
}

AudioSplitterApp::~AudioSplitterApp()
{
    // It reads the parameters of this object while it plans.
    delete m_preview;
    // The job's threads post to this object: they end before it goes.
    m_engine.reset();
    m_queue_processor->stop();
}

QString AudioSplitterApp::output_folder_of(const QString &source) const
{
    // The job on show is the last one: its rule names the folder.
    const std::shared_ptr<jobs::Job> job = m_engine->current_job();
    if (!job)
        return {};
    if (job->kind == jobs::JobKind::TrimOnly)
        return job->trim_dir;
    return split::split_output_folder(job->out_folder, source);
}

void AudioSplitterApp::build_preview()
{
    m_preview = new ui::PreviewStrip([this] { return m_params.read_params(); });
    // The strip follows the chosen row, also when the list changes under it.
    const QTableView *view = m_sources->file_view();
    const auto follow = [this] { m_preview->show_file(m_sources->chosen_file()); };
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
    connect(view->model(), &QAbstractItemModel::modelReset, this, follow);
    connect(view->model(), &QAbstractItemModel::layoutChanged, this, follow);
    connect(view->model(), &QAbstractItemModel::rowsRemoved, this, follow);
    connect(m_preview, &ui::PreviewStrip::duration_read, m_sources.get(), &ui::SourceList::set_file_duration);
}

void AudioSplitterApp::remember_choices()
{
    ui::remember_choices(m_settings, m_params.read_params());
    // A window never shown has no place of its own yet.
    if (root && root->isVisible()) {
        const bool maximized = root->isMaximized();
        const QRect normal = maximized ? root->normalGeometry() : root->geometry();
        nlohmann::ordered_json window = nlohmann::ordered_json::object();
        window["x"] = normal.x();
        window["y"] = normal.y();
        window["width"] = normal.width();
        window["height"] = normal.height();
        window["maximized"] = maximized;
        window["files_height"] = m_files_splitter->sizes().value(0);
        m_settings.put(WINDOW_MEMBER, std::move(window));
    }
    m_settings.save();
}

bool AudioSplitterApp::eventFilter(QObject *watched, QEvent *event)
{
    // Before the window's own handler, which ends the process.
    if (watched == root && event->type() == QEvent::Close)
        remember_choices();
    // Shown after the first moments' setup: fitted once its layout has run.
    if (watched == root && event->type() == QEvent::Show && !m_layout_settled && m_deferred_setup_done)
        QTimer::singleShot(0, this, [this] { settle_layout(); });
    // The window manager frames the window about when it shows it or moves
    // it into its frame; it may tell the frame's size after the last such
    // event, so it is also looked for a while after the window shows.
    const QEvent::Type type = event->type();
    if (m_frame_pending && root && (watched == root || watched == root->windowHandle())
        && (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)) {
        QTimer::singleShot(0, this, [this] { fit_to_frame(); });
        if (type == QEvent::Show)
            watch_for_frame();
    }
    // A window manager may still answer an earlier request once the watch
    // has ended, with a size larger than the screen: no user drags a window
    // so large, so it is fitted again.
    if (!m_frame_pending && root && watched == root && type == QEvent::Resize && larger_than_screen())
        QTimer::singleShot(0, this, [this] { keep_frame_on_screen(m_frame); });
    return QObject::eventFilter(watched, event);
}

void AudioSplitterApp::post_to_ui(int delay_ms, std::function<void()> work)
{
    if (delay_ms <= 0) {
        // Behind the job's reports already on their way, as they were put.
        to_ui(std::move(work));
        return;
    }
    // Timers belong to the UI thread, so the delay starts there.
    QMetaObject::invokeMethod(
        this, [this, delay_ms, work = std::move(work)] { QTimer::singleShot(delay_ms, this, work); },
        Qt::QueuedConnection);
}

void AudioSplitterApp::to_ui(std::function<void()> work)
{
    if (m_ui_inbox.put(std::move(work)))
        schedule_ui_inbox();
}

void AudioSplitterApp::schedule_ui_inbox()
{
    QMetaObject::invokeMethod(this, [this] { drain_ui_inbox(); }, Qt::QueuedConnection);
}

void AudioSplitterApp::show_log_lines(const std::vector<jobs::LogRecord> &lines)
{
    m_jobs->flush_log_buffer(lines);
}

void AudioSplitterApp::drain_ui_inbox()
{
    // A slice short enough that painting and input between slices feel
    // immediate; a timer, not a post, so they get their turn first.
    if (m_ui_inbox.drain(UI_SLICE))
        QTimer::singleShot(0, this, [this] { drain_ui_inbox(); });
}

QObject *AudioSplitterApp::param_control(const QString &name) const
{
    // The sections hold the controls until they are laid out in the window;
    // the method's button group belongs to the panel itself.
    const QList<const QObject *> owners = {m_sources->output_section(), m_sources->source_section(),
                                           m_parameters->split_section(), m_parameters->trim_section(),
                                           m_parameters->behaviour_section(), m_parameters->mode_row(),
                                           m_parameters.get()};
    for (const QObject *owner : owners) {
        if (QObject *control = owner->findChild<QObject *>(name))
            return control;
    }
    return nullptr;
}

void AudioSplitterApp::bind_parameters()
{
    ui::bind_params(
        m_params, [this](const QString &name) { return param_control(name); }, this,
        [this] {
            // A value changed while a job runs reaches its later files only
            // once reviewed.
            if (m_jobs)
                m_jobs->params_changed();
            if (m_preview)
                m_preview->settings_changed();
        });
}

} // namespace mirdavel::app

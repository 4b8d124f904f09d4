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
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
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

constexpr int WINDOW_WIDTH = 980;
constexpr int WINDOW_HEIGHT = 1050;
// Lines of the log in view at a first start, where the screen has room.
constexpr int FIRST_LOG_LINES = 6;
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

// The window's place that settings.json keeps; nothing when any part of it
// is missing or broken.
std::optional<QRect> remembered_geometry(const settings::SettingsManager &settings)
{
    const nlohmann::ordered_json *member = settings.find(WINDOW_MEMBER);
    if (!member || !member->is_object())
        return std::nullopt;
    int values[4] = {};
    const char *const names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const auto it = member->find(names[i]);
        if (it == member->end() || !it->is_number_integer())
            return std::nullopt;
        const std::int64_t value = it->get<std::int64_t>();
        if (value < -100000 || value > 100000)
            return std::nullopt;
        values[i] = static_cast<int>(value);
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

bool remembered_maximized(const settings::SettingsManager &settings)
{
    const nlohmann::ordered_json *member = settings.find(WINDOW_MEMBER);
    if (!member || !member->is_object())
        return false;
    const auto it = member->find("maximized");
    return it != member->end() && it->is_boolean() && it->get<bool>();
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

WindowPlacement window_placement(const QRect &available, const QMargins &frame,
                                 const std::optional<QRect> &remembered)
{
    const QSize designed(WINDOW_WIDTH, WINDOW_HEIGHT);
    if (!available.isValid())
        return {designed, std::nullopt};
    // The window's own area: what the screen leaves after its task bars and
    // the window's frame.
    const QRect area = available.marginsRemoved(frame);
    if (!remembered || !area.intersects(*remembered))
        return {designed.boundedTo(area.size()), std::nullopt};
    const QSize size = remembered->size().boundedTo(area.size());
    const int x = std::clamp(remembered->x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(remembered->y(), area.top(), area.top() + area.height() - size.height());
    return {size, QPoint(x, y)};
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

    QTimer::singleShot(DEFERRED_SETUP_MS, this, [this] {
        m_jobs->reset_ui();
        if (root->isVisible())
            fit_first_size();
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
    m_preview = new ui::PreviewStrip([this] { return jobs::job_settings(m_params.read_params()); });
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
    // The frame is known once the native window exists (on Windows at once;
    // elsewhere the window manager fits a new window to the screen itself).
    QMargins frame;
    root->winId();
    if (const QWindow *window = root->windowHandle())
        frame = window->frameMargins();
    const WindowPlacement placement = window_placement(available, frame, remembered);
    if (!placement.position && available.isValid() && !remembered_maximized(m_settings))
        m_first_area = available.marginsRemoved(frame);
    if (placement.position)
        root->setGeometry(QRect(*placement.position, placement.size));
    else
        root->resize(placement.size);
    if (remembered_maximized(m_settings))
        root->setWindowState(root->windowState() | Qt::WindowMaximized);
}

void AudioSplitterApp::fit_first_size()
{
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
        const int lacking = std::max(0, sections_short) + std::max(0, log_short);
        if (lacking == 0)
            break;
        root->resize(root->width(), std::min(root->height() + lacking, m_first_area->height()));
    }
    m_first_area.reset();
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
    if (watched == root && event->type() == QEvent::Show && m_first_area && m_deferred_setup_done)
        QTimer::singleShot(0, this, [this] { fit_first_size(); });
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
                                           m_parameters->behaviour_section(), m_parameters.get()};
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

void AudioSplitterApp::build_layout(bool dnd_active, const std::optional<QString> &dnd_err)
{
    auto *outer = ui::padded(new QVBoxLayout(root), 10, 10, 10, 6);
    // On a small screen the sections scroll, and the buttons, the progress
    // bar and the log below them stay in view.
    m_sections_scroller = new ui::SectionScroller(
        {m_sources->output_section(), m_sources->source_section(), m_parameters->split_section(),
         m_parameters->trim_section(), m_parameters->behaviour_section()},
        8);
    outer->addWidget(m_sections_scroller);
    // Under the sections and in view with the buttons: the chosen file's
    // cuts as the settings above plan them. Folded it takes no room, and
    // its button sits at the end of the buttons' row.
    outer->addWidget(m_preview);
    outer->addSpacing(8);
    outer->addLayout(m_jobs->buttons_row());
    m_jobs->buttons_row()->addWidget(m_preview->fold_button());
    outer->addSpacing(6);
    outer->addWidget(m_jobs->progress());
    outer->addSpacing(8);
    outer->addWidget(m_jobs->log_section(), 1);

    m_dnd_label = ui::coloured_label(
        dnd_status_text(true, DND_FLAVOR, dnd_active, dnd_err, DND_FLAVOR), "#64748b");
    outer->addSpacing(4);
    auto *status_line = ui::padded(new QHBoxLayout, 0, 0, 0, 0);
    status_line->addWidget(m_dnd_label, 1);
    status_line->addWidget(m_jobs->time_left_label());
    outer->addLayout(status_line);
}

} // namespace mirdavel::app

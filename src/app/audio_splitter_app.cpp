#include "app/audio_splitter_app.h"

#include "common/number_text.h"
#include "jobs/channel_reporter.h"
#include "jobs/start_checks.h"
#include "jobs/trim_job.h"
#include "platform/folder_opener.h"
#include "sources/source_files.h"
#include "tools/command_lines.h"
#include "ui/notice_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#ifndef MIRDAVEL_PUBLISHER_URL
#define MIRDAVEL_PUBLISHER_URL "https://quorline.example"
#endif

namespace mirdavel::app {

namespace {

constexpr int WINDOW_WIDTH = 980;
constexpr int WINDOW_HEIGHT = 1050;
constexpr int DEFERRED_SETUP_MS = 60;

// Widths of entries and drop-downs count average characters, as the layout
// was designed in them.
int text_width(const QWidget *widget, int chars)
{
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 14;
}

QLineEdit *entry(const QString &value, int chars)
{
    auto *edit = new QLineEdit(value);
    edit->setFixedWidth(text_width(edit, chars));
    return edit;
}

QLabel *coloured_label(const QString &text, const char *colour)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1StringView(colour)));
    return label;
}

QGroupBox *section(const QString &title)
{
    return new QGroupBox(title);
}

template <typename Layout>
Layout *padded(Layout *layout, int left, int top, int right, int bottom)
{
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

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

QFont log_font()
{
    const QString family = QFontDatabase::families().contains(QStringLiteral("Consolas"))
        ? QStringLiteral("Consolas")
        : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return QFont(family, 11);
}

int processor_count(int configured)
{
    if (configured > 0)
        return configured;
    return std::max(1, QThread::idealThreadCount());
}

} // namespace

const QString FASTMODE_TOGGLE_MESSAGE = QStringLiteral(
    "极速模式会使用 ffmpeg 的 segment 方式快速切段。\n"
    "对视频来说通常会按关键帧切分，因此切点可能与设定秒数存在偏差。\n"
    "\n"
    "若你遇到：切点不准 / 片段开头花屏 / 个别片段打不开：\n"
    "1) 关闭极速模式，改用普通模式；或\n"
    "2) 启用‘精确模式（重编码）’获得更准确切点（速度更慢，输出为 mp4/m4a）。");

const QString FASTMODE_PRERUN_MESSAGE = QStringLiteral(
    "当前已开启极速模式。\n"
    "对视频来说，极速模式通常按关键帧切分，切点可能与设定秒数存在偏差。\n"
    "\n"
    "若遇到切点不准/片段异常，请关闭极速模式改用普通模式，或启用‘精确模式（重编码）’。");

QString window_title()
{
    return QStringLiteral("Quorline ") + QStringLiteral(MIRDAVEL_PUBLISHER_URL);
}

QString dnd_status_text(bool dnd_ok, const QString &flavor, bool dnd_active,
                        const std::optional<QString> &dnd_err, const QString &provider_package)
{
    if (dnd_active)
        return QStringLiteral("拖拽可用（%1）").arg(flavor);
    QString text = QStringLiteral("拖拽不可用");
    if (!dnd_ok)
        text += QStringLiteral("：未安装 %1").arg(provider_package);
    else if (dnd_err && !dnd_err->isEmpty())
        text += QStringLiteral("：") + *dnd_err;
    return text;
}

AudioSplitterApp::AudioSplitterApp(QWidget *root_window, bool dnd_active,
                                   std::optional<QString> dnd_err, AppOptions options)
    : root(root_window), _dnd_active(dnd_active), _dnd_err(std::move(dnd_err)),
      m_options(std::move(options)), m_cpu_count(processor_count(m_options.cpu_count))
{
    root->setWindowTitle(window_title());
    QSize size(WINDOW_WIDTH, WINDOW_HEIGHT);
    // Never larger than the screen: a scaled or small screen cannot show
    // 1050 pixels, and the start button would open below its edge.
    if (const QScreen *screen = root->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    root->resize(size);

    enlarge_standard_fonts();

    jobs::EngineHooks hooks;
    hooks.read_params = [this] { return params.read_params(); };
    hooks.source_items = [this] { return params.source_items(); };
    hooks.post_to_ui = [this](int delay_ms, std::function<void()> work) {
        post_to_ui(delay_ms, std::move(work));
    };
    hooks.reset_ui = [this] { reset_ui(); };
    hooks.open_directory = [this](const QString &folder) { open_directory(folder); };
    hooks.process_file = m_options.process_file;
    engine = std::make_unique<jobs::JobEngine>(result_queue, std::move(hooks));

    _build_layout();

    QTimer::singleShot(DEFERRED_SETUP_MS, this, [this] { deferred_ui_setup(); });

    // The dispatcher hands every change to the UI thread and never waits.
    jobs::EventSinks sinks;
    sinks.set_progress = [this](double value) {
        QMetaObject::invokeMethod(
            this, [this, value] { set_progress(value); }, Qt::QueuedConnection);
    };
    sinks.set_status = [this](const QString &text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (root)
                    root->setWindowTitle(TITLE_PREFIX + text);
            },
            Qt::QueuedConnection);
    };
    sinks.flush_log_buffer = [this](const QStringList &messages) {
        QMetaObject::invokeMethod(
            this, [this, messages] { flush_log_buffer(messages); }, Qt::QueuedConnection);
    };
    queue_processor = std::make_unique<jobs::QueueProcessor>(result_queue, std::move(sinks));
    queue_processor->start();
}

AudioSplitterApp::~AudioSplitterApp()
{
    // The job's threads post to this object: they end before it goes.
    engine.reset();
    queue_processor->stop();
}

void AudioSplitterApp::post_to_ui(int delay_ms, std::function<void()> work)
{
    // Timers belong to the UI thread, so the delay starts there.
    QMetaObject::invokeMethod(
        this,
        [this, delay_ms, work = std::move(work)] {
            if (delay_ms <= 0)
                work();
            else
                QTimer::singleShot(delay_ms, this, work);
        },
        Qt::QueuedConnection);
}

void AudioSplitterApp::_build_layout()
{
    auto *outer = padded(new QVBoxLayout(root), 10, 10, 10, 6);
    outer->addWidget(build_output_section());
    outer->addSpacing(8);
    outer->addWidget(build_source_section());
    outer->addSpacing(8);
    outer->addWidget(build_split_section());
    outer->addSpacing(8);
    outer->addWidget(build_trim_section());
    outer->addSpacing(8);
    outer->addWidget(build_behaviour_section());
    outer->addSpacing(8);

    auto *buttons = padded(new QHBoxLayout, 0, 0, 0, 0);
    start_btn = new QPushButton(QStringLiteral("开始处理（按当前参数分割）"));
    stop_btn = new QPushButton(QStringLiteral("停止处理"));
    stop_btn->setEnabled(false);
    buttons->addWidget(start_btn);
    buttons->addSpacing(8);
    buttons->addWidget(stop_btn);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    connect(start_btn, &QPushButton::clicked, this, [this] { start_processing(); });
    connect(stop_btn, &QPushButton::clicked, this, [this] { stop_processing(); });

    progress = new QProgressBar;
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    outer->addSpacing(6);
    outer->addWidget(progress);
    outer->addSpacing(8);

    auto *log_section = section(QStringLiteral("处理日志"));
    auto *log_layout = padded(new QVBoxLayout(log_section), 10, 10, 10, 10);
    auto *log = new QPlainTextEdit;
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log->setWordWrapMode(QTextOption::WordWrap);
    log->setFont(log_font());
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setMinimumHeight(log->fontMetrics().lineSpacing() * 6);
    log_layout->addWidget(log);
    log_text = log;
    outer->addWidget(log_section, 1);

    dnd_label = coloured_label(
        dnd_status_text(true, DND_FLAVOR, _dnd_active, _dnd_err, DND_FLAVOR), "#64748b");
    outer->addSpacing(4);
    outer->addWidget(dnd_label);
}

QWidget *AudioSplitterApp::build_output_section()
{
    auto *box = section(QStringLiteral("输出目录"));
    auto *row = padded(new QHBoxLayout(box), 10, 10, 10, 10);
    out_entry = new QLineEdit;
    browse_btn = new QPushButton(QStringLiteral("浏览…"));
    row->addWidget(out_entry, 1);
    row->addSpacing(6);
    row->addWidget(browse_btn);
    params.set(&jobs::ParamSnapshot::out_entry, out_entry->text());
    connect(out_entry, &QLineEdit::textChanged, this,
            [this](const QString &text) { params.set(&jobs::ParamSnapshot::out_entry, text); });
    connect(browse_btn, &QPushButton::clicked, this, [this] { choose_outdir(); });
    if (_dnd_active)
        new ui::DropTarget(out_entry, [this](const ui::DropData &drop) { _on_drop_outdir(drop); });
    return box;
}

QWidget *AudioSplitterApp::build_source_section()
{
    auto *box = section(QStringLiteral("源媒体文件"));
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = padded(new QVBoxLayout(box), 10, 10, 10, 10);

    auto *row = padded(new QHBoxLayout, 0, 0, 0, 0);
    add_files_btn = new QPushButton(QStringLiteral("添加文件…"));
    add_folder_btn = new QPushButton(QStringLiteral("添加文件夹…"));
    clear_btn = new QPushButton(QStringLiteral("清空"));
    include_subfolders = new QCheckBox(QStringLiteral("包含子文件夹"));
    count_var = coloured_label(QStringLiteral("已选择 0 个文件"), "#475569");
    for (QPushButton *button : {add_files_btn, add_folder_btn, clear_btn}) {
        row->addWidget(button);
        row->addSpacing(6);
    }
    row->addSpacing(6);
    row->addWidget(include_subfolders);
    row->addStretch(1);
    row->addWidget(count_var);
    layout->addLayout(row);
    layout->addSpacing(6);
    connect(add_files_btn, &QPushButton::clicked, this, [this] { add_files(); });
    connect(add_folder_btn, &QPushButton::clicked, this, [this] { add_folder(); });
    connect(clear_btn, &QPushButton::clicked, this, [this] { clear_source(); });
    connect(include_subfolders, &QCheckBox::toggled, this, [this](bool on) {
        params.set(&jobs::ParamSnapshot::include_subfolders, on ? 1 : 0);
    });

    layout->addWidget(coloured_label(
        QStringLiteral("提示：可将文件或文件夹直接拖到下方列表中（拖入将覆盖当前列表）"), "#334155"));
    layout->addSpacing(6);

    src_list = new QListWidget;
    src_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    src_list->setFocusPolicy(Qt::ClickFocus);
    src_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int rows = src_list->fontMetrics().lineSpacing() * 6 + 2 * src_list->frameWidth() + 4;
    src_list->setFixedHeight(rows);
    layout->addWidget(src_list);
    if (_dnd_active) {
        new ui::DropTarget(src_list->viewport(),
                           [this](const ui::DropData &drop) { _on_drop_replace(drop); });
    }
    return box;
}

QWidget *AudioSplitterApp::build_split_section()
{
    auto *box = section(QStringLiteral("分割参数"));
    auto *columns = padded(new QHBoxLayout(box), 10, 10, 10, 10);

    auto *methods = padded(new QVBoxLayout, 0, 0, 0, 0);
    split_method = new QButtonGroup(this);
    equal_parts_radio = new QRadioButton(QStringLiteral("按均等份数"));
    fixed_seconds_radio = new QRadioButton(QStringLiteral("按固定秒数"));
    random_seconds_radio = new QRadioButton(QStringLiteral("随机秒数"));
    for (QRadioButton *radio : {equal_parts_radio, fixed_seconds_radio, random_seconds_radio}) {
        split_method->addButton(radio);
        methods->addWidget(radio, 0, Qt::AlignLeft);
    }
    equal_parts_radio->setChecked(true);
    methods->addStretch(1);
    columns->addLayout(methods);
    columns->addSpacing(12);
    params.set(&jobs::ParamSnapshot::split_method, split_method_value());
    connect(split_method, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool checked) {
        if (!checked)
            return;
        params.set(&jobs::ParamSnapshot::split_method, split_method_value());
        _toggle_param_inputs();
    });

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    parts_entry = entry(QStringLiteral("2"), 8);
    seconds_entry = entry(QStringLiteral("10"), 8);
    min_seconds_entry = entry(QStringLiteral("5"), 6);
    max_seconds_entry = entry(QStringLiteral("15"), 6);
    const auto add_row = [grid](int row, const QString &label, QLayout *inputs) {
        grid->addWidget(new QLabel(label), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addLayout(inputs, row, 1, Qt::AlignLeft);
    };
    const auto single = [](QWidget *widget) {
        auto *box_layout = padded(new QHBoxLayout, 0, 0, 0, 0);
        box_layout->addWidget(widget);
        box_layout->addStretch(1);
        return box_layout;
    };
    add_row(0, QStringLiteral("份数:"), single(parts_entry));
    add_row(1, QStringLiteral("每段秒数:"), single(seconds_entry));
    auto *range = padded(new QHBoxLayout, 0, 0, 0, 0);
    range->addWidget(min_seconds_entry);
    range->addWidget(new QLabel(QStringLiteral(" - ")));
    range->addWidget(max_seconds_entry);
    range->addWidget(new QLabel(QStringLiteral(" 秒")));
    range->addStretch(1);
    add_row(2, QStringLiteral("随机范围:"), range);
    columns->addLayout(grid);

    const struct {
        QLineEdit *edit;
        QString jobs::ParamSnapshot::*field;
    } entries[] = {
        {parts_entry, &jobs::ParamSnapshot::parts_entry},
        {seconds_entry, &jobs::ParamSnapshot::seconds_entry},
        {min_seconds_entry, &jobs::ParamSnapshot::min_seconds_entry},
        {max_seconds_entry, &jobs::ParamSnapshot::max_seconds_entry},
    };
    for (const auto &e : entries) {
        params.set(e.field, e.edit->text());
        connect(e.edit, &QLineEdit::textChanged, this,
                [this, field = e.field](const QString &text) { params.set(field, text); });
    }

    auto *keep = padded(new QVBoxLayout, 0, 6, 0, 0);
    keep_last = new QCheckBox(QStringLiteral("保留最后不足时长的片段"));
    keep_last->setChecked(true);
    keep->addWidget(keep_last, 0, Qt::AlignLeft);
    keep->addStretch(1);
    columns->addSpacing(12);
    columns->addLayout(keep);
    columns->addStretch(1);
    params.set(&jobs::ParamSnapshot::keep_last, 1);
    connect(keep_last, &QCheckBox::toggled, this,
            [this](bool on) { params.set(&jobs::ParamSnapshot::keep_last, on ? 1 : 0); });
    return box;
}

QWidget *AudioSplitterApp::build_trim_section()
{
    auto *box = section(QStringLiteral("片头/片尾裁剪（可与分割叠加，或单独批处理）"));
    auto *row = padded(new QHBoxLayout(box), 10, 10, 10, 10);
    trim_head_entry = entry(QStringLiteral("0"), 8);
    trim_tail_entry = entry(QStringLiteral("0"), 8);
    trim_only_btn = new QPushButton(QStringLiteral("仅裁剪头尾(不分割)"));
    row->addWidget(new QLabel(QStringLiteral("去片头(秒):")));
    row->addSpacing(6);
    row->addWidget(trim_head_entry);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("去片尾(秒):")));
    row->addSpacing(6);
    row->addWidget(trim_tail_entry);
    row->addSpacing(12);
    row->addSpacing(6);
    row->addWidget(trim_only_btn);
    row->addStretch(1);
    params.set(&jobs::ParamSnapshot::trim_head_entry, trim_head_entry->text());
    params.set(&jobs::ParamSnapshot::trim_tail_entry, trim_tail_entry->text());
    connect(trim_head_entry, &QLineEdit::textChanged, this,
            [this](const QString &text) { params.set(&jobs::ParamSnapshot::trim_head_entry, text); });
    connect(trim_tail_entry, &QLineEdit::textChanged, this,
            [this](const QString &text) { params.set(&jobs::ParamSnapshot::trim_tail_entry, text); });
    connect(trim_only_btn, &QPushButton::clicked, this, [this] { batch_trim_only(); });
    return box;
}

QWidget *AudioSplitterApp::build_behaviour_section()
{
    auto *box = section(QStringLiteral("线程与行为"));
    auto *layout = padded(new QVBoxLayout(box), 10, 10, 10, 10);

    const int cpus = m_cpu_count;
    auto *threads = padded(new QHBoxLayout, 0, 0, 0, 0);
    thread_combo = new QComboBox;
    thread_combo->setEditable(false);
    for (int n = 1; n <= cpus; ++n)
        thread_combo->addItem(QString::number(n));
    thread_combo->setCurrentText(QString::number(std::min(4, cpus)));
    thread_combo->setFixedWidth(text_width(thread_combo, 4) + 20);
    cpu_label = new QLabel(QStringLiteral("(CPU核心: %1)").arg(cpus));
    threads->addWidget(new QLabel(QStringLiteral("线程数:")));
    threads->addSpacing(6);
    threads->addWidget(thread_combo);
    threads->addSpacing(6);
    threads->addWidget(cpu_label);
    threads->addStretch(1);
    layout->addLayout(threads);
    params.set(&jobs::ParamSnapshot::thread_var, thread_combo->currentText());
    connect(thread_combo, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { params.set(&jobs::ParamSnapshot::thread_var, text); });

    open_folder_var = new QCheckBox(QStringLiteral("完成后自动打开输出文件夹"));
    open_folder_var->setChecked(true);
    layout->addSpacing(6);
    layout->addWidget(open_folder_var, 0, Qt::AlignLeft);
    params.set(&jobs::ParamSnapshot::open_folder_var, 1);
    connect(open_folder_var, &QCheckBox::toggled, this,
            [this](bool on) { params.set(&jobs::ParamSnapshot::open_folder_var, on ? 1 : 0); });

    precise_mode_chk = new QCheckBox(QStringLiteral("精确模式（重编码，切点更准确但更慢）"));
    layout->addSpacing(6);
    layout->addWidget(precise_mode_chk, 0, Qt::AlignLeft);
    params.set(&jobs::ParamSnapshot::precise_mode_var, 0);
    connect(precise_mode_chk, &QCheckBox::toggled, this,
            [this](bool on) { params.set(&jobs::ParamSnapshot::precise_mode_var, on ? 1 : 0); });
    connect(precise_mode_chk, &QCheckBox::clicked, this, [this] { _on_precise_mode_toggle(); });

    layout->addSpacing(2);
    layout->addWidget(coloured_label(
        QStringLiteral("说明：精确模式将重编码输出为 mp4（视频）/m4a（音频），可提升切点准确性；"
                       "开启后会自动关闭并禁用极速模式。"),
        "#64748b"));

    auto *encoder = padded(new QHBoxLayout, 0, 0, 0, 0);
    encode_preset_combo = new QComboBox;
    encode_preset_combo->setEditable(false);
    encode_preset_combo->addItems(tools::X264_PRESETS);
    encode_preset_combo->setCurrentText(QStringLiteral("fast"));
    encode_preset_combo->setFixedWidth(text_width(encode_preset_combo, 10) + 20);
    encode_crf_entry = entry(QStringLiteral("23"), 6);
    audio_bitrate_entry = entry(QStringLiteral("192k"), 8);
    encoder->addWidget(new QLabel(QStringLiteral("编码预设:")));
    encoder->addSpacing(6);
    encoder->addWidget(encode_preset_combo);
    encoder->addSpacing(12);
    encoder->addWidget(new QLabel(QStringLiteral("CRF:")));
    encoder->addSpacing(6);
    encoder->addWidget(encode_crf_entry);
    encoder->addSpacing(12);
    encoder->addWidget(new QLabel(QStringLiteral("音频码率:")));
    encoder->addSpacing(6);
    encoder->addWidget(audio_bitrate_entry);
    encoder->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(encoder);
    params.set(&jobs::ParamSnapshot::encode_preset_var, encode_preset_combo->currentText());
    params.set(&jobs::ParamSnapshot::encode_crf_entry, encode_crf_entry->text());
    params.set(&jobs::ParamSnapshot::audio_bitrate_entry, audio_bitrate_entry->text());
    connect(encode_preset_combo, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        params.set(&jobs::ParamSnapshot::encode_preset_var, text);
    });
    connect(encode_crf_entry, &QLineEdit::textChanged, this, [this](const QString &text) {
        params.set(&jobs::ParamSnapshot::encode_crf_entry, text);
    });
    connect(audio_bitrate_entry, &QLineEdit::textChanged, this, [this](const QString &text) {
        params.set(&jobs::ParamSnapshot::audio_bitrate_entry, text);
    });

    fast_mode_chk = new QCheckBox(QStringLiteral("极速模式（单进程切段，速度更快）"));
    fast_mode_chk->setChecked(true);
    layout->addSpacing(10);
    layout->addWidget(fast_mode_chk, 0, Qt::AlignLeft);
    params.set(&jobs::ParamSnapshot::fast_mode_var, 1);
    // Attached after the value at start, so that value triggers nothing.
    connect(fast_mode_chk, &QCheckBox::toggled, this, [this](bool on) {
        params.set(&jobs::ParamSnapshot::fast_mode_var, on ? 1 : 0);
        _on_fast_mode_toggle();
    });

    layout->addSpacing(2);
    layout->addWidget(coloured_label(
        QStringLiteral("说明：固定秒数 + 极速模式 可跳过预估扫描直接切；均等份/随机在极速模式下仍会做一次时长探测。"),
        "#64748b"));
    layout->addSpacing(2);
    auto *warning = coloured_label(
        QStringLiteral("提示：极速模式对视频通常按关键帧切分，切点可能不精确；若遇到切点偏差，"
                       "请关闭极速模式改用普通模式，或启用精确模式（重编码）。"),
        "#b45309");
    warning->setWordWrap(true);
    layout->addWidget(warning);

    _apply_mode_controls_state();
    return box;
}

split::SplitMethod AudioSplitterApp::split_method_value() const
{
    if (fixed_seconds_radio && fixed_seconds_radio->isChecked())
        return split::SplitMethod::FixedSeconds;
    if (random_seconds_radio && random_seconds_radio->isChecked())
        return split::SplitMethod::RandomSeconds;
    return split::SplitMethod::EqualParts;
}

void AudioSplitterApp::deferred_ui_setup()
{
    update_ui_state(false);
    _apply_mode_controls_state();
}

void AudioSplitterApp::update_ui_state(bool processing)
{
    if (!root)
        return;
    // Applied after the calling handler has finished.
    QTimer::singleShot(0, this, [this, processing] { apply_running_state(processing); });
}

void AudioSplitterApp::apply_running_state(bool processing)
{
    if (!root)
        return;
    start_btn->setEnabled(!processing);
    stop_btn->setEnabled(processing);
    const QList<QWidget *> inputs = {
        thread_combo,      parts_entry,     seconds_entry,    min_seconds_entry,
        max_seconds_entry, trim_head_entry, trim_tail_entry,  fast_mode_chk,
        precise_mode_chk,  encode_preset_combo, encode_crf_entry, audio_bitrate_entry,
    };
    for (QWidget *input : inputs)
        input->setEnabled(!processing);
    if (!processing)
        _apply_mode_controls_state();
}

void AudioSplitterApp::reset_ui()
{
    update_ui_state(false);
    _apply_mode_controls_state();
}

void AudioSplitterApp::_toggle_param_inputs()
{
    // Every split entry stays editable whatever the method.
}

void AudioSplitterApp::_apply_mode_controls_state()
{
    const bool precise = precise_mode_chk && precise_mode_chk->isChecked();
    if (fast_mode_chk) {
        if (precise) {
            if (fast_mode_chk->isChecked())
                _set_fast_mode_internal(0);
            fast_mode_chk->setEnabled(false);
        } else {
            fast_mode_chk->setEnabled(true);
        }
    }
    for (QWidget *input : {static_cast<QWidget *>(encode_preset_combo),
                           static_cast<QWidget *>(encode_crf_entry),
                           static_cast<QWidget *>(audio_bitrate_entry)}) {
        if (input)
            input->setEnabled(precise);
    }
}

void AudioSplitterApp::_on_precise_mode_toggle()
{
    _apply_mode_controls_state();
}

void AudioSplitterApp::_set_fast_mode_internal(int value)
{
    _internal_fastmode_set = true;
    fast_mode_chk->setChecked(value != 0);
    _internal_fastmode_set = false;
}

void AudioSplitterApp::_on_fast_mode_toggle()
{
    if (_internal_fastmode_set)
        return;
    if (precise_mode_chk && precise_mode_chk->isChecked())
        return;
    if (!fast_mode_chk->isChecked())
        return;
    if (settings.get_bool(settings::SUPPRESS_FASTMODE_TIP))
        return;
    const ui::NoticeAnswer answer = ui::_show_one_time_tip_dialog(
        root, QStringLiteral("极速模式提示"), FASTMODE_TOGGLE_MESSAGE, QStringLiteral("继续启用"),
        QStringLiteral("取消"));
    _fastmode_tip_shown_session = true;
    if (!answer.ok) {
        _set_fast_mode_internal(0);
        return;
    }
    if (answer.dont_show_again)
        settings.set_bool(settings::SUPPRESS_FASTMODE_TIP, true);
}

bool AudioSplitterApp::_ensure_fastmode_tip_before_run()
{
    if (_fastmode_tip_shown_session)
        return true;
    if (precise_mode_chk->isChecked() || !fast_mode_chk->isChecked())
        return true;
    if (settings.get_bool(settings::SUPPRESS_FASTMODE_TIP))
        return true;
    const ui::NoticeAnswer answer = ui::_show_one_time_tip_dialog(
        root, QStringLiteral("极速模式提示"), FASTMODE_PRERUN_MESSAGE, QStringLiteral("继续开始"),
        QStringLiteral("取消"));
    _fastmode_tip_shown_session = true;
    if (!answer.ok)
        return false;
    if (answer.dont_show_again)
        settings.set_bool(settings::SUPPRESS_FASTMODE_TIP, true);
    return true;
}

void AudioSplitterApp::set_progress(double value)
{
    progress_value = value;
    const double shown = std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0.0;
    progress->setValue(static_cast<int>(std::lround(shown)));
}

void AudioSplitterApp::flush_log_buffer(const QStringList &messages)
{
    if (!log_text)
        return;
    QTextCursor cursor(log_text->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(messages.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    log_text->verticalScrollBar()->setValue(log_text->verticalScrollBar()->maximum());
}

void AudioSplitterApp::clear_source()
{
    params.set_source_items({});
    _refresh_source_list();
}

void AudioSplitterApp::add_files()
{
    const QStringList chosen = m_options.choose_files
        ? m_options.choose_files()
        : QFileDialog::getOpenFileNames(root, QStringLiteral("选择音视频文件"), QString(),
                                        QStringLiteral("媒体文件 (*.*)"));
    if (chosen.isEmpty())
        return;
    _append_source(sources::_expand_to_files(chosen, false));
}

void AudioSplitterApp::add_folder()
{
    const QString folder = choose_folder(QStringLiteral("选择文件夹"));
    if (folder.isEmpty())
        return;
    _append_source(sources::_expand_dirs({folder}, include_subfolders->isChecked()));
}

void AudioSplitterApp::choose_outdir()
{
    const QString folder = choose_folder(QStringLiteral("选择输出目录"));
    if (!folder.isEmpty())
        out_entry->setText(QDir::toNativeSeparators(folder));
}

QString AudioSplitterApp::choose_folder(const QString &title)
{
    if (m_options.choose_folder)
        return m_options.choose_folder(title);
    return QFileDialog::getExistingDirectory(root, title);
}

void AudioSplitterApp::_on_drop_replace(const ui::DropData &drop)
{
    const QStringList paths = drop.paths.isEmpty() ? sources::_parse_dnd_paths(drop.text) : drop.paths;
    const QStringList files = sources::_expand_mixed(paths, include_subfolders->isChecked());
    _set_source(files);
    if (!files.isEmpty())
        _set_default_outdir_from_files(files);
}

void AudioSplitterApp::_on_drop_outdir(const ui::DropData &drop)
{
    const QStringList paths = drop.paths.isEmpty() ? sources::_parse_dnd_paths(drop.text) : drop.paths;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        const QString folder = info.isDir() ? path : QDir::toNativeSeparators(info.path());
        if (!folder.isEmpty())
            out_entry->setText(folder);
        return;
    }
}

void AudioSplitterApp::_append_source(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList items = params.source_items();
    for (const QString &path : paths) {
        if (!items.contains(path))
            items.append(path);
    }
    params.set_source_items(items);
    _refresh_source_list();
}

void AudioSplitterApp::_set_source(const QStringList &paths)
{
    QStringList items;
    for (const QString &path : paths) {
        if (!items.contains(path))
            items.append(path);
    }
    params.set_source_items(items);
    _refresh_source_list();
}

void AudioSplitterApp::_refresh_source_list()
{
    const QStringList items = params.source_items();
    src_list->clear();
    src_list->addItems(items);
    count_var->setText(QStringLiteral("已选择 %1 个文件").arg(items.size()));
}

void AudioSplitterApp::_set_default_outdir_from_files(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const QString first = paths.first();
    const qsizetype cut = std::max(first.lastIndexOf(QLatin1Char('/')),
                                   first.lastIndexOf(QDir::separator()));
    const QString folder = cut <= 0 ? (cut == 0 ? first.left(1) : QString()) : first.left(cut);
    if (!folder.isEmpty())
        out_entry->setText(folder);
}

void AudioSplitterApp::show_error(const QString &title, const QString &text)
{
    if (m_options.show_error)
        m_options.show_error(title, text);
    else
        QMessageBox::critical(root, title, text);
}

void AudioSplitterApp::open_directory(const QString &folder)
{
    if (m_options.open_directory)
        m_options.open_directory(folder);
    else
    {
        jobs::ChannelReporter reporter(result_queue);
        platform::open_directory(folder, &reporter);
    }
}

int AudioSplitterApp::read_max_threads()
{
    const std::optional<std::int64_t> typed = parse_whole_number(read_params().thread_var);
    if (!typed) {
        thread_combo->setCurrentText(QStringLiteral("4"));
        return 4;
    }
    return static_cast<int>(std::clamp<std::int64_t>(*typed, 1, m_cpu_count));
}

void AudioSplitterApp::start_processing()
{
    if (const auto problem = jobs::check_tools(jobs::JobKind::Split, result_queue)) {
        show_error(problem->title, problem->message);
        return;
    }
    if (!_ensure_fastmode_tip_before_run())
        return;
    if (const auto problem = jobs::check_sources(source_items())) {
        show_error(problem->title, problem->message);
        return;
    }
    const int max_threads = read_max_threads();
    update_ui_state(true);
    engine->start(max_threads);
}

void AudioSplitterApp::stop_processing()
{
    engine->stop_processing();
}

void AudioSplitterApp::batch_trim_only()
{
    if (const auto problem = jobs::check_tools(jobs::JobKind::TrimOnly, result_queue)) {
        show_error(problem->title, problem->message);
        return;
    }
    if (!_ensure_fastmode_tip_before_run())
        return;
    const QStringList sources = source_items();
    if (const auto problem = jobs::check_sources(sources)) {
        show_error(problem->title, problem->message);
        return;
    }
    jobs::run_trim_only(
        sources, [this] { return params.read_params(); }, result_queue,
        [this](const QString &folder) { open_directory(folder); });
}

} // namespace mirdavel::app

/*
 * Builds the window's parameter controls as three sections plus a loose row with the two mode
 * boxes, and keeps a pointer to each control for the getters. The constructor runs the section
 * builders once; nothing is rebuilt later. A control that stands for a row of the parameter table
 * passes through param_control(), which names it and writes the row's default, so the same name
 * later leads bind_params() to it. Tips that quote a default are added by explain(), which reads
 * that name and so has to run after param_control(). Enabling rules live elsewhere, except for the
 * silence entries, which follow their box here.
 */
#include "ui/parameter_panel.h"

#include "jobs/param_table.h"
#include "ui/form_widgets.h"
#include "ui/param_bindings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mirdavel::ui {

namespace {

// An explanation where the pointer rests, with the value the input starts
// with as its row in the parameter table gives it (for "%1").
void explain(QWidget *input, const char *explanation)
{
    // The object name is the key to the table, so param_control() must have run on `input` first.
    // An input without a row stops a debug build here; in a release build the tip is still set,
    // with nothing in place of "%1".
    const jobs::ParamRow *row = jobs::param_row(input->objectName());
    Q_ASSERT_X(row, "explain", qPrintable(input->objectName()));
    // The text is translated before "%1" is filled, because the catalogue is looked up by the
    // source text with the mark still in it. Callers wrap the literal in QT_TRANSLATE_NOOP so that
    // it is collected for translation although it is passed on as a plain pointer.
    input->setToolTip(QCoreApplication::translate("Window", explanation)
                          .arg(row ? QString::fromUtf8(row->default_value) : QString()));
}

} // namespace

// The getters hand out null until the builders have run, so nothing may ask the panel for a
// control before this constructor ends. `parent` owns the panel object only; the widgets belong to
// whatever layout they are placed in, since a plain QObject cannot be a widget's parent.
ParameterPanel::ParameterPanel(int cpu_count, const QStringList &encoder_presets, QObject *parent)
    : QObject(parent)
{
    m_split_section = build_split_section();
    m_trim_section = build_trim_section();
    m_behaviour_section = build_behaviour_section(cpu_count, encoder_presets);
}

// The encoder inputs and both mode boxes are in this list and are also governed by ModeInterlock.
// Enabling the whole list after a job would wake the encoder inputs even with precise mode off, so
// the interlock's _apply_mode_controls_state() has to follow to set them right.
QList<QWidget *> ParameterPanel::job_locked_inputs() const
{
    // The silence entries are named singly and their container m_snap_inputs is left out: the
    // container's state belongs to the box, the entries' own state to the job's lock.
    return {
        m_thread_combo,      m_parts_entry,     m_seconds_entry,   m_min_seconds_entry,
        m_max_seconds_entry, m_max_size_entry, m_snap_silence_chk, m_snap_radius_entry, m_silence_db_entry,
        m_silence_min_entry, m_name_pattern_entry, m_trim_head_entry, m_trim_tail_entry, m_fast_mode_chk,
        m_precise_mode_chk,  m_encode_preset_combo, m_encode_crf_entry, m_audio_bitrate_entry,
        // One job at a time: the trim batch is a job too.
        m_trim_only_btn,
    };
}

// These are the widgets that ModeControls::encoder_inputs asks for. An input added for precise
// mode belongs here and in job_locked_inputs(), or it would stay open to edits while a job runs.
QList<QWidget *> ParameterPanel::encoder_inputs() const
{
    return {m_encode_preset_combo, m_encode_crf_entry, m_audio_bitrate_entry};
}

// Lays the section out as four columns side by side (methods with entries, their entries, the
// options on pieces, the methods that cut at marks or by size) with the silence row below them
// all.
QWidget *ParameterPanel::build_split_section()
{
    auto *box = section(QCoreApplication::translate("Window", "分割参数"));
    auto *rows = padded(new QVBoxLayout(box), 10, 10, 10, 10);
    auto *columns = padded(new QHBoxLayout, 0, 0, 0, 0);
    rows->addLayout(columns);

    auto *methods = padded(new QVBoxLayout, 0, 0, 0, 0);
    // The group is no widget, so the panel owns it. It keeps the six buttons exclusive across the
    // two columns they stand in and gives each its id.
    m_split_method = new QButtonGroup(this);
    m_equal_parts_radio = new QRadioButton(QCoreApplication::translate("Window", "按均等份数"));
    m_fixed_seconds_radio = new QRadioButton(QCoreApplication::translate("Window", "按固定秒数"));
    m_random_seconds_radio = new QRadioButton(QCoreApplication::translate("Window", "随机秒数"));
    m_chapters_radio = new QRadioButton(QCoreApplication::translate("Window", "按章节"));
    m_cue_radio = new QRadioButton(QCoreApplication::translate("Window", "按CUE分轨"));
    m_cue_radio->setToolTip(QCoreApplication::translate(
        "Window", "按与源文件同名的 .cue 文件（或直接添加的 .cue 文件）中的音轨切割，片段以音轨号和标题命名"));
    m_max_size_radio = new QRadioButton(QCoreApplication::translate("Window", "按文件大小"));
    m_max_size_radio->setToolTip(QCoreApplication::translate(
        "Window", "切成长度尽量相等、每个都不超过大小上限的片段；写出后逐个检查大小，超出的重新切分"));
    // The ids run from 0 for equal parts to 5 for the size limit. check_method() takes them as
    // places in METHODS, so swapping two buttons in this list would make a stored name check the
    // wrong one.
    int id = 0;
    // In the order of the method table.
    for (QRadioButton *radio : {m_equal_parts_radio, m_fixed_seconds_radio, m_random_seconds_radio,
                                m_chapters_radio, m_cue_radio, m_max_size_radio}) {
        m_split_method->addButton(radio, id++);
    }
    // Each method with entries sits beside its row of entries.
    for (QRadioButton *radio : {m_equal_parts_radio, m_fixed_seconds_radio, m_random_seconds_radio})
        methods->addWidget(radio, 0, Qt::AlignLeft);
    // This comes after the buttons have their ids: writing the default means checking one of them,
    // and an empty group has none to check.
    param_control(m_split_method, "split_method");
    methods->addStretch(1);
    columns->addLayout(methods);
    columns->addSpacing(12);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    // The entries start empty because param_control() writes the default right after. The string
    // has to be the table's name for the row, as the window looks the control up by it.
    m_parts_entry = param_control(entry(QString(), 8), "parts_entry");
    m_seconds_entry = param_control(entry(QString(), 8), "seconds_entry");
    m_min_seconds_entry = param_control(entry(QString(), 6), "min_seconds_entry");
    m_max_seconds_entry = param_control(entry(QString(), 6), "max_seconds_entry");
    m_max_size_entry = param_control(entry(QString(), 4), "max_size_entry");
    m_max_size_entry->setToolTip(QCoreApplication::translate(
        "Window", "每个片段的大小上限：数字加单位 K、M、G（按 1024 进位），如 25M、700K、1.5G；不带单位为字节"));
    // Row numbers follow the three buttons in the column to the left: 0 for the parts, 1 for the
    // seconds, 2 for the random range. Changing one order without the other would put an entry
    // beside the wrong method.
    const auto add_row = [grid](int row, const QString &label, QLayout *inputs) {
        grid->addWidget(new QLabel(label), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addLayout(inputs, row, 1, Qt::AlignLeft);
    };
    // Wraps a lone entry in a layout so that it can go through add_row() like the range with its
    // two entries; the stretch takes the spare width and leaves the entry at the left.
    const auto single = [](QWidget *widget) {
        auto *box_layout = padded(new QHBoxLayout, 0, 0, 0, 0);
        box_layout->addWidget(widget);
        box_layout->addStretch(1);
        return box_layout;
    };
    add_row(0, QCoreApplication::translate("Window", "份数:"), single(m_parts_entry));
    add_row(1, QCoreApplication::translate("Window", "每段秒数:"), single(m_seconds_entry));
    auto *range = padded(new QHBoxLayout, 0, 0, 0, 0);
    range->addWidget(m_min_seconds_entry);
    range->addWidget(new QLabel(QStringLiteral(" - ")));
    range->addWidget(m_max_seconds_entry);
    range->addWidget(new QLabel(QCoreApplication::translate("Window", " 秒")));
    range->addStretch(1);
    add_row(2, QCoreApplication::translate("Window", "随机范围:"), range);
    columns->addLayout(grid);

    auto *keep = padded(new QVBoxLayout, 0, 6, 0, 0);
    m_keep_last = new QCheckBox(QCoreApplication::translate("Window", "保留最后不足时长的片段"));
    param_control(m_keep_last, "keep_last");
    keep->addWidget(m_keep_last, 0, Qt::AlignLeft);
    m_report_chk = new QCheckBox(QCoreApplication::translate("Window", "生成片段清单"));
    // The table's name differs from the member's here, and it is the table's that counts for the
    // lookup.
    param_control(m_report_chk, "piece_report_var");
    keep->addWidget(m_report_chk, 0, Qt::AlignLeft);
    keep->addLayout(build_name_row());
    keep->addStretch(1);
    columns->addSpacing(8);
    columns->addLayout(keep);
    // The methods that cut at marks (chapters, a cue sheet's tracks) stand
    // together in a column of their own, where the row has room to spare.
    auto *marks = padded(new QVBoxLayout, 0, 0, 0, 0);
    // These buttons joined the group above, so checking one still clears those in the first
    // column.
    marks->addWidget(m_chapters_radio, 0, Qt::AlignLeft);
    marks->addWidget(m_cue_radio, 0, Qt::AlignLeft);
    // The size method's one entry stands beside it, in the row the
    // columns beside have anyway, so the section grows no taller.
    auto *size_row = padded(new QHBoxLayout, 0, 0, 0, 0);
    size_row->addWidget(m_max_size_radio);
    size_row->addWidget(m_max_size_entry);
    size_row->addStretch(1);
    marks->addLayout(size_row);
    marks->addStretch(1);
    columns->addSpacing(8);
    columns->addLayout(marks);
    // Takes the width left over, so the columns stay together at the left when the window is
    // widened.
    columns->addStretch(1);
    rows->addSpacing(8);
    rows->addLayout(build_snap_row());
    return box;
}

// The row is returned without a parent. Its entry gets the section as parent once the column that
// takes the row in has joined the section's layout.
QLayout *ParameterPanel::build_name_row()
{
    auto *row = padded(new QHBoxLayout, 0, 0, 0, 0);
    m_name_pattern_entry = param_control(entry(QString(), 13), "name_pattern_entry");
    // Shown only while the entry is empty, which is just when the default name applies. The braces
    // stay as they are, since only "%1" style marks are replaced in a translated text.
    m_name_pattern_entry->setPlaceholderText(QCoreApplication::translate("Window", "留空为默认名称，如 {stem} - {n:02}"));
    explain(m_name_pattern_entry,
            QT_TRANSLATE_NOOP("Window", "片段的文件名，扩展名自动加在后面。可用字段：{stem} 源文件名；{n} 序号，"
                                        "{n:02} 补零到两位；{count} 片段数；{title} 章节标题（没有时连同前面的空格、"
                                        "横线一起省去）；{start}、{end} 起止时间，如 01m30s；{start_s}、{end_s} 起止秒数；"
                                        "{ext} 扩展名。须含 {n}、{start} 或 {end} 之一。留空为默认名称%1。"));
    add_labelled(row, QCoreApplication::translate("Window", "片段命名:"), m_name_pattern_entry);
    row->addStretch(1);
    return row;
}

// Puts the box and its three entries in one row; the box acts on the entries through their common
// container, never on them one by one.
QLayout *ParameterPanel::build_snap_row()
{
    auto *row = padded(new QHBoxLayout, 0, 0, 0, 0);
    m_snap_silence_chk = new QCheckBox(QCoreApplication::translate("Window", "切点对齐静音"));
    param_control(m_snap_silence_chk, "snap_silence_var");
    row->addWidget(m_snap_silence_chk);
    row->addSpacing(12);
    // The entries sit in one widget that the box enables: a job's lock on
    // each entry then never wakes an entry whose box is off.
    m_snap_inputs = new QWidget;
    auto *inputs = padded(new QHBoxLayout(m_snap_inputs), 0, 0, 0, 0);
    m_snap_radius_entry = param_control(entry(QString(), 5), "snap_radius_entry");
    m_silence_db_entry = param_control(entry(QString(), 5), "silence_db_entry");
    m_silence_min_entry = param_control(entry(QString(), 5), "silence_min_entry");
    explain(m_snap_radius_entry,
            QT_TRANSLATE_NOOP("Window", "每个计划切点在其前后这么多秒内寻找静音，移到最近一段静音的中点；"
                                        "范围内没有静音的切点不动。须大于 0，默认 %1 秒。"));
    explain(m_silence_db_entry,
            QT_TRANSLATE_NOOP("Window", "音量低于这个值（dB，0 为满刻度）才算静音；数值越低，要求越安静。"
                                        "不能高于 0，默认 %1 dB。"));
    explain(m_silence_min_entry,
            QT_TRANSLATE_NOOP("Window", "安静至少持续这么多秒才算一段静音，对齐后的片段也不会短于它。"
                                        "范围 0.0001 到 86400 秒，默认 %1 秒。"));
    add_labelled(inputs, QCoreApplication::translate("Window", "搜索半径(秒):"), m_snap_radius_entry);
    inputs->addSpacing(12);
    add_labelled(inputs, QCoreApplication::translate("Window", "阈值(dB):"), m_silence_db_entry);
    inputs->addSpacing(12);
    add_labelled(inputs, QCoreApplication::translate("Window", "最短静音(秒):"), m_silence_min_entry);
    row->addWidget(m_snap_inputs);
    row->addStretch(1);
    // QCheckBox::toggled fires on a change only, and the box got its default before the connection
    // below existed. The start state is therefore set by hand and must agree with that default; a
    // default of ticked would need true here.
    m_snap_inputs->setEnabled(false);
    connect(m_snap_silence_chk, &QCheckBox::toggled, m_snap_inputs, &QWidget::setEnabled);
    return row;
}

QWidget *ParameterPanel::build_trim_section()
{
    auto *box = section(QCoreApplication::translate("Window", "片头/片尾裁剪（可与分割叠加，或单独批处理）"));
    auto *row = padded(new QHBoxLayout(box), 10, 10, 10, 10);
    m_trim_head_entry = param_control(entry(QString(), 8), "trim_head_entry");
    m_trim_tail_entry = param_control(entry(QString(), 8), "trim_tail_entry");
    // The button starts an action and holds no value, so it gets no name from the parameter table.
    m_trim_only_btn = new QPushButton(QCoreApplication::translate("Window", "仅裁剪头尾(不分割)"));
    add_labelled(row, QCoreApplication::translate("Window", "去片头(秒):"), m_trim_head_entry);
    row->addSpacing(12);
    add_labelled(row, QCoreApplication::translate("Window", "去片尾(秒):"), m_trim_tail_entry);
    row->addSpacing(12);
    // With the spacing above this makes 18 pixels before the button, against 12 between the two
    // entries.
    row->addSpacing(6);
    row->addWidget(m_trim_only_btn);
    row->addStretch(1);
    return box;
}

// `cpu_count` sets both the thread choices and the number shown beside them, so the two cannot
// disagree. The presets are listed in the order given, and the tip of the drop-down describes them
// as running from fast to slow.
QWidget *ParameterPanel::build_behaviour_section(int cpu_count, const QStringList &encoder_presets)
{
    auto *box = section(QCoreApplication::translate("Window", "线程与行为"));
    auto *layout = padded(new QVBoxLayout(box), 10, 10, 10, 10);

    auto *threads = padded(new QHBoxLayout, 0, 0, 0, 0);
    m_thread_combo = new QComboBox;
    m_thread_combo->setEditable(false);
    // Filled before param_control(), which selects the default among these items and goes no
    // higher than the last. With 4 cores the list is 1 to 4, and a default of 8 would start as 4.
    // A count below 1 leaves the list empty.
    for (int n = 1; n <= cpu_count; ++n)
        m_thread_combo->addItem(QString::number(n));
    param_control(m_thread_combo, "thread_var");
    explain(m_thread_combo,
            QT_TRANSLATE_NOOP("Window", "同时处理的线程数：每个线程一次处理一个文件；普通和精确模式下，"
                                        "没有新文件可做的线程会帮着切其他文件的片段。"
                                        "范围 1 到 CPU 核心数，默认 %1（核心更少时取核心数）。"));
    m_thread_combo->setFixedWidth(text_width(m_thread_combo, 4) + 20);
    m_cpu_label = new QLabel(QCoreApplication::translate("Window", "(CPU核心: %1)").arg(cpu_count));
    add_labelled(threads, QCoreApplication::translate("Window", "线程数:"), m_thread_combo);
    threads->addSpacing(6);
    threads->addWidget(m_cpu_label);
    threads->addStretch(1);
    layout->addLayout(threads);

    // Two switches share a row, so the section grows no taller.
    auto *switches = padded(new QHBoxLayout, 0, 0, 0, 0);
    m_open_folder_var = new QCheckBox(QCoreApplication::translate("Window", "完成后自动打开输出文件夹"));
    param_control(m_open_folder_var, "open_folder_var");
    switches->addWidget(m_open_folder_var);
    switches->addSpacing(12);
    m_tags_chk = new QCheckBox(QCoreApplication::translate("Window", "为片段写入标签"));
    param_control(m_tags_chk, "piece_tags_var");
    m_tags_chk->setToolTip(QCoreApplication::translate("Window", "在每个片段中写入音轨号 n/N 和标题（章节或音轨的标题，否则为片段名）；"
                                                                 "按CUE分轨时还写入专辑、艺术家、年份和流派。源文件的其他标签照旧保留。"));
    switches->addWidget(m_tags_chk);
    switches->addStretch(1);
    layout->addSpacing(6);
    layout->addLayout(switches);

    // Nothing here keeps the two boxes from being ticked together; ModeInterlock does that through
    // the pointers it is given.
    m_precise_mode_chk = new QCheckBox(QCoreApplication::translate("Window", "精确模式（重编码，切点更准确但更慢）"));
    param_control(m_precise_mode_chk, "precise_mode_var");
    m_fast_mode_chk = new QCheckBox(QCoreApplication::translate("Window", "极速模式（单进程切段，速度更快）"));
    param_control(m_fast_mode_chk, "fast_mode_var");
    // The boxes stand in a row of their own that the window places; their
    // notes stay here, in the order of the boxes.
    m_mode_row = new QWidget;
    auto *modes = padded(new QHBoxLayout(m_mode_row), 0, 0, 0, 0);
    modes->addWidget(m_precise_mode_chk);
    modes->addSpacing(12);
    modes->addWidget(m_fast_mode_chk);
    modes->addStretch(1);

    layout->addSpacing(6);
    layout->addWidget(wrapped(coloured_label(
        QCoreApplication::translate("Window", "说明：精确模式将重编码输出为 mp4（视频）/m4a（音频），可提升切点准确性；"
                       "开启后会自动关闭并禁用极速模式。"),
        "#64748b")));

    auto *encoder = padded(new QHBoxLayout, 0, 0, 0, 0);
    m_encode_preset_combo = new QComboBox;
    m_encode_preset_combo->setEditable(false);
    // As with the threads, the choices have to be there before the default is selected among them.
    m_encode_preset_combo->addItems(encoder_presets);
    param_control(m_encode_preset_combo, "encode_preset_var");
    m_encode_preset_combo->setFixedWidth(text_width(m_encode_preset_combo, 10) + 20);
    m_encode_crf_entry = param_control(entry(QString(), 6), "encode_crf_entry");
    m_audio_bitrate_entry = param_control(entry(QString(), 8), "audio_bitrate_entry");
    explain(m_encode_preset_combo,
            QT_TRANSLATE_NOOP("Window", "精确模式下 H.264（x264）编码的速度预设：越靠前编码越快、文件越大，"
                                        "越靠后越慢、同样画质下文件越小。从 ultrafast 到 veryslow，默认 %1。"));
    explain(m_encode_crf_entry,
            QT_TRANSLATE_NOOP("Window", "精确模式下视频的画质（CRF）：数值越小画质越好、文件越大，0 为无损。"
                                        "范围 0 到 51，小数只取整数部分，默认 %1。"));
    explain(m_audio_bitrate_entry,
            QT_TRANSLATE_NOOP("Window", "精确模式下 AAC 音频的码率，按 ffmpeg 的写法填写，如 128k、192k、"
                                        "1.5M 或 128000（每秒比特数）。默认 %1。"));
    add_labelled(encoder, QCoreApplication::translate("Window", "编码预设:"), m_encode_preset_combo);
    encoder->addSpacing(12);
    add_labelled(encoder, QStringLiteral("CRF:"), m_encode_crf_entry);
    encoder->addSpacing(12);
    add_labelled(encoder, QCoreApplication::translate("Window", "音频码率:"), m_audio_bitrate_entry);
    encoder->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(encoder);

    layout->addSpacing(6);
    layout->addWidget(wrapped(coloured_label(
        QCoreApplication::translate("Window", "说明：固定秒数 + 极速模式 可跳过预估扫描直接切；均等份/随机在极速模式下仍会做一次时长探测。"),
        "#64748b")));
    layout->addSpacing(2);
    auto *warning = coloured_label(
        QCoreApplication::translate("Window", "提示：极速模式对视频通常按关键帧切分，切点可能不精确；若遇到切点偏差，"
                       "请关闭极速模式改用普通模式，或启用精确模式（重编码）。"),
        "#b45309");
    warning->setWordWrap(true);
    layout->addWidget(warning);
    return box;
}

} // namespace mirdavel::ui

#include "ui/source_list.h"

#include "ui/param_bindings.h"

#include "jobs/params.h"
#include "ui/form_widgets.h"
#include "sources/source_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace mirdavel::ui {

namespace {

using jobs::FileState;

// Where a row keeps its file's state, as an int; none when invalid.
constexpr int STATE_ROLE = Qt::UserRole + 1;

struct StateLook {
    QString text;
    const char *colour;
};

StateLook state_look(FileState state)
{
    switch (state) {
    case FileState::Waiting:
        return {QCoreApplication::translate("Window", "等待"), "#64748b"};
    case FileState::Working:
        return {QCoreApplication::translate("Window", "处理中"), "#1d4ed8"};
    case FileState::Done:
        return {QCoreApplication::translate("Window", "完成"), "#15803d"};
    case FileState::Skipped:
        return {QCoreApplication::translate("Window", "跳过"), "#b45309"};
    case FileState::Failed:
        return {QCoreApplication::translate("Window", "失败"), "#b91c1c"};
    case FileState::Stopped:
        return {QCoreApplication::translate("Window", "已停止"), "#b45309"};
    }
    return {};
}

// Draws a row's path as usual and its file's state at the right end, the
// path shortened where both would not fit.
class FileStateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QVariant state = index.data(STATE_ROLE);
        if (!state.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const StateLook look = state_look(static_cast<FileState>(state.toInt()));
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QString path = row.text;
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        // The row (its selection too) across the whole width, without text.
        row.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
        row.text = path;
        const int gap = row.fontMetrics.horizontalAdvance(QLatin1Char(' ')) * 2;
        const int label_width = row.fontMetrics.horizontalAdvance(look.text);
        QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &row, view);
        const QRect label_rect(text_rect.right() - label_width, text_rect.top(), label_width, text_rect.height());
        text_rect.setRight(label_rect.left() - gap);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(row.font);
        painter->setPen(row.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          row.fontMetrics.elidedText(path, Qt::ElideMiddle, text_rect.width()));
        painter->setPen(selected ? row.palette.color(QPalette::HighlightedText)
                                 : QColor(QLatin1StringView(look.colour)));
        painter->drawText(label_rect, Qt::AlignRight | Qt::AlignVCenter, look.text);
        painter->restore();
    }
};

} // namespace

SourceList::SourceList(jobs::ParamStore &store, bool dnd_active, SourceDialogs dialogs,
                       QWidget *dialog_parent, QObject *parent)
    : QObject(parent), m_store(store), m_dialogs(std::move(dialogs)), m_dialog_parent(dialog_parent)
{
    if (!m_dialogs.choose_files) {
        m_dialogs.choose_files = [this] {
            return QFileDialog::getOpenFileNames(m_dialog_parent, QCoreApplication::translate("Window", "选择音视频文件"),
                                                 QString(), QCoreApplication::translate("Window", "媒体文件 (*.*)"));
        };
    }
    if (!m_dialogs.choose_folder) {
        m_dialogs.choose_folder = [this](const QString &title) {
            return QFileDialog::getExistingDirectory(m_dialog_parent, title);
        };
    }
    m_output_section = build_output_section(dnd_active);
    m_source_section = build_source_section(dnd_active);
}

QWidget *SourceList::build_output_section(bool dnd_active)
{
    auto *box = section(QCoreApplication::translate("Window", "输出目录"));
    auto *row = padded(new QHBoxLayout(box), 10, 10, 10, 10);
    m_out_entry = param_control(new QLineEdit, "out_entry");
    m_browse_btn = new QPushButton(QCoreApplication::translate("Window", "浏览…"));
    row->addWidget(m_out_entry, 1);
    row->addSpacing(6);
    row->addWidget(m_browse_btn);
    connect(m_browse_btn, &QPushButton::clicked, this, [this] { choose_outdir(); });
    if (dnd_active)
        new DropTarget(m_out_entry, [this](const DropData &drop) { _on_drop_outdir(drop); });
    return box;
}

QWidget *SourceList::build_source_section(bool dnd_active)
{
    auto *box = section(QCoreApplication::translate("Window", "源媒体文件"));
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = padded(new QVBoxLayout(box), 10, 10, 10, 10);

    auto *row = padded(new QHBoxLayout, 0, 0, 0, 0);
    m_add_files_btn = new QPushButton(QCoreApplication::translate("Window", "添加文件…"));
    m_add_folder_btn = new QPushButton(QCoreApplication::translate("Window", "添加文件夹…"));
    m_clear_btn = new QPushButton(QCoreApplication::translate("Window", "清空"));
    m_include_subfolders = new QCheckBox(QCoreApplication::translate("Window", "包含子文件夹"));
    param_control(m_include_subfolders, "include_subfolders");
    m_count_var = coloured_label(QCoreApplication::translate("Window", "已选择 0 个文件"), "#475569");
    for (QPushButton *button : {m_add_files_btn, m_add_folder_btn, m_clear_btn}) {
        row->addWidget(button);
        row->addSpacing(6);
    }
    row->addSpacing(6);
    row->addWidget(m_include_subfolders);
    row->addStretch(1);
    row->addWidget(m_count_var);
    layout->addLayout(row);
    layout->addSpacing(6);
    connect(m_add_files_btn, &QPushButton::clicked, this, [this] { add_files(); });
    connect(m_add_folder_btn, &QPushButton::clicked, this, [this] { add_folder(); });
    connect(m_clear_btn, &QPushButton::clicked, this, [this] { clear_source(); });

    layout->addWidget(wrapped(coloured_label(
        QCoreApplication::translate("Window", "提示：可将文件或文件夹直接拖到下方列表中（拖入将覆盖当前列表）"), "#334155")));
    layout->addSpacing(6);

    m_src_list = new QListWidget;
    m_src_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_src_list->setFocusPolicy(Qt::ClickFocus);
    m_src_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int rows = m_src_list->fontMetrics().lineSpacing() * 6 + 2 * m_src_list->frameWidth() + 4;
    m_src_list->setFixedHeight(rows);
    m_src_list->setItemDelegate(new FileStateDelegate(m_src_list));
    m_src_list->setToolTip(QCoreApplication::translate("Window", "选中文件后按 Delete 键可将其移出列表"));
    m_src_list->installEventFilter(this);
    layout->addWidget(m_src_list);
    if (dnd_active) {
        new DropTarget(m_src_list->viewport(),
                       [this](const DropData &drop) { _on_drop_replace(drop); });
    }
    return box;
}

void SourceList::clear_source()
{
    m_store.set_source_items({});
    _refresh_source_list();
}

void SourceList::add_files()
{
    const QStringList chosen = m_dialogs.choose_files();
    if (chosen.isEmpty())
        return;
    QStringList skipped;
    _append_source(sources::_expand_to_files(chosen, false, &skipped));
    log_lines(skipped);
}

void SourceList::add_folder()
{
    const QString folder = m_dialogs.choose_folder(QCoreApplication::translate("Window", "选择文件夹"));
    if (folder.isEmpty())
        return;
    QStringList skipped;
    _append_source(sources::_expand_to_files({folder}, m_include_subfolders->isChecked(), &skipped));
    log_lines(skipped);
}

void SourceList::choose_outdir()
{
    const QString folder = m_dialogs.choose_folder(QCoreApplication::translate("Window", "选择输出目录"));
    if (!folder.isEmpty())
        m_out_entry->setText(QDir::toNativeSeparators(folder));
}

void SourceList::_on_drop_replace(const DropData &drop)
{
    const QStringList paths = drop.paths.isEmpty() ? sources::_parse_dnd_paths(drop.text) : drop.paths;
    QStringList skipped;
    const QStringList files = sources::_expand_to_files(paths, m_include_subfolders->isChecked(), &skipped);
    log_lines(sources::missing_paths_lines(paths) + skipped);
    _set_source(files);
    if (!files.isEmpty())
        _set_default_outdir_from_files(files);
}

void SourceList::_on_drop_outdir(const DropData &drop)
{
    const QStringList paths = drop.paths.isEmpty() ? sources::_parse_dnd_paths(drop.text) : drop.paths;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        const QString folder = info.isDir() ? path : QDir::toNativeSeparators(info.path());
        if (!folder.isEmpty())
            m_out_entry->setText(folder);
        return;
    }
}

void SourceList::log_lines(const QStringList &lines) const
{
    if (m_log) {
        for (const QString &line : lines)
            m_log(line);
    }
}

void SourceList::_append_source(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList items = m_store.source_items();
    for (const QString &path : paths) {
        if (!items.contains(path))
            items.append(path);
    }
    m_store.set_source_items(items);
    _refresh_source_list();
}

void SourceList::_set_source(const QStringList &paths)
{
    QStringList items;
    for (const QString &path : paths) {
        if (!items.contains(path))
            items.append(path);
    }
    m_store.set_source_items(items);
    _refresh_source_list();
}

void SourceList::_refresh_source_list()
{
    const QStringList items = m_store.source_items();
    m_src_list->clear();
    m_src_list->addItems(items);
    m_count_var->setText(QCoreApplication::translate("Window", "已选择 %1 个文件").arg(items.size()));
    show_states();
}

void SourceList::remove_selected()
{
    QSet<QString> chosen;
    for (const QListWidgetItem *item : m_src_list->selectedItems())
        chosen.insert(item->text());
    if (chosen.isEmpty())
        return;
    QStringList items = m_store.source_items();
    items.removeIf([&chosen](const QString &path) { return chosen.contains(path); });
    m_store.set_source_items(items);
    _refresh_source_list();
}

bool SourceList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_src_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Backspace is the key labelled Delete on a Mac keyboard.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            remove_selected();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SourceList::show_job_files(const QStringList &files)
{
    m_states.clear();
    for (const QString &path : files)
        m_states.insert(path, jobs::FileState::Waiting);
    show_states();
}

void SourceList::set_file_state(const QString &path, jobs::FileState state)
{
    m_states.insert(path, state);
    show_states();
}

void SourceList::clear_unfinished_states()
{
    m_states.removeIf([](const auto &entry) { return !jobs::has_ended(entry.value()); });
    show_states();
}

void SourceList::set_file_duration(const QString &, double)
{
    // Shown once the list is a table with a column for it.
}

void SourceList::set_file_pieces(const QString &, qint64, qint64)
{
    // Shown once the list is a table with a column for it.
}

void SourceList::set_file_progress(const QString &, double)
{
    // Shown once the list is a table with a column for it.
}

std::optional<jobs::FileState> SourceList::file_state(const QString &path) const
{
    const auto it = m_states.constFind(path);
    if (it == m_states.cend())
        return std::nullopt;
    return *it;
}

void SourceList::show_states()
{
    for (int row = 0; row < m_src_list->count(); ++row) {
        QListWidgetItem *item = m_src_list->item(row);
        const auto it = m_states.constFind(item->text());
        if (it == m_states.cend()) {
            item->setData(STATE_ROLE, QVariant());
            item->setToolTip(QString());
            continue;
        }
        item->setData(STATE_ROLE, static_cast<int>(*it));
        item->setToolTip(state_look(*it).text);
    }
}

void SourceList::_set_default_outdir_from_files(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const QString first = paths.first();
    const qsizetype cut = std::max(first.lastIndexOf(QLatin1Char('/')),
                                   first.lastIndexOf(QDir::separator()));
    const QString folder = cut <= 0 ? (cut == 0 ? first.left(1) : QString()) : first.left(cut);
    if (!folder.isEmpty())
        m_out_entry->setText(folder);
}

} // namespace mirdavel::ui

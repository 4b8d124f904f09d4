/*
 * Answers the view's questions about the file table from listed paths, the name and folder text
 * cut from them, a path-to-row index, and job facts kept by path. List changes rebuild or extend
 * the text and the index together, between the begin and end calls Qt requires. Job reports take
 * the other way in: they write a fact first, then announce the cells of that path's row. Since
 * facts hang on the path and not the row, they outlast changes of the list. The sorting proxy
 * reads the same data through its own role, so what sorts as a number can be shown as text.
 */
#include "ui/source_table_model.h"

#include "jobs/job_time.h"
#include "sources/source_files.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace mirdavel::ui {

namespace {

using jobs::FileState;

// The colour points at a string literal, so copies of the struct may carry it without owning
// anything.
struct StateLook {
    QString text;
    const char *colour;
};

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at a state added without a look.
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
    case FileState::Probing:
        return {QCoreApplication::translate("Window", "读取时长"), "#0e7490"};
    }
    return {};
}

// The percent a row shows. A done file's work is all done, whatever its
// last report said; a file no longer at work (stopped, failed, or left
// without a state at the job's end) keeps the pieces it wrote whole, and
// its percent says as much as they do.
std::optional<double> shown_percent(const std::optional<FileState> &state, std::optional<double> progress,
                                    qint64 written, qint64 planned)
{
    if (state == FileState::Done)
        return 100.0;
    const bool at_work = state == FileState::Working || state == FileState::Waiting || state == FileState::Probing;
    // Failed after 3 of 12 pieces gives 25, even if the last report said 60. The planned check
    // keeps the division from zero, a written count of -1 means no report yet, and the min holds
    // the result at 100 when more pieces came out than planned.
    if (!at_work && planned > 0 && written >= 0)
        return 100.0 * static_cast<double>(std::min(written, planned)) / static_cast<double>(planned);
    return progress;
}

// Where the name of a path begins: after its last separator of either kind.
qsizetype name_start(const QString &path)
{
    // For "/x/a.mp3" the last separator is at 2, so the name begins at 3. With no separator
    // lastIndexOf gives -1, and the sum 0 makes the whole path the name.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator())) + 1;
}

} // namespace

int SourceTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: Qt asks this of cells too, and a valid parent must report no children.
    return parent.isValid() ? 0 : static_cast<int>(m_paths.size());
}

int SourceTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SourceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return QCoreApplication::translate("Window", "文件名");
    case FolderColumn:
        return QCoreApplication::translate("Window", "文件夹");
    case DurationColumn:
        return QCoreApplication::translate("Window", "时长");
    case PiecesColumn:
        return QCoreApplication::translate("Window", "片段");
    case StateColumn:
        return QCoreApplication::translate("Window", "状态");
    case ProgressColumn:
        return QCoreApplication::translate("Window", "进度");
    default:
        return {};
    }
}

// Null when nothing was reported for the path. The pointer reaches into the hash, so use it before
// m_facts changes again.
const SourceTableModel::Facts *SourceTableModel::facts_of(const QString &path) const
{
    const auto it = m_facts.constFind(path);
    return it == m_facts.cend() ? nullptr : &*it;
}

QVariant SourceTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_paths.size())
        return {};
    const int row = index.row();
    const QString &path = m_paths[row];
    switch (role) {
    case Qt::DisplayRole:
        return display(row, index.column());
    case Qt::ToolTipRole:
        if (index.column() == NameColumn)
            return QDir::toNativeSeparators(path);
        if (index.column() == FolderColumn)
            return m_rows[static_cast<std::size_t>(row)].folder;
        return display(row, index.column());
    case Qt::ForegroundRole:
        if (index.column() == StateColumn) {
            if (const Facts *facts = facts_of(path); facts && facts->state)
                return QBrush(QColor(QLatin1StringView(state_look(*facts->state).colour)));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == NameColumn || index.column() == FolderColumn)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case SORT_ROLE:
        return sort_key(row, index.column());
    case PATH_ROLE:
        return path;
    default:
        return {};
    }
}

QVariant SourceTableModel::display(int row, int column) const
{
    if (column == NameColumn)
        return m_rows[static_cast<std::size_t>(row)].name;
    if (column == FolderColumn)
        return m_rows[static_cast<std::size_t>(row)].folder;
    const Facts *facts = facts_of(m_paths[row]);
    if (!facts)
        return {};
    switch (column) {
    case DurationColumn:
        return facts->duration ? jobs::duration_text(*facts->duration, false) : QVariant();
    case PiecesColumn:
        // A count of 0 is a real report and is shown; -1, the starting value, leaves the cell
        // empty.
        if (facts->written < 0)
            return {};
        if (facts->planned <= 0)
            return QString::number(facts->written);
        return QStringLiteral("%1/%2").arg(facts->written).arg(facts->planned);
    case StateColumn:
        return facts->state ? state_look(*facts->state).text : QVariant();
    case ProgressColumn: {
        const std::optional<double> percent =
            shown_percent(facts->state, facts->progress, facts->written, facts->planned);
        // Rounding is for display alone: 99.6 reads as 100% here but still sorts as 99.6.
        if (percent)
            return QStringLiteral("%1%").arg(std::lround(std::clamp(*percent, 0.0, 100.0)));
        return {};
    }
    default:
        return {};
    }
}

// Gives strings for the name and folder columns and doubles for the fact columns; lessThan picks
// its comparison by that type.
QVariant SourceTableModel::sort_key(int row, int column) const
{
    const QString &path = m_paths[row];
    if (column == NameColumn)
        return m_rows[static_cast<std::size_t>(row)].name;
    if (column == FolderColumn)
        return m_rows[static_cast<std::size_t>(row)].folder;
    // Files without a value sort before every value.
    const Facts *facts = facts_of(path);
    if (!facts)
        return -1.0;
    switch (column) {
    case DurationColumn:
        return facts->duration.value_or(-1.0);
    case PiecesColumn:
        // Sorts by pieces written and ignores the plan, so 3/12 comes before 5/5. An unreported
        // count is already -1, in line with the other missing values.
        return static_cast<double>(facts->written);
    case StateColumn:
        // States sort in the order of their enumerators, not by their translated text.
        return facts->state ? static_cast<double>(*facts->state) : -1.0;
    case ProgressColumn:
        return shown_percent(facts->state, facts->progress, facts->written, facts->planned).value_or(-1.0);
    default:
        return {};
    }
}

// Fills text and index from row `from` to the end. Earlier rows must already be right, and old
// entries of m_row_of are not removed here, so a caller that moves rows clears it first.
void SourceTableModel::index_rows(qsizetype from)
{
    m_rows.resize(static_cast<std::size_t>(m_paths.size()));
    for (qsizetype i = from; i < m_paths.size(); ++i) {
        const QString &path = m_paths[i];
        // With "/x/a.mp3" the cut is 3, giving "a.mp3" and the folder "/x"; with "/a.mp3" it is 1
        // and the folder stays "/".
        const qsizetype cut = name_start(path);
        Row &row = m_rows[static_cast<std::size_t>(i)];
        row.name = path.mid(cut);
        // The folder as the system writes it; a file at the root keeps the root.
        row.folder = QDir::toNativeSeparators(cut <= 1 ? path.left(cut) : path.left(cut - 1));
        // A path listed twice would keep just its later row here, and reports would miss the
        // earlier one.
        m_row_of.insert(path, static_cast<int>(i));
    }
}

// m_facts is left alone, so a file taken off and listed again shows what was known of it.
void SourceTableModel::set_paths(const QStringList &paths)
{
    beginResetModel();
    m_paths = paths;
    m_rows.clear();
    m_row_of.clear();
    m_row_of.reserve(paths.size());
    index_rows(0);
    endResetModel();
}

void SourceTableModel::append_paths(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const qsizetype first = m_paths.size();
    // Qt wants the last new row inclusive: 3 paths added to 5 rows are rows 5 to 7. An empty list
    // would put the last before the first, hence the early return.
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + paths.size() - 1));
    m_paths += paths;
    m_row_of.reserve(m_paths.size());
    index_rows(first);
    endInsertRows();
}

void SourceTableModel::remove_paths(const QSet<QString> &paths)
{
    QStringList kept;
    kept.reserve(m_paths.size());
    for (const QString &path : std::as_const(m_paths)) {
        if (!paths.contains(path))
            kept << path;
    }
    // Nothing matched, so the reset is spared, and with it the view's selection.
    if (kept.size() == m_paths.size())
        return;
    // Rows after a removed one shift up, so the index is rebuilt whole.
    set_paths(kept);
}

void SourceTableModel::all_facts_changed()
{
    // Names and folders do not depend on facts, so the range starts at the duration column. An
    // empty list has no last row to point at.
    if (!m_paths.isEmpty())
        emit dataChanged(index(0, DurationColumn), index(rowCount() - 1, ProgressColumn));
}

void SourceTableModel::row_changed(const QString &path)
{
    const auto it = m_row_of.constFind(path);
    if (it != m_row_of.cend())
        emit dataChanged(index(*it, DurationColumn), index(*it, ProgressColumn));
}

void SourceTableModel::start_job(const QStringList &files)
{
    // A file's length is no report of the last job: the preview or an
    // earlier job read it, and a job that reads none leaves it on show.
    QHash<QString, Facts> kept;
    kept.reserve(files.size());
    for (auto it = m_facts.cbegin(); it != m_facts.cend(); ++it) {
        if (it->duration)
            kept[it.key()].duration = it->duration;
    }
    // Runs after the lengths are copied, so a file can hold both its length and the waiting state.
    for (const QString &path : files)
        kept[path].state = FileState::Waiting;
    m_facts = std::move(kept);
    all_facts_changed();
}

// Makes an entry even for an unlisted path; no row is announced then, but the state shows if the
// path is listed later.
void SourceTableModel::set_state(const QString &path, FileState state)
{
    m_facts[path].state = state;
    row_changed(path);
}

void SourceTableModel::clear_unfinished_states()
{
    // Their length and pieces still hold.
    for (Facts &facts : m_facts) {
        // Progress goes with the state, or shown_percent would fall back on the stale figure where
        // no pieces were planned. A file cut off at 60% with 2 of 8 pieces then reads 25%.
        if (facts.state && !jobs::has_ended(*facts.state)) {
            facts.state.reset();
            facts.progress.reset();
        }
    }
    all_facts_changed();
}

std::optional<FileState> SourceTableModel::state(const QString &path) const
{
    const Facts *facts = facts_of(path);
    return facts ? facts->state : std::nullopt;
}

void SourceTableModel::set_duration(const QString &path, double seconds)
{
    m_facts[path].duration = seconds;
    row_changed(path);
}

void SourceTableModel::set_pieces(const QString &path, qint64 written, qint64 planned)
{
    Facts &facts = m_facts[path];
    facts.written = written;
    facts.planned = planned;
    row_changed(path);
}

void SourceTableModel::set_progress(const QString &path, double percent)
{
    m_facts[path].progress = percent;
    row_changed(path);
}

SortedFiles::SortedFiles(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Sorted once per request: a row keeps its place while a job changes
    // it, and no report sorts the whole list again.
    setDynamicSortFilter(false);
    setSortRole(SourceTableModel::SORT_ROLE);
}

// Both cells come from one column, so the left one's type speaks for both. Compared as doubles, 9
// sorts before 10, and a missing value of -1 before 0.
bool SortedFiles::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    if (a.typeId() == QMetaType::QString) {
        return sources::natural_compare(a.toString(), b.toString()) < 0;
    }
    return a.toDouble() < b.toDouble();
}

} // namespace mirdavel::ui

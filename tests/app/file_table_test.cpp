/*
 * Checks the source list's table through a window: what cells show, sorting, keys, the lock during
 * a job, the menu and the messages after a drop. Some tests feed reports by hand through the
 * list's setters; FileTableInAJob runs jobs instead, with the second file held until `release` is
 * set. Two orders of the list are compared: shown_files gives the rows as the table shows them,
 * source_items the order a job takes. Sorting may change the first alone, while removals must
 * reach both.
 */
#include "support/printers.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "app/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <atomic>

using namespace mirdavel;
using namespace mirdavel::app;
using test_support::shown_files;
using test_support::wait_until;
using test_support::Window;
using test_support::with_cpus;
using Column = ui::SourceTableModel::Column;

namespace {

// Reads through the view's own model, so `row` counts rows as shown, after any sorting. An empty
// value turns into an empty string, which lets tests compare blank cells with QString().
QString cell(const ui::SourceList &sources, int row, int column, int role = Qt::DisplayRole)
{
    const QAbstractItemModel *model = sources.file_view()->model();
    return model->index(row, column).data(role).toString();
}

// Replaces the selection rather than adding to it. The Rows flag widens each single index to its
// whole row.
void select_rows(QTableView *view, const QList<int> &rows)
{
    view->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Finds an entry by its exact text. A missing entry records a failure and returns null, without
// ending the test.
QAction *menu_action(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    ADD_FAILURE() << "no menu entry " << qPrintable(text);
    return nullptr;
}

// The log once every line posted before this call has reached it.
QString settled_log(Window &w)
{
    // The counter lives across calls, so a second call waits for its own mark and not for one
    // already in the log.
    static int marks = 0;
    const QString mark = QStringLiteral("-- mark %1 --").arg(++marks);
    jobs::post_log(&w.app.result_queue(), mark);
    EXPECT_TRUE(wait_until([&] { return w.app.job_controls().log_text()->toPlainText().contains(mark); }));
    return w.app.job_controls().log_text()->toPlainText();
}

TEST(FileTable, ShowsEachFilesNameFolderAndWhatTheJobReports)
{
    Window w;
    ui::SourceList &sources = w.app.sources();
    // A name this long would push the other columns out of sight if the table sized itself to its
    // content; the width checks below rely on it.
    const QString long_name = QStringLiteral("/m/讲座/") + QString(300, QLatin1Char('x')) + QStringLiteral(".mp3");
    const QStringList files = {QStringLiteral("/m/讲座/第1集.mp3"), long_name, QStringLiteral("/m/b/c.wav")};
    sources._set_source(files);
    ASSERT_EQ(shown_files(sources), files);
    EXPECT_EQ(cell(sources, 0, Column::NameColumn), QStringLiteral("第1集.mp3"));
    EXPECT_EQ(cell(sources, 0, Column::FolderColumn), QStringLiteral("/m/讲座"));
    EXPECT_EQ(cell(sources, 0, Column::NameColumn, Qt::ToolTipRole), files[0]);
    EXPECT_EQ(cell(sources, 0, Column::StateColumn), QString());

    sources.show_job_files(files);
    // Only Done fills the progress cell without a reported percentage. The last entry, Stopped,
    // stays on row 2 and is checked again after the clearing below.
    const struct {
        jobs::FileState state;
        const char *text;
        const char *progress;
    } states[] = {{jobs::FileState::Waiting, "等待", ""},   {jobs::FileState::Working, "处理中", ""},
                  {jobs::FileState::Done, "完成", "100%"},  {jobs::FileState::Skipped, "跳过", ""},
                  {jobs::FileState::Failed, "失败", ""},    {jobs::FileState::Stopped, "已停止", ""}};
    for (const auto &c : states) {
        sources.set_file_state(files[2], c.state);
        EXPECT_EQ(cell(sources, 2, Column::StateColumn), QString::fromUtf8(c.text));
        EXPECT_EQ(cell(sources, 2, Column::ProgressColumn), QString::fromUtf8(c.progress)) << c.text;
    }

    // Each report touches its own row and nothing else.
    QSignalSpy changed(sources.file_view()->model(), &QAbstractItemModel::dataChanged);
    // Five reports but four signals: the last path is not in the list, so no row changes. The spy
    // starts after the state loop and counts only these.
    sources.set_file_state(files[1], jobs::FileState::Working);
    sources.set_file_duration(files[1], 3723.4);
    sources.set_file_pieces(files[1], 3, 12);
    sources.set_file_progress(files[1], 41.6);
    sources.set_file_progress(QStringLiteral("/not/listed.mp3"), 10.0);
    ASSERT_EQ(changed.size(), 4);
    for (const QList<QVariant> &signal : changed) {
        EXPECT_EQ(signal[0].toModelIndex().row(), 1);
        EXPECT_EQ(signal[1].toModelIndex().row(), 1);
    }
    // 3723.4 seconds are 3600 + 120 + 3.4: one hour, two minutes and three seconds, the fraction
    // dropped.
    EXPECT_EQ(cell(sources, 1, Column::DurationColumn), QStringLiteral("1 小时 02 分 03 秒"));
    EXPECT_EQ(cell(sources, 1, Column::PiecesColumn), QStringLiteral("3/12"));
    EXPECT_EQ(cell(sources, 1, Column::ProgressColumn), QStringLiteral("42%"));
    EXPECT_EQ(cell(sources, 1, Column::StateColumn), QStringLiteral("处理中"));

    // However long a name, the whole table fits: no sideways scrolling, the
    // state and progress in view.
    w.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.root));
    QTableView *view = sources.file_view();
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    // Right edge of the last column, measured in the viewport; past the viewport's width it would
    // be cut off.
    const int right = view->columnViewportPosition(Column::ProgressColumn) + view->columnWidth(Column::ProgressColumn);
    EXPECT_LE(right, view->viewport()->width());
    EXPECT_GT(view->columnWidth(Column::NameColumn), 0);

    // When the job ends, files that never ended lose their state.
    sources.clear_unfinished_states();
    // Row 1 was Working, which has not ended, so its state goes while its length stays. Row 2 was
    // Stopped, which counts as ended.
    EXPECT_EQ(cell(sources, 1, Column::StateColumn), QString());
    EXPECT_EQ(cell(sources, 2, Column::StateColumn), QStringLiteral("已停止"));
    EXPECT_EQ(cell(sources, 1, Column::DurationColumn), QStringLiteral("1 小时 02 分 03 秒"));
}

TEST(FileTable, SortsByAColumnAndBackToTheListsOrder)
{
    Window w;
    ui::SourceList &sources = w.app.sources();
    // A plain character comparison would fail on these names: it puts "Part 10" first for its
    // capital. Natural order gives alpha, part 9, Part 10. Folders and lengths each give another
    // ascending order, so a sort by the wrong column shows.
    const QStringList files = {QStringLiteral("/m/b/Part 10.mp3"), QStringLiteral("/m/a/part 9.mp3"),
                               QStringLiteral("/m/c/alpha.mp3")};
    sources._set_source(files);
    sources.show_job_files(files);
    sources.set_file_duration(files[0], 30.0);
    sources.set_file_duration(files[1], 10.0);
    sources.set_file_duration(files[2], 20.0);
    QTableView *view = sources.file_view();

    // `shown` lists positions in `files` from the top row down: with lengths 30, 10 and 20, {1, 2,
    // 0} means 10, 20, 30.
    const struct {
        int column;
        Qt::SortOrder order;
        QList<int> shown;
    } cases[] = {
        // Letter case aside, numbers by their value.
        {Column::NameColumn, Qt::AscendingOrder, {2, 1, 0}},
        {Column::NameColumn, Qt::DescendingOrder, {0, 1, 2}},
        {Column::FolderColumn, Qt::AscendingOrder, {1, 0, 2}},
        {Column::DurationColumn, Qt::AscendingOrder, {1, 2, 0}},
        {Column::DurationColumn, Qt::DescendingOrder, {0, 2, 1}},
        {-1, Qt::AscendingOrder, {0, 1, 2}}, // no column: the list's own order
    };
    for (const auto &c : cases) {
        view->horizontalHeader()->setSortIndicator(c.column, c.order);
        QStringList expected;
        for (int index : c.shown)
            expected << files[index];
        EXPECT_EQ(shown_files(sources), expected) << c.column << ' ' << c.order;
    }
    // Sorting shows the list in another order; the job's order stays.
    view->horizontalHeader()->setSortIndicator(Column::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(w.app.params().source_items(), files);

    // A row keeps its place while the job changes it.
    view->horizontalHeader()->setSortIndicator(Column::StateColumn, Qt::AscendingOrder);
    const QStringList before = shown_files(sources);
    // The first row gets a new key in the sorted column. Dynamic sorting is off, so it could move
    // only at the next request to sort.
    sources.set_file_state(before.first(), jobs::FileState::Failed);
    EXPECT_EQ(shown_files(sources), before);
}

TEST(FileTable, TabReachesTheTableWhereDeleteAndSelectAllWork)
{
    Window w;
    ui::SourceList &sources = w.app.sources();
    const QStringList paths = {QStringLiteral("/m/1.mp3"), QStringLiteral("/m/2.mp3"), QStringLiteral("/m/3.mp3"),
                               QStringLiteral("/m/4.mp3")};
    sources._set_source(paths);
    w.root.show();
    // Focus and key handling need an active window, so the test waits for it before sending keys.
    QApplication::setActiveWindow(&w.root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.root));
    QTableView *view = sources.file_view();

    sources.include_subfolders()->setFocus();
    ASSERT_TRUE(wait_until([&] { return sources.include_subfolders()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(view->hasFocus());

    QTest::keyClick(view, Qt::Key_Delete); // nothing selected: nothing goes
    EXPECT_EQ(w.app.params().source_items(), paths);
    // Two rows with one between them: removing row 0 first shifts the others, and the wrong file
    // would go if rows were then taken by their old numbers.
    select_rows(view, {0, 2});
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(w.app.params().source_items(), (QStringList{paths[1], paths[3]}));
    EXPECT_EQ(shown_files(sources), (QStringList{paths[1], paths[3]}));
    EXPECT_EQ(sources.count_var()->text(), QStringLiteral("已选择 2 个文件"));

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(sources.selected_files(), (QStringList{paths[1], paths[3]}));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(w.app.params().source_items().isEmpty());
    EXPECT_EQ(sources.count_var()->text(), QStringLiteral("已选择 0 个文件"));

    // Tab goes on from the table to the next control, not from cell to cell.
    sources._set_source(paths);
    // The list was emptied above and is filled again first, so that there are cells Tab could step
    // through.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_FALSE(view->hasFocus());
}

// The file table in a job over three files whose second is held.
class FileTableInAJob : public test_support::HeldJob {
protected:
    void SetUp() override
    {
        test_support::HeldJob::SetUp();
        // The file that add_files() brings in later; its own folder keeps it apart from the job's
        // files.
        chosen = {test_support::touch_file(tmp.filePath(QStringLiteral("more/d.mp3")))};
        w.app.parameters().open_folder_var()->setChecked(false);
    }
};

// Tries several ways to change the list while the job is held, then checks once that nothing
// changed. After the release, adding and deleting work again.
TEST_F(FileTableInAJob, TheListCannotChangeWhileAJobRuns)
{
    ui::SourceList &sources = w.app.sources();
    QTableView *view = sources.file_view();
    EXPECT_TRUE(view->viewport()->acceptDrops());
    w.app.job_controls().start_processing();
    // From here the job stands still: the first file is done and the second is held, so the checks
    // cannot race its end.
    ASSERT_TRUE(wait_until([this] { return state(1) == jobs::FileState::Working; }, 20000));
    ASSERT_TRUE(wait_until([&] { return sources.job_running(); }));

    for (QPushButton *button : {sources.add_files_btn(), sources.add_folder_btn(), sources.clear_btn()})
        EXPECT_FALSE(button->isEnabled()) << qPrintable(button->text());
    EXPECT_TRUE(view->isEnabled()); // still there to look at, sort and open folders from
    EXPECT_FALSE(view->viewport()->acceptDrops());
    select_rows(view, {0});
    QTest::keyClick(view, Qt::Key_Delete);
    std::unique_ptr<QMenu> menu = sources.file_menu();
    QAction *remove = menu_action(*menu, QStringLiteral("移出列表"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    // Triggering a disabled action does nothing in Qt. The calls after it go round the buttons, so
    // the list itself must refuse, not only its controls.
    remove->trigger();
    sources.clear_source();
    sources.add_files();
    sources.add_folder();
    test_support::drop_onto(view->viewport(), {chosen});
    EXPECT_EQ(w.app.params().source_items(), files);
    EXPECT_EQ(shown_files(sources), files);
    EXPECT_EQ(state(0), jobs::FileState::Done);

    release = true;
    ASSERT_TRUE(wait_until([this] { return idle() && state(1) == jobs::FileState::Done; }, 20000));
    ASSERT_TRUE(wait_until([&] { return !sources.job_running(); }));
    for (QPushButton *button : {sources.add_files_btn(), sources.add_folder_btn(), sources.clear_btn()})
        EXPECT_TRUE(button->isEnabled()) << qPrintable(button->text());
    EXPECT_TRUE(view->viewport()->acceptDrops());
    sources.add_files();
    EXPECT_EQ(w.app.params().source_items(), files + chosen);
    select_rows(view, {0});
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(w.app.params().source_items(), files.mid(1) + chosen);
}

TEST_F(FileTableInAJob, MenuRemovesAndOpensTheSourceAndOutputFolders)
{
    ui::SourceList &sources = w.app.sources();
    QTableView *view = sources.file_view();
    // Set before the start, so the second file is not held and the job runs to its end.
    release = true;
    w.app.job_controls().start_processing();
    ASSERT_TRUE(wait_until([this] { return idle() && state(2) == jobs::FileState::Done; }, 20000));
    // Forgets folders opened so far, so that the comparison below sees only what the menu opens.
    opened.clear();

    const QString menu_remove = QStringLiteral("移出列表");
    const QString menu_source = QStringLiteral("打开所在文件夹");
    const QString menu_output = QStringLiteral("打开输出文件夹");
    {
        // Nothing selected: nothing to act on.
        view->clearSelection();
        std::unique_ptr<QMenu> menu = sources.file_menu();
        for (const QString &entry : {menu_remove, menu_source, menu_output})
            EXPECT_FALSE(menu_action(*menu, entry)->isEnabled()) << qPrintable(entry);
    }
    select_rows(view, {1});
    std::unique_ptr<QMenu> menu = sources.file_menu();
    menu_action(*menu, menu_source)->trigger();
    menu_action(*menu, menu_output)->trigger();
    EXPECT_EQ(opened, (QStringList{tmp.path(), tmp.filePath(QStringLiteral("split_output"))}));

    // A file that is not done has no output folder to open.
    sources.set_file_state(files[1], jobs::FileState::Failed);
    // A new menu, because the state changed after `menu` was made. The temporary lives until the
    // whole expression is evaluated, long enough to read the action.
    EXPECT_FALSE(menu_action(*sources.file_menu(), menu_output)->isEnabled());

    // The earlier menu still acts on the selected row 1; removal does not need the file to be
    // done.
    menu_action(*menu, menu_remove)->trigger();
    EXPECT_EQ(w.app.params().source_items(), (QStringList{files[0], files[2]}));
    EXPECT_EQ(shown_files(sources), (QStringList{files[0], files[2]}));
}

// A drop says what it did beyond the list: a folder the user typed or chose
// given way, or a drop with nothing to list.
TEST(FileTable, DropHints)
{
    QTemporaryDir tmp;
    Window w;
    w.settle();
    ui::SourceList &sources = w.app.sources();
    QWidget *target = sources.file_view()->viewport();
    const QString first = test_support::touch_file(tmp.filePath(QStringLiteral("in/a.mp3")));
    const QString second = test_support::touch_file(tmp.filePath(QStringLiteral("other/b.mp3")));
    const QString in = tmp.filePath(QStringLiteral("in"));
    const QString replaced = QStringLiteral("[提示] 输出目录已由“%1”改为拖入的第一个文件所在的文件夹“%2”");
    const QString emptied = QStringLiteral("[提示] 拖入的内容中没有可添加的媒体文件，源文件列表已清空");

    // An empty folder entry, and the folder the last drop put in, give way
    // without a word; a typed one is named.
    test_support::drop_onto(target, {first});
    // The entry goes from empty to "in" and then to "other"; both values came from drops, so
    // neither change is reported.
    test_support::drop_onto(target, {second});
    sources.out_entry()->setText(QStringLiteral("/typed"));
    test_support::drop_onto(target, {first});
    test_support::drop_onto(target, {first}); // the same folder again: nothing changes
    EXPECT_EQ(sources.out_entry()->text(), in);
    QString log = settled_log(w);
    // Four drops, one message: only the third replaced a typed folder.
    EXPECT_EQ(log.count(QStringLiteral("[提示] 输出目录")), 1) << qPrintable(log);
    EXPECT_TRUE(log.contains(replaced.arg(QStringLiteral("/typed"), in))) << qPrintable(log);
    EXPECT_FALSE(log.contains(emptied));

    // A text file is not media: the drop still replaces the list, with nothing, and leaves the
    // output folder as it was.
    test_support::drop_onto(target, {test_support::touch_file(tmp.filePath(QStringLiteral("notes.txt")))});
    EXPECT_TRUE(shown_files(sources).isEmpty());
    EXPECT_EQ(sources.out_entry()->text(), in);
    log = settled_log(w);
    EXPECT_EQ(log.count(emptied), 1) << qPrintable(log);
    EXPECT_EQ(log.count(QStringLiteral("[提示] 输出目录")), 1) << qPrintable(log);
}

} // namespace

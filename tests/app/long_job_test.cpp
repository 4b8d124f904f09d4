// A long job in the window says where it stands: the lengths being read,
// each file's progress inside its pieces, and rows whose columns agree.
#include "support/printers.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "app/window_fixture.h"

#include "ui/preview_strip.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using test_support::FakeTools;
using test_support::touch_file;
using test_support::wait_until;
using test_support::Window;
using test_support::with_cpus;
using Column = ui::SourceTableModel::Column;

namespace {

QString cell(const ui::SourceList &sources, const QString &path, int column)
{
    const QAbstractItemModel *model = sources.file_view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        if (index.data(ui::SourceTableModel::PATH_ROLE).toString() == path)
            return index.data().toString();
    }
    ADD_FAILURE() << "no row for " << qPrintable(path);
    return {};
}

// A window whose job runs the fake tools on a few listed files, in normal
// mode (no notice to read first), each file an hour long.
class FakeToolJob : public ::testing::Test {
protected:
    mirdavel::app::AppOptions options()
    {
        mirdavel::app::AppOptions o = with_cpus(2);
        o.show_error = [](const QString &title, const QString &text) {
            ADD_FAILURE() << qPrintable(title + QLatin1Char('|') + text);
        };
        o.open_directory = [](const QString &) {};
        return o;
    }

    void SetUp() override
    {
        fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"3600"},"streams":[{"codec_type":"audio"}]})");
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
            files << touch_file(tmp.filePath(QString::fromUtf8(name)));
        w.settle();
        w.app.parameters().fast_mode_chk()->click();
        w.app.parameters().open_folder_var()->setChecked(false);
        w.app.parameters().thread_combo()->setCurrentText(QStringLiteral("2"));
    }

    void TearDown() override
    {
        touch_file(marker);
        wait_until([this] { return idle(); }, 20000);
    }

    QString title() const { return w.root.windowTitle(); }
    QString bar() const { return w.app.job_controls().progress()->format(); }
    bool idle() const { return w.app.job_controls().start_btn()->isEnabled(); }
    ui::SourceList &sources() { return w.app.sources(); }

    FakeTools fake;
    QTemporaryDir tmp;
    QStringList files;
    QString marker = tmp.filePath(QStringLiteral("go"));
    Window w{options()};
};

// While the list is probed, the title, the bar and the rows say so, and
// each length shows as soon as it is read, not once the whole list is.
TEST_F(FakeToolJob, ListingShowsAsAPhaseOfItsOwn)
{
    sources()._set_source(files);
    fake.answer("FFPROBE", "WAIT_FOR_FILE", marker.toUtf8());
    fake.answer("FFPROBE", "WAIT_IF_ARG", files[2].toUtf8());
    w.app.job_controls().start_processing();
    ASSERT_TRUE(wait_until([this] { return title().contains(QStringLiteral("正在读取时长 2/3")); }, 20000))
        << qPrintable(title());
    EXPECT_TRUE(bar().contains(QStringLiteral("正在读取时长 2/3"))) << qPrintable(bar());
    EXPECT_EQ(cell(sources(), files[0], Column::DurationColumn), QStringLiteral("1 小时 00 分 00 秒"));
    EXPECT_EQ(cell(sources(), files[0], Column::StateColumn), QStringLiteral("等待"));
    EXPECT_EQ(cell(sources(), files[2], Column::StateColumn), QStringLiteral("读取时长"));
    EXPECT_EQ(cell(sources(), files[2], Column::DurationColumn), QString());
    // The listing's time is no pace of cutting.
    EXPECT_EQ(w.app.job_controls().time_left_label()->text(), QString());

    touch_file(marker);
    ASSERT_TRUE(wait_until([this] { return idle(); }, 20000));
    for (const QString &file : files) {
        EXPECT_EQ(cell(sources(), file, Column::StateColumn), QStringLiteral("完成"));
        EXPECT_EQ(cell(sources(), file, Column::ProgressColumn), QStringLiteral("100%"));
    }
    EXPECT_FALSE(bar().contains(QStringLiteral("正在读取时长"))) << qPrintable(bar());
}

// A piece that takes long shows its file's percent moving from ffmpeg's
// own report, before the piece is whole.
TEST_F(FakeToolJob, PercentMovesInsideALongPiece)
{
    sources()._set_source({files[0]});
    w.app.parameters().parts_entry()->setText(QStringLiteral("1"));
    // A quarter of the hour written, then the run waits.
    fake.answer("FFMPEG", "STDOUT_FIRST", "out_time_us=900000000\nprogress=continue\n");
    fake.answer("FFMPEG", "WAIT_FOR_FILE", marker.toUtf8());
    w.app.job_controls().start_processing();
    ASSERT_TRUE(wait_until([this] { return !cell(sources(), files[0], Column::ProgressColumn).isEmpty(); }, 20000))
        << qPrintable(w.app.job_controls().log_text()->toPlainText()) << qPrintable(fake.calls().last().join(QLatin1Char(' ')));
    EXPECT_EQ(cell(sources(), files[0], Column::ProgressColumn), QStringLiteral("25%"));
    EXPECT_EQ(cell(sources(), files[0], Column::StateColumn), QStringLiteral("处理中"));
}

// What a file's row shows once it has ended: a done file all of its
// percent, a stopped or failed one the share of its pieces written whole,
// also once the job's end has taken its state away.
TEST(FileRowsAtTheEnd, PercentAgreesWithTheEnd)
{
    Window w;
    ui::SourceList &sources = w.app.sources();
    const QStringList files = {QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"), QStringLiteral("/m/c.mp3"),
                               QStringLiteral("/m/d.mp3")};
    sources._set_source(files);
    sources.show_job_files(files);
    for (const QString &file : files) {
        sources.set_file_state(file, jobs::FileState::Working);
        sources.set_file_pieces(file, 2, 3);
        sources.set_file_progress(file, 98.0);
    }
    sources.set_file_state(files[0], jobs::FileState::Done);
    sources.set_file_pieces(files[0], 3, 3);
    sources.set_file_state(files[1], jobs::FileState::Stopped);
    sources.set_file_state(files[2], jobs::FileState::Failed);
    EXPECT_EQ(cell(sources, files[0], Column::ProgressColumn), QStringLiteral("100%"));
    EXPECT_EQ(cell(sources, files[1], Column::ProgressColumn), QStringLiteral("67%"));
    EXPECT_EQ(cell(sources, files[2], Column::ProgressColumn), QStringLiteral("67%"));
    EXPECT_EQ(cell(sources, files[3], Column::ProgressColumn), QStringLiteral("98%"));
    sources.clear_unfinished_states();
    EXPECT_EQ(cell(sources, files[3], Column::PiecesColumn), QStringLiteral("2/3"));
    EXPECT_EQ(cell(sources, files[3], Column::ProgressColumn), QStringLiteral("67%"));
}

// The length column fills when the preview reads a file, before any job,
// and a job that reads no lengths leaves it as it is.
TEST(FileRowsAtTheEnd, PreviewFillsTheLength)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("tone.mp3"));
    test_support::make_audio(file, 4.0);
    Window w{with_cpus(2)};
    w.settle();
    w.root.show();
    w.app.preview().fold_button()->click();
    ui::SourceList &sources = w.app.sources();
    sources._set_source({file});
    EXPECT_EQ(cell(sources, file, Column::DurationColumn), QString());
    sources.file_view()->selectRow(0);
    ASSERT_TRUE(wait_until([&] { return !cell(sources, file, Column::DurationColumn).isEmpty(); }, 60000));
    EXPECT_EQ(cell(sources, file, Column::DurationColumn), QStringLiteral("4 秒"));
    sources.show_job_files({file});
    EXPECT_EQ(cell(sources, file, Column::DurationColumn), QStringLiteral("4 秒"));
}

} // namespace

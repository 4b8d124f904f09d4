#include "support/printers.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "app/window_fixture.h"
#include "platform/tool_registry.h"
#include "ui/entry_marks.h"
#include "ui/notice_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>

using namespace mirdavel;
using namespace mirdavel::app;
using test_support::wait_until;
using test_support::Window;

namespace {

// What a notice dialog showed, and how the test answered it.
struct Notice {
    QString title;
    QString message;
    QString ok_text;
    bool seen = false;
};

enum class Answer { Ok, Cancel, CloseFrame };

// Answers the next modal notice from a timer, ticking "不再提示" if asked.
std::shared_ptr<Notice> answer_next_notice(Answer answer, bool dont_show_again = false)
{
    auto notice = std::make_shared<Notice>();
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        notice->seen = true;
        notice->title = dialog->windowTitle();
        notice->message = dialog->findChild<QLabel *>()->text();
        notice->ok_text = dialog->findChild<QPushButton *>(QStringLiteral("ok"))->text();
        dialog->findChild<QCheckBox *>()->setChecked(dont_show_again);
        if (answer == Answer::Ok)
            dialog->findChild<QPushButton *>(QStringLiteral("ok"))->click();
        else if (answer == Answer::Cancel)
            dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
        else
            dialog->close();
    });
    poll->start(10);
    return notice;
}

QByteArray file_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FastModeNotice, ToggleNoticeAnswers)
{
    Window w;
    w.settle();
    AudioSplitterApp &a = w.app;
    ui::ParameterPanel &panel = a.parameters();

    // Unticking shows nothing; ticking shows the toggle notice.
    panel.fast_mode_chk()->click();
    EXPECT_FALSE(a.mode_interlock().tip_shown_this_session());
    auto cancelled = answer_next_notice(Answer::Cancel, true);
    panel.fast_mode_chk()->click();
    EXPECT_TRUE(cancelled->seen);
    EXPECT_EQ(cancelled->title, QStringLiteral("极速模式提示"));
    EXPECT_EQ(cancelled->message, QString::fromUtf8(ui::FASTMODE_TOGGLE_MESSAGE));
    EXPECT_EQ(cancelled->ok_text, QStringLiteral("继续启用"));
    EXPECT_FALSE(panel.fast_mode_chk()->isChecked());
    EXPECT_EQ(a.params().read_params().fast_mode_var, 0);
    EXPECT_FALSE(QFile::exists(w.config.settings_file())); // a ticked box is not saved on cancel

    // Closing by the frame counts as cancel; the notice comes again.
    auto closed = answer_next_notice(Answer::CloseFrame);
    panel.fast_mode_chk()->click();
    EXPECT_TRUE(closed->seen);
    EXPECT_FALSE(panel.fast_mode_chk()->isChecked());

    auto confirmed = answer_next_notice(Answer::Ok, true);
    panel.fast_mode_chk()->click();
    EXPECT_TRUE(confirmed->seen);
    EXPECT_TRUE(panel.fast_mode_chk()->isChecked());
    EXPECT_EQ(file_text(w.config.settings_file()), QByteArray("{\n  \"suppress_fastmode_tip\": true\n}"));

    // Suppressed: no more notices, in this run or the next.
    panel.fast_mode_chk()->click();
    panel.fast_mode_chk()->click();
    EXPECT_TRUE(panel.fast_mode_chk()->isChecked());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FastModeNotice, PreciseModeSilencesBoth)
{
    Window w;
    w.settle();
    w.app.parameters().precise_mode_chk()->click();
    EXPECT_FALSE(w.app.parameters().fast_mode_chk()->isChecked());
    EXPECT_TRUE(w.app.mode_interlock()._ensure_fastmode_tip_before_run());
    EXPECT_FALSE(w.app.mode_interlock().tip_shown_this_session());
}

TEST(FastModeNotice, PreRunNoticeOncePerRun)
{
    Window w;
    w.settle();
    auto cancelled = answer_next_notice(Answer::Cancel);
    EXPECT_FALSE(w.app.mode_interlock()._ensure_fastmode_tip_before_run());
    EXPECT_TRUE(cancelled->seen);
    EXPECT_EQ(cancelled->message, QString::fromUtf8(ui::FASTMODE_PRERUN_MESSAGE));
    EXPECT_EQ(cancelled->ok_text, QStringLiteral("继续开始"));
    EXPECT_TRUE(w.app.parameters().fast_mode_chk()->isChecked()); // fast mode stays on
    // The next start in this run goes on without a notice.
    EXPECT_TRUE(w.app.mode_interlock()._ensure_fastmode_tip_before_run());

    // After the toggle notice no pre-run notice comes.
    Window other;
    other.settle();
    other.app.parameters().fast_mode_chk()->click();
    auto toggled = answer_next_notice(Answer::Ok);
    other.app.parameters().fast_mode_chk()->click();
    EXPECT_TRUE(toggled->seen);
    EXPECT_TRUE(other.app.mode_interlock()._ensure_fastmode_tip_before_run());

    // "不再提示" on the pre-run notice is saved.
    Window third;
    third.settle();
    auto saved = answer_next_notice(Answer::Ok, true);
    EXPECT_TRUE(third.app.mode_interlock()._ensure_fastmode_tip_before_run());
    EXPECT_TRUE(third.app.settings().get_bool(QStringLiteral("suppress_fastmode_tip")));
}

TEST(NoticeDialog, CentredAndKeptOffTheCorner)
{
    EXPECT_EQ(ui::centred_position(QRect(100, 50, 980, 1050), QSize(400, 200)), QPoint(100 + 490 - 200, 50 + 525 - 100));
    EXPECT_EQ(ui::centred_position(QRect(-500, -300, 400, 300), QSize(400, 200)), QPoint(10, 10));
    EXPECT_EQ(ui::centred_position(QRect(0, 0, 101, 101), QSize(20, 20)), QPoint(40, 40));
}

// The window with the job machinery, its dialogs answered by the test.
class JobButtons : public ::testing::Test {
protected:
    AppOptions options()
    {
        AppOptions o = test_support::with_cpus(2);
        o.show_error = [this](const QString &title, const QString &text) { errors << title + QLatin1Char('|') + text; };
        o.open_directory = [this](const QString &folder) { opened << folder; };
        return o;
    }

    QString log() const { return w.app.job_controls().log_text()->toPlainText(); }

    // Starts a precise job whose one re-encoded piece is far from done for
    // a long while, and returns that piece once ffmpeg has begun writing it.
    QString start_long_precise_job()
    {
        w.settle();
        const QString file = tmp.filePath(QStringLiteral("long.mp3"));
        test_support::make_audio(file, 900.0);
        w.app.sources()._set_source({file});
        w.app.parameters().precise_mode_chk()->click();
        w.app.parameters().parts_entry()->setText(QStringLiteral("1"));
        w.app.job_controls().start_processing();
        EXPECT_TRUE(wait_until([this] { return !unfinished().isEmpty(); }, 30000));
        return tmp.filePath(QStringLiteral("split_output/long_part1.m4a"));
    }
    // What the running tool has written, under its temporary names.
    QStringList unfinished() const
    {
        return test_support::temporary_files(tmp.filePath(QStringLiteral("split_output")));
    }

    QTemporaryDir tmp;
    QStringList errors;
    QStringList opened;
    Window w{options()};
};

TEST_F(JobButtons, RefusesToStartWithoutToolsOrFiles)
{
    w.settle();
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tmp.path()));
    w.app.job_controls().start_processing();
    w.app.job_controls().batch_trim_only();
    qputenv("PATH", path);
    // The folders searched on this system (Windows adds C:\FFmpeg\bin).
    EXPECT_EQ(errors,
              (QStringList{QStringLiteral("缺少依赖|未检测到 ffmpeg/ffprobe。\n已尝试：程序内置/同目录（ffmpeg/bin 或 ffbin）、"
                                          "PATH、Mirdavel 缓存"),
                           QStringLiteral("缺少依赖|未检测到 ffmpeg/ffprobe。")}));

    // With the tools found, the pre-run notice comes first; answered, it
    // does not come again, and the empty list is refused by both.
    errors.clear();
    auto notice = answer_next_notice(Answer::Ok);
    w.app.job_controls().start_processing();
    EXPECT_TRUE(notice->seen);
    EXPECT_TRUE(w.app.mode_interlock().tip_shown_this_session());
    w.app.job_controls().batch_trim_only();
    EXPECT_EQ(errors, (QStringList{QStringLiteral("错误|请先添加或拖入媒体文件/文件夹"),
                                   QStringLiteral("错误|请先添加或拖入媒体文件/文件夹")}));
    ASSERT_TRUE(wait_until([this] { return log().contains(QStringLiteral("检测到 ffprobe: ")); }));
    EXPECT_TRUE(log().startsWith(QStringLiteral("检测到 ffmpeg: /")));
    EXPECT_TRUE(w.app.job_controls().start_btn()->isEnabled());
}

// Each entry a job would fail on is marked, named in one error box, and
// no job starts; mending the entry takes the mark away.
TEST_F(JobButtons, RefusedEntriesAreMarkedAndStartNothing)
{
    w.settle();
    const QString file = tmp.filePath(QStringLiteral("a.mp3"));
    test_support::make_audio(file, 2.0);
    w.app.sources()._set_source({file});
    ui::ParameterPanel &panel = w.app.parameters();
    panel.precise_mode_chk()->click(); // the encoder is read; no notice
    const QList<QLineEdit *> all = {panel.parts_entry(),     panel.seconds_entry(),   panel.min_seconds_entry(),
                                    panel.max_seconds_entry(), panel.trim_head_entry(), panel.trim_tail_entry(),
                                    panel.encode_crf_entry(),  panel.audio_bitrate_entry(),
                                    panel.name_pattern_entry(), panel.max_size_entry()};
    const struct {
        QRadioButton *method;
        QLineEdit *entry;
        const char *text;
        const char *message;
    } cases[] = {
        {panel.equal_parts_radio(), panel.parts_entry(), "abc", "份数“abc”不是有效的整数"},
        {panel.fixed_seconds_radio(), panel.seconds_entry(), "0", "每段秒数必须大于 0（当前为“0”）"},
        {panel.random_seconds_radio(), panel.min_seconds_entry(), "x", "随机范围下限“x”不是有效的数字"},
        {panel.random_seconds_radio(), panel.max_seconds_entry(), "", "随机范围上限未填写"},
        {panel.max_size_radio(), panel.max_size_entry(), "25X",
         "片段大小上限“25X”不是有效的大小（如 25M、700K、1.5G 或字节数）"},
        {panel.max_size_radio(), panel.max_size_entry(), "1000", "片段大小上限不能小于 64K（当前为“1000”）"},
        {panel.equal_parts_radio(), panel.trim_head_entry(), "1,5", "去片头“1,5”不是有效的数字"},
        {panel.equal_parts_radio(), panel.trim_tail_entry(), "nan", "去片尾“nan”不是有效的数字"},
        {panel.equal_parts_radio(), panel.encode_crf_entry(), "-1", "CRF 必须是 0 到 51 之间的数（当前为“-1”）"},
        {panel.equal_parts_radio(), panel.audio_bitrate_entry(), "bogus",
         "音频码率“bogus”不是 ffmpeg 的码率写法（如 192k、128000）"},
        {panel.equal_parts_radio(), panel.name_pattern_entry(), "{stem} {title}",
         "名称模板“{stem} {title}”可能让两个片段得到同一个文件名：请加入 {n}、{start} 或 {end}"},
        {panel.equal_parts_radio(), panel.name_pattern_entry(), "../{n}",
         "名称模板“../{n}”会把片段写到输出文件夹之外：不能含有 /、\\ 或盘符"},
        {panel.equal_parts_radio(), panel.name_pattern_entry(), "{n}?", "名称模板“{n}?”含有系统不允许用在文件名中的字符“?”"},
    };
    for (const auto &c : cases) {
        c.method->click();
        const QString good = c.entry->text();
        const QString own_tip = c.entry->toolTip();
        c.entry->setText(QString::fromUtf8(c.text));
        errors.clear();
        w.app.job_controls().start_processing();
        EXPECT_EQ(errors, QStringList{QStringLiteral("参数错误|") + QString::fromUtf8(c.message)});
        for (QLineEdit *entry : all)
            EXPECT_EQ(ui::has_entry_problem(entry), entry == c.entry) << c.text << " " << entry->text().toStdString();
        EXPECT_EQ(c.entry->toolTip(), QString::fromUtf8(c.message));
        c.entry->setText(good);
        EXPECT_FALSE(ui::has_entry_problem(c.entry));
        // The entry's own explanation, if it has one, is back.
        EXPECT_EQ(c.entry->toolTip(), own_tip);
    }
    // The trim batch reads head and tail, but no split entry.
    panel.equal_parts_radio()->click();
    panel.parts_entry()->setText(QStringLiteral("abc"));
    panel.trim_tail_entry()->setText(QStringLiteral("-"));
    errors.clear();
    panel.trim_only_btn()->click();
    EXPECT_EQ(errors, QStringList{QStringLiteral("参数错误|去片尾“-”不是有效的数字")});
    EXPECT_TRUE(ui::has_entry_problem(panel.trim_tail_entry()));
    EXPECT_FALSE(ui::has_entry_problem(panel.parts_entry()));
    EXPECT_EQ(w.app.engine().current_job(), nullptr);
}

// Values that the reading changes are said once, before the job's lines.
TEST_F(JobButtons, ChangedValuesAreShownBeforeTheJob)
{
    w.settle();
    const QString file = tmp.filePath(QStringLiteral("a.mp3"));
    test_support::make_audio(file, 4.0);
    w.app.sources()._set_source({file});
    ui::ParameterPanel &panel = w.app.parameters();
    panel.fast_mode_chk()->click(); // normal mode: no notice
    panel.equal_parts_radio()->click();
    panel.parts_entry()->setText(QStringLiteral("0"));
    panel.trim_head_entry()->setText(QStringLiteral("-2"));
    w.app.job_controls().start_processing();
    ASSERT_TRUE(wait_until([this] { return log().contains(QStringLiteral("处理结束：")); }, 30000));
    EXPECT_TRUE(errors.isEmpty());
    const QStringList lines = log().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.mid(2, 3),
              (QStringList{QStringLiteral("[提示] 份数“0”小于 1，按 1 份处理（整个文件为一段）"),
                           QStringLiteral("[提示] 去片头“-2”小于 0，按 0 秒处理"),
                           QStringLiteral("预估总片段数: 1（极速模式下为近似值）")}));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))),
              (QStringList{QStringLiteral("a_part1.mp3")}));
}

TEST_F(JobButtons, CancelledPreRunNoticeStartsNothing)
{
    w.settle();
    const QString file = tmp.filePath(QStringLiteral("a.mp3"));
    test_support::make_audio(file, 2.0);
    w.app.sources()._set_source({file});
    auto notice = answer_next_notice(Answer::Cancel);
    w.app.job_controls().start_processing();
    EXPECT_TRUE(notice->seen);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(w.app.engine().current_job(), nullptr);
}

TEST_F(JobButtons, StartRunsAJobAndReturnsToIdle)
{
    w.settle();
    const QString file = tmp.filePath(QStringLiteral("Talk.mp3"));
    test_support::make_audio(file, 4.0);
    w.app.sources()._set_source({file});
    w.app.parameters().fast_mode_chk()->click(); // normal mode: no notice at all
    w.app.job_controls().start_processing();
    ASSERT_TRUE(wait_until([this] { return w.app.job_controls().stop_btn()->isEnabled(); }));
    EXPECT_FALSE(w.app.job_controls().start_btn()->isEnabled());
    EXPECT_FALSE(w.app.parameters().parts_entry()->isEnabled());
    ASSERT_TRUE(wait_until([this] { return w.root.windowTitle() == QStringLiteral("媒体分割工具 - 处理完成"); }, 30000));
    ASSERT_TRUE(wait_until([this] { return w.app.job_controls().start_btn()->isEnabled() && !opened.isEmpty(); }));
    EXPECT_FALSE(w.app.job_controls().stop_btn()->isEnabled());
    EXPECT_EQ(w.app.job_controls().progress()->value(), 100);
    EXPECT_EQ(opened, QStringList{tmp.filePath(QStringLiteral("split_output"))});
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))),
              (QStringList{QStringLiteral("Talk_part1.mp3"), QStringLiteral("Talk_part2.mp3")}));
    EXPECT_TRUE(log().contains(QStringLiteral("成功处理: Talk.mp3")));
    // In normal mode every chosen thread serves, even for one file.
    EXPECT_TRUE(log().contains(
        QStringLiteral("启动 %1 个工作线程").arg(w.app.parameters().thread_combo()->currentText())));
}

TEST_F(JobButtons, StopWaitsForTheRunningPieceAndEndsStopped)
{
    w.settle();
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << tmp.filePath(QStringLiteral("f%1.mp3").arg(i));
        test_support::make_audio(files.last(), 20.0);
    }
    w.app.sources()._set_source(files);
    w.app.parameters().fast_mode_chk()->click();
    // Pieces share runs of up to 32: a stop lets the running one end, and
    // later ones never start.
    w.app.parameters().parts_entry()->setText(QStringLiteral("100"));
    w.app.parameters().thread_combo()->setCurrentText(QStringLiteral("1"));
    ui::JobControls &job = w.app.job_controls();
    job.start_processing();
    // Stop once the first file is being cut.
    ASSERT_TRUE(wait_until([this] { return !test_support::file_names(tmp.filePath(QStringLiteral("split_output"))).isEmpty(); }, 30000));
    job.stop_btn()->click();
    ASSERT_TRUE(wait_until([this] { return log().contains(QStringLiteral("用户主动停止处理")); }));
    // Until its running piece has ended the job is stopping: nothing can
    // start, and the stop button stays for a stop at once.
    EXPECT_FALSE(job.start_btn()->isEnabled());
    EXPECT_FALSE(w.app.parameters().trim_only_btn()->isEnabled());
    EXPECT_TRUE(job.stop_btn()->isEnabled());
    ASSERT_TRUE(wait_until([this] { return w.root.windowTitle() == QStringLiteral("媒体分割工具 - 已停止"); }, 30000));
    ASSERT_TRUE(wait_until([&job] { return job.start_btn()->isEnabled(); }));
    EXPECT_FALSE(job.stop_btn()->isEnabled());
    const qsizetype written = test_support::file_names(tmp.filePath(QStringLiteral("split_output"))).size();
    EXPECT_LT(written, 100);
    EXPECT_TRUE(log().contains(QStringLiteral("已停止 [f0.mp3]: 已写入 %1 个片段（共 100 段）").arg(written)));
    EXPECT_FALSE(log().contains(QStringLiteral("成功处理")));
    EXPECT_FALSE(log().contains(QStringLiteral("处理完成")));
    EXPECT_LT(job.progress_value(), 100.0);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(JobButtons, SecondStopEndsTheRunningToolAtOnce)
{
    const QString piece = start_long_precise_job();
    ui::JobControls &job = w.app.job_controls();
    job.stop_btn()->click();
    job.stop_btn()->click();
    ASSERT_TRUE(wait_until([this] { return w.root.windowTitle() == QStringLiteral("媒体分割工具 - 已停止"); }, 30000));
    EXPECT_TRUE(log().contains(QStringLiteral("立即停止：结束运行中的 ffmpeg")));
    EXPECT_TRUE(log().contains(QStringLiteral("已停止 [long.mp3]: 已写入 0 个片段（共 1 段）")));
    EXPECT_FALSE(log().contains(QStringLiteral("处理失败")));
    EXPECT_FALSE(QFileInfo::exists(piece));
    EXPECT_EQ(unfinished(), QStringList());
    ASSERT_TRUE(wait_until([&job] { return job.start_btn()->isEnabled(); }));
}

TEST_F(JobButtons, ClosingTheWindowEndsTheRunningToolAndItsPiece)
{
    const QString piece = start_long_precise_job();
    w.root.show();
    w.root.close();
    EXPECT_EQ(w.exit_codes, std::vector<int>{0});
    // Gone before the program would end: the tool and its half-written piece.
    EXPECT_FALSE(QFileInfo::exists(piece));
    EXPECT_EQ(unfinished(), QStringList());
    EXPECT_TRUE(mirdavel::platform::wait_for_tools_to_end(0));
}

// The method may change while a job runs, and a later file takes it; a
// value it would read that was never reviewed is refused when the change is
// made, and the files keep the values they were given.
TEST_F(JobButtons, ChangeDuringAJobIsReviewedBeforeLaterFilesTakeIt)
{
    test_support::FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"30"},"streams":[{"codec_type":"audio"}]})");
    const QString started = tmp.filePath(QStringLiteral("started"));
    const QString gate = tmp.filePath(QStringLiteral("gate"));
    const test_support::TouchOnExit let_go{gate};
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(gate));
    QStringList files;
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        files << test_support::touch_file(tmp.filePath(QString::fromUtf8(name)));
    w.settle();
    w.app.sources()._set_source(files);
    ui::ParameterPanel &panel = w.app.parameters();
    panel.fast_mode_chk()->click(); // normal mode: no notice
    panel.thread_combo()->setCurrentText(QStringLiteral("1"));
    panel.seconds_entry()->setText(QStringLiteral("abc")); // not read by equal parts
    w.app.job_controls().start_processing();
    ASSERT_TRUE(wait_until([&started] { return QFileInfo::exists(started); }, 20000));

    panel.fixed_seconds_radio()->click();
    EXPECT_TRUE(ui::has_entry_problem(panel.seconds_entry()));
    ASSERT_TRUE(wait_until([this] { return log().contains(QStringLiteral("每段秒数“abc”不是有效的数字")); }));
    test_support::touch_file(gate);
    ASSERT_TRUE(wait_until([this] { return log().contains(QStringLiteral("处理结束：")); }, 30000));
    EXPECT_TRUE(errors.isEmpty());
    const QStringList lines = log().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.filter(QStringLiteral("“abc”")),
              QStringList{QStringLiteral("[提示] 运行中更改的参数未生效，其余文件仍按之前的参数处理：每段秒数“abc”不是有效的数字")});
    // Every file in two halves: none in pieces of 10 s. A file's cuts may
    // share a run, each reading the file as an input of its own.
    for (const QString &file : files) {
        qsizetype cuts = 0;
        for (const QStringList &call : fake.calls()) {
            if (call.first() == fake.ffmpeg())
                cuts += call.count(file);
        }
        EXPECT_EQ(cuts, 2) << qPrintable(file);
    }
    EXPECT_TRUE(log().contains(QStringLiteral("处理结束：成功 3 个文件")));
}

// The command line runs the same engine: the same job gives the same log.
TEST_F(JobButtons, CommandLineLogsWhatTheWindowLogs)
{
    w.settle();
    QDir().mkpath(tmp.filePath(QStringLiteral("in")));
    const QString one = tmp.filePath(QStringLiteral("in/One.mp3"));
    const QString two = tmp.filePath(QStringLiteral("in/Two.mkv"));
    test_support::make_audio(one, 5.0);
    test_support::make_video(two, 4.0);
    w.app.sources()._set_source({one, two});
    w.app.parameters().fast_mode_chk()->click();
    w.app.parameters().random_seconds_radio()->click();
    w.app.parameters().min_seconds_entry()->setText(QStringLiteral("1.5"));
    w.app.parameters().max_seconds_entry()->setText(QStringLiteral("2.5"));
    w.app.parameters().trim_head_entry()->setText(QStringLiteral("0.5"));
    w.app.parameters().thread_combo()->setCurrentText(QStringLiteral("1"));
    w.app.parameters().open_folder_var()->setChecked(false);
    w.app.sources().out_entry()->setText(tmp.filePath(QStringLiteral("window")));
    w.app.job_controls().start_processing();
    ASSERT_TRUE(wait_until([this] { return w.root.windowTitle() == QStringLiteral("媒体分割工具 - 处理完成"); }, 60000));
    ASSERT_TRUE(wait_until([this] { return log().contains(QStringLiteral("成功处理: Two.mkv")); }));

    QProcess cli;
    cli.start(QStringLiteral(CLI_PATH),
              {QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--method"), QStringLiteral("random"),
               QStringLiteral("--min"), QStringLiteral("1.5"), QStringLiteral("--max"), QStringLiteral("2.5"),
               QStringLiteral("--head"), QStringLiteral("0.5"), QStringLiteral("--threads"), QStringLiteral("1"),
               QStringLiteral("--out"), tmp.filePath(QStringLiteral("cli")), one, two});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0);
    // Line for line the same, but for the time taken and the output folder
    // that end the summary.
    const auto without_summary_end = [](const QString &text) {
        static const QRegularExpression end(QStringLiteral("；用时 [^\n]*"));
        return QString(text).remove(end);
    };
    const QString cli_log = QString::fromUtf8(cli.readAllStandardOutput());
    EXPECT_EQ(without_summary_end(cli_log), without_summary_end(log()));
    EXPECT_TRUE(cli_log.contains(QStringLiteral("；输出文件夹: ") + tmp.filePath(QStringLiteral("cli/split_output"))));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("cli/split_output"))),
              test_support::file_names(tmp.filePath(QStringLiteral("window/split_output"))));
}

TEST_F(JobButtons, TrimOnlyButtonTrimsTheList)
{
    w.settle();
    const QString file = tmp.filePath(QStringLiteral("Talk.mp3"));
    test_support::make_audio(file, 3.0);
    w.app.sources()._set_source({file});
    w.app.parameters().trim_head_entry()->setText(QStringLiteral("1"));
    auto notice = answer_next_notice(Answer::Ok);
    w.app.parameters().trim_only_btn()->click();
    EXPECT_TRUE(notice->seen); // asked as before a split job
    // A job of the engine, ending as a split job ends: as long as the
    // split jobs' waits allow, on a loaded machine.
    ASSERT_TRUE(wait_until([this] { return !opened.isEmpty(); }, 30000));
    EXPECT_TRUE(log().contains(QStringLiteral("[OK] Talk.mp3 -> Talk_trim.mp3")));
    EXPECT_TRUE(log().contains(QStringLiteral("[仅裁剪] 片头 1.0s, 片尾 0.0s")));
    EXPECT_EQ(opened, QStringList{tmp.filePath(QStringLiteral("trim_output"))});
    EXPECT_EQ(w.root.windowTitle(), QStringLiteral("媒体分割工具 - 处理完成"));
    EXPECT_EQ(w.app.job_controls().progress_value(), 100.0);
    EXPECT_NEAR(test_support::media_duration(tmp.filePath(QStringLiteral("trim_output/Talk_trim.mp3"))), 2.0, 0.1);
}

} // namespace

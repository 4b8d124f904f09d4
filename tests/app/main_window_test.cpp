/*
 * Checks the main window as a whole: its start values, which controls a job locks, the parameter
 * snapshot, the event channel, closing, and how files and folders reach the source list. A test
 * builds the Window fixture with options whose callbacks stand in for dialogs or for the work on a
 * file, then acts on the controls that the app's panels hand out. Results are read back from the
 * widgets and from read_params(), which should agree. Events and state changes are applied by the
 * window's event loop, so a test that posts one waits with wait_until before it checks. The
 * SourceList tests share a fixture whose callbacks answer from its own members.
 */
#include "support/printers.h"
#include "support/media.h"
#include "app/audio_splitter_app.h"
#include "app/main_window.h"
#include "app/window_fixture.h"
#include "jobs/param_table.h"
#include "outputs/in_flight.h"
#include "outputs/output_folders.h"
#include "platform/paths.h"
#include "tools/real_runner.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace mirdavel;
using namespace mirdavel::app;
using test_support::snapshot_fields;
using test_support::wait_until;
using test_support::Window;
using test_support::with_cpus;

namespace {

// Controls that are enabled when idle and disabled while a job runs. The fast mode box and the
// encoder inputs are left out because their idle state depends on precise mode; the silence
// entries depend on their own box and have a test of their own.
QList<QWidget *> parameter_inputs(const AudioSplitterApp &a)
{
    const ui::ParameterPanel &p = a.parameters();
    const ui::SourceList &s = a.sources();
    // The output folder and the trim button too: a job keeps its folder, and
    // one job runs at a time; and the buttons that change the list, which a
    // job keeps as it found it.
    return {p.thread_combo(),      p.parts_entry(),     p.seconds_entry(),   p.min_seconds_entry(),
            p.max_seconds_entry(), p.max_size_entry(), p.trim_head_entry(), p.trim_tail_entry(), p.precise_mode_chk(),
            s.out_entry(),         s.browse_btn(),      p.trim_only_btn(),   s.add_files_btn(),
            s.add_folder_btn(),    s.clear_btn()};
}

// Controls that stay enabled while a job runs. A new control whose state a job must not touch
// belongs here, one that a job locks belongs in parameter_inputs.
QList<QWidget *> always_enabled(const AudioSplitterApp &a)
{
    const ui::SourceList &s = a.sources();
    const ui::ParameterPanel &p = a.parameters();
    return {s.include_subfolders(),  s.file_view(),            p.equal_parts_radio(),
            p.fixed_seconds_radio(), p.random_seconds_radio(), p.chapters_radio(), p.cue_radio(), p.max_size_radio(),
            p.keep_last(),
            p.piece_report_chk(),    p.piece_tags_chk(),         p.open_folder_var()};
}

// Reads the window straight after it is built, without settle(). Eight processors are given so
// that the thread choice does not depend on the machine: the list then has eight items and starts
// at 4.
TEST(MainWindow, ControlsAndValuesAtStart)
{
    Window w(with_cpus(8));
    AudioSplitterApp &a = w.app;
    ui::ParameterPanel &panel = a.parameters();
    ui::JobControls &job = a.job_controls();
    EXPECT_TRUE(w.root.windowTitle().startsWith(QStringLiteral("Quorline ")));
    EXPECT_EQ(a.sources().count_var()->text(), QStringLiteral("已选择 0 个文件"));
    EXPECT_EQ(job.start_btn()->text(), QStringLiteral("开始处理（按当前参数分割）"));
    EXPECT_EQ(job.stop_btn()->text(), QStringLiteral("停止处理"));
    EXPECT_EQ(panel.trim_only_btn()->text(), QStringLiteral("仅裁剪头尾(不分割)"));
    EXPECT_EQ(panel.encode_preset_combo()->count(), 9);
    EXPECT_EQ(panel.encode_preset_combo()->itemText(0), QStringLiteral("ultrafast"));
    // Neither combo can be typed into, so a snapshot can hold only a listed preset or thread
    // count.
    EXPECT_FALSE(panel.encode_preset_combo()->isEditable());
    EXPECT_FALSE(panel.thread_combo()->isEditable());
    EXPECT_TRUE(job.log_text()->isReadOnly());
    EXPECT_EQ(job.progress()->minimum(), 0);
    EXPECT_EQ(job.progress()->maximum(), 100);
    EXPECT_EQ(job.progress()->value(), 0);

    // A snapshot keeps entries as the text in the control and boxes as 0 or 1, which is why the
    // numbers below are compared as strings.
    const jobs::ParamSnapshot p = a.params().read_params();
    EXPECT_EQ(p.out_entry, QString());
    EXPECT_EQ(p.include_subfolders, 0);
    EXPECT_EQ(p.split_method, split::SplitMethod::EqualParts);
    EXPECT_EQ(p.parts_entry, QStringLiteral("2"));
    EXPECT_EQ(p.seconds_entry, QStringLiteral("10"));
    EXPECT_EQ(p.min_seconds_entry, QStringLiteral("5"));
    EXPECT_EQ(p.max_seconds_entry, QStringLiteral("15"));
    EXPECT_EQ(p.max_size_entry, QStringLiteral("25M"));
    EXPECT_EQ(p.keep_last, 1);
    EXPECT_EQ(p.trim_head_entry, QStringLiteral("0"));
    EXPECT_EQ(p.trim_tail_entry, QStringLiteral("0"));
    EXPECT_EQ(p.thread_var, QStringLiteral("4"));
    EXPECT_EQ(p.open_folder_var, 1);
    EXPECT_EQ(p.precise_mode_var, 0);
    EXPECT_EQ(p.encode_preset_var, QStringLiteral("fast"));
    EXPECT_EQ(p.encode_crf_entry, QStringLiteral("23"));
    EXPECT_EQ(p.audio_bitrate_entry, QStringLiteral("192k"));
    EXPECT_EQ(p.fast_mode_var, 1);
    EXPECT_EQ(p.piece_report_var, 0);
    EXPECT_EQ(p.piece_tags_var, 1);
    EXPECT_EQ(panel.chapters_radio()->text(), QStringLiteral("按章节"));
    EXPECT_EQ(panel.cue_radio()->text(), QStringLiteral("按CUE分轨"));
    EXPECT_EQ(panel.max_size_radio()->text(), QStringLiteral("按文件大小"));
    EXPECT_EQ(panel.piece_report_chk()->text(), QStringLiteral("生成片段清单"));
    EXPECT_EQ(panel.piece_tags_chk()->text(), QStringLiteral("为片段写入标签"));
    EXPECT_TRUE(panel.piece_tags_chk()->isChecked());

    // Built state: stop disabled, encoder inputs disabled by the interlock.
    EXPECT_FALSE(job.stop_btn()->isEnabled());
    // Precise mode is off at the start, and the encoder inputs are enabled only with it.
    EXPECT_FALSE(panel.encode_crf_entry()->isEnabled());
    EXPECT_TRUE(panel.fast_mode_chk()->isEnabled());
}

// A change of one control writes its own field and no other.
TEST(MainWindow, EachControlWritesItsOwnField)
{
    // The fixture reads the member of every row of the parameter table.
    QStringList rows;
    // Both name lists must match, so a row added to the parameter table without a member in the
    // fixture, or the reverse, fails here. The keys of a QMap come sorted, hence the sort of the
    // rows.
    for (const jobs::ParamRow &row : jobs::param_table())
        rows << QString::fromUtf8(row.name);
    rows.sort();
    EXPECT_EQ(rows, snapshot_fields(jobs::ParamSnapshot()).keys());
    Window w(with_cpus(8));
    w.settle();
    ui::SourceList &src = w.app.sources();
    ui::ParameterPanel &panel = w.app.parameters();
    // The cases run in this order on one window and their changes add up. equal_parts_radio stands
    // after the other radios because it is the start choice: clicked first, it would change
    // nothing and prove nothing. fast_mode_chk stands before precise_mode_chk because ticking
    // precise mode also unticks fast mode, which would write a second field. The encoder entries
    // are disabled here, yet setText still works on them; click() on a disabled button would do
    // nothing.
    const struct {
        const char *control;
        std::function<void()> change;
        QList<std::pair<QString, QString>> written; // member, new text
    } cases[] = {
        {"out_entry", [&] { src.out_entry()->setText(QStringLiteral("出")); }, {{QStringLiteral("out_entry"), QStringLiteral("出")}}},
        {"include_subfolders", [&] { src.include_subfolders()->click(); }, {{QStringLiteral("include_subfolders"), QStringLiteral("1")}}},
        {"fixed_seconds_radio", [&] { panel.fixed_seconds_radio()->click(); }, {{QStringLiteral("split_method"), QStringLiteral("fixed_seconds")}}},
        {"random_seconds_radio", [&] { panel.random_seconds_radio()->click(); }, {{QStringLiteral("split_method"), QStringLiteral("random_seconds")}}},
        {"chapters_radio", [&] { panel.chapters_radio()->click(); }, {{QStringLiteral("split_method"), QStringLiteral("chapters")}}},
        {"cue_radio", [&] { panel.cue_radio()->click(); }, {{QStringLiteral("split_method"), QStringLiteral("cue")}}},
        {"max_size_radio", [&] { panel.max_size_radio()->click(); }, {{QStringLiteral("split_method"), QStringLiteral("max_size")}}},
        {"max_size_entry", [&] { panel.max_size_entry()->setText(QStringLiteral("8M")); }, {{QStringLiteral("max_size_entry"), QStringLiteral("8M")}}},
        {"equal_parts_radio", [&] { panel.equal_parts_radio()->click(); }, {{QStringLiteral("split_method"), QStringLiteral("equal_parts")}}},
        {"parts_entry", [&] { panel.parts_entry()->setText(QStringLiteral("7")); }, {{QStringLiteral("parts_entry"), QStringLiteral("7")}}},
        {"seconds_entry", [&] { panel.seconds_entry()->setText(QStringLiteral("11")); }, {{QStringLiteral("seconds_entry"), QStringLiteral("11")}}},
        {"min_seconds_entry", [&] { panel.min_seconds_entry()->setText(QStringLiteral("3")); }, {{QStringLiteral("min_seconds_entry"), QStringLiteral("3")}}},
        {"max_seconds_entry", [&] { panel.max_seconds_entry()->setText(QStringLiteral("9")); }, {{QStringLiteral("max_seconds_entry"), QStringLiteral("9")}}},
        {"keep_last", [&] { panel.keep_last()->click(); }, {{QStringLiteral("keep_last"), QStringLiteral("0")}}},
        {"piece_report_chk", [&] { panel.piece_report_chk()->click(); }, {{QStringLiteral("piece_report_var"), QStringLiteral("1")}}},
        {"piece_tags_chk", [&] { panel.piece_tags_chk()->click(); }, {{QStringLiteral("piece_tags_var"), QStringLiteral("0")}}},
        {"name_pattern_entry", [&] { panel.name_pattern_entry()->setText(QStringLiteral("{n:02} {title}")); }, {{QStringLiteral("name_pattern_entry"), QStringLiteral("{n:02} {title}")}}},
        {"trim_head_entry", [&] { panel.trim_head_entry()->setText(QStringLiteral("1.5")); }, {{QStringLiteral("trim_head_entry"), QStringLiteral("1.5")}}},
        {"trim_tail_entry", [&] { panel.trim_tail_entry()->setText(QStringLiteral("2")); }, {{QStringLiteral("trim_tail_entry"), QStringLiteral("2")}}},
        {"thread_combo", [&] { panel.thread_combo()->setCurrentText(QStringLiteral("6")); }, {{QStringLiteral("thread_var"), QStringLiteral("6")}}},
        {"open_folder_var", [&] { panel.open_folder_var()->click(); }, {{QStringLiteral("open_folder_var"), QStringLiteral("0")}}},
        {"encode_preset_combo", [&] { panel.encode_preset_combo()->setCurrentText(QStringLiteral("slow")); }, {{QStringLiteral("encode_preset_var"), QStringLiteral("slow")}}},
        {"encode_crf_entry", [&] { panel.encode_crf_entry()->setText(QStringLiteral("20")); }, {{QStringLiteral("encode_crf_entry"), QStringLiteral("20")}}},
        {"audio_bitrate_entry", [&] { panel.audio_bitrate_entry()->setText(QStringLiteral("128k")); }, {{QStringLiteral("audio_bitrate_entry"), QStringLiteral("128k")}}},
        {"fast_mode_chk", [&] { panel.fast_mode_chk()->click(); }, {{QStringLiteral("fast_mode_var"), QStringLiteral("0")}}},
        {"snap_silence_chk", [&] { panel.snap_silence_chk()->click(); }, {{QStringLiteral("snap_silence_var"), QStringLiteral("1")}}},
        {"snap_radius_entry", [&] { panel.snap_radius_entry()->setText(QStringLiteral("3")); }, {{QStringLiteral("snap_radius_entry"), QStringLiteral("3")}}},
        {"silence_db_entry", [&] { panel.silence_db_entry()->setText(QStringLiteral("-40")); }, {{QStringLiteral("silence_db_entry"), QStringLiteral("-40")}}},
        {"silence_min_entry", [&] { panel.silence_min_entry()->setText(QStringLiteral("0.8")); }, {{QStringLiteral("silence_min_entry"), QStringLiteral("0.8")}}},
        // Unticking shows no notice; with fast mode off, precise mode
        // changes only its own field.
        {"precise_mode_chk", [&] { panel.precise_mode_chk()->click(); }, {{QStringLiteral("precise_mode_var"), QStringLiteral("1")}}},
    };
    for (const auto &c : cases) {
        // The expected map is the full snapshot taken just before the change, with only the row's
        // fields replaced. For parts_entry, "2" becomes "7" and every other field must compare
        // equal to its old text, so a control that also writes a neighbour's field fails.
        QMap<QString, QString> expected = snapshot_fields(w.app.params().read_params());
        for (const auto &[field, text] : c.written)
            expected[field] = text;
        c.change();
        EXPECT_EQ(snapshot_fields(w.app.params().read_params()), expected) << c.control;
    }
}

// Goes from idle to running and back through JobControls alone, with no job behind it, and checks
// that the idle state after a run is the same as before it.
TEST(MainWindow, IdleAndRunningStates)
{
    Window w;
    AudioSplitterApp &a = w.app;
    ui::ParameterPanel &panel = a.parameters();
    ui::JobControls &job = a.job_controls();
    w.settle();
    // The encoder preset is expected to be disabled even when idle, since precise mode is off in
    // this test; a reset that simply enabled every input would fail here.
    const auto check_idle = [&] {
        EXPECT_TRUE(job.start_btn()->isEnabled());
        EXPECT_FALSE(job.stop_btn()->isEnabled());
        for (QWidget *input : parameter_inputs(a))
            EXPECT_TRUE(input->isEnabled()) << input->metaObject()->className();
        EXPECT_TRUE(panel.fast_mode_chk()->isEnabled());
        EXPECT_FALSE(panel.encode_preset_combo()->isEnabled());
    };
    check_idle();

    job.update_ui_state(true);
    // The change comes through a zero-delay timer, after the caller returns.
    EXPECT_TRUE(job.start_btn()->isEnabled());
    // The start button serves as the sign that the change has been applied; the checks that follow
    // rely on the other controls changing in the same step.
    ASSERT_TRUE(wait_until([&] { return !job.start_btn()->isEnabled(); }));
    EXPECT_TRUE(job.stop_btn()->isEnabled());
    for (QWidget *input : parameter_inputs(a))
        EXPECT_FALSE(input->isEnabled());
    // The casts give the braced list a single element type. The encoder inputs were disabled
    // before the job too, so for them this shows that starting does not enable them.
    for (QWidget *input : {static_cast<QWidget *>(panel.fast_mode_chk()),
                           static_cast<QWidget *>(panel.encode_preset_combo()),
                           static_cast<QWidget *>(panel.encode_crf_entry()),
                           static_cast<QWidget *>(panel.audio_bitrate_entry())})
        EXPECT_FALSE(input->isEnabled());
    for (QWidget *widget : always_enabled(a))
        EXPECT_TRUE(widget->isEnabled());

    job.reset_ui();
    ASSERT_TRUE(wait_until([&] { return job.start_btn()->isEnabled(); }));
    check_idle();

    // Choosing another split method changes no control's state.
    panel.random_seconds_radio()->click();
    EXPECT_EQ(a.params().read_params().split_method, split::SplitMethod::RandomSeconds);
    check_idle();
}

// The three silence entries are enabled only when their box is ticked and no job runs. The loop
// below takes the box through a whole job in both positions.
TEST(MainWindow, SnapEntriesFollowTheirBoxAndTheJob)
{
    Window w;
    ui::ParameterPanel &panel = w.app.parameters();
    ui::JobControls &job = w.app.job_controls();
    w.settle();
    const QList<QWidget *> entries = {panel.snap_radius_entry(), panel.silence_db_entry(),
                                      panel.silence_min_entry()};
    const auto entries_enabled = [&](bool on) {
        for (QWidget *entry : entries)
            EXPECT_EQ(entry->isEnabled(), on);
    };
    EXPECT_EQ(panel.snap_silence_chk()->text(), QStringLiteral("切点对齐静音"));
    EXPECT_FALSE(panel.snap_silence_chk()->isChecked());
    const jobs::ParamSnapshot p = w.app.params().read_params();
    EXPECT_EQ(p.snap_silence_var, 0);
    EXPECT_EQ(p.snap_radius_entry, QStringLiteral("5"));
    EXPECT_EQ(p.silence_db_entry, QStringLiteral("-35"));
    EXPECT_EQ(p.silence_min_entry, QStringLiteral("0.4"));
    entries_enabled(false);

    // A job ending does not wake the entries of a box that is off.
    for (const bool on : {false, true}) {
        // The first pass wants the box off, as it starts, and clicks nothing; the second pass
        // clicks it once. Clicking without the check would invert the state that the pass is meant
        // to test.
        if (panel.snap_silence_chk()->isChecked() != on)
            panel.snap_silence_chk()->click();
        entries_enabled(on);
        job.update_ui_state(true);
        ASSERT_TRUE(wait_until([&] { return !job.start_btn()->isEnabled(); }));
        // The box itself is locked during a job, so the entries cannot be switched on in the
        // middle of one.
        EXPECT_FALSE(panel.snap_silence_chk()->isEnabled());
        entries_enabled(false);
        job.reset_ui();
        ASSERT_TRUE(wait_until([&] { return job.start_btn()->isEnabled(); }));
        EXPECT_TRUE(panel.snap_silence_chk()->isEnabled());
        entries_enabled(on);
    }
}

// Precise mode and fast mode exclude each other: ticking precise mode unticks fast mode, locks its
// box and opens the encoder inputs.
TEST(MainWindow, PreciseModeInterlock)
{
    Window w;
    AudioSplitterApp &a = w.app;
    ui::ParameterPanel &panel = a.parameters();
    ui::JobControls &job = a.job_controls();
    w.settle();
    panel.precise_mode_chk()->click();
    EXPECT_FALSE(panel.fast_mode_chk()->isChecked());
    EXPECT_FALSE(panel.fast_mode_chk()->isEnabled());
    EXPECT_TRUE(panel.encode_crf_entry()->isEnabled());
    EXPECT_TRUE(panel.audio_bitrate_entry()->isEnabled());
    EXPECT_TRUE(panel.encode_preset_combo()->isEnabled());
    // The snapshot must follow the box that was changed by the other one, not only the box that
    // was clicked.
    EXPECT_EQ(a.params().read_params().fast_mode_var, 0);
    EXPECT_EQ(a.params().read_params().precise_mode_var, 1);

    // After a job with precise mode on, the same states come back.
    job.update_ui_state(true);
    ASSERT_TRUE(wait_until([&] { return !job.start_btn()->isEnabled(); }));
    job.reset_ui();
    ASSERT_TRUE(wait_until([&] { return job.start_btn()->isEnabled(); }));
    EXPECT_FALSE(panel.fast_mode_chk()->isEnabled());
    EXPECT_TRUE(panel.encode_crf_entry()->isEnabled());

    // Leaving precise mode unlocks the fast mode box but does not tick it again. With both boxes
    // off the encoder entry is disabled, which shows that it follows precise mode and not fast
    // mode.
    panel.precise_mode_chk()->click();
    EXPECT_TRUE(panel.fast_mode_chk()->isEnabled());
    EXPECT_FALSE(panel.fast_mode_chk()->isChecked());
    EXPECT_FALSE(panel.encode_crf_entry()->isEnabled());
}

TEST(MainWindow, ThreadChoicesFollowTheProcessorCount)
{
    // The list offers one item per processor, and the first choice is the processor count up to 4:
    // with 2 processors "2" is chosen, with 16 the list ends at "16" but "4" is chosen.
    const struct {
        int cpus;
        int items;
        const char *current;
    } cases[] = {{1, 1, "1"}, {2, 2, "2"}, {16, 16, "4"}};
    for (const auto &c : cases) {
        Window w(with_cpus(c.cpus));
        EXPECT_EQ(w.app.parameters().thread_combo()->count(), c.items);
        EXPECT_EQ(w.app.parameters().thread_combo()->itemText(c.items - 1), QString::number(c.cpus));
        EXPECT_EQ(w.app.parameters().thread_combo()->currentText(), QLatin1StringView(c.current));
        EXPECT_EQ(w.app.params().read_params().thread_var, QLatin1StringView(c.current));
        EXPECT_EQ(w.app.parameters().cpu_label()->text(), QStringLiteral("(CPU核心: %1)").arg(c.cpus));
    }
}

TEST(MainWindow, DragAndDropStatusLine)
{
    // The four outcomes of the text: with drops active it gives the name from the second argument;
    // with the first argument false it names the last one as not installed; with a reason it shows
    // the reason; and an empty reason leaves out the colon as well.
    EXPECT_EQ(dnd_status_text(true, QStringLiteral("Qt"), true, std::nullopt, QStringLiteral("Qt")),
              QStringLiteral("拖拽可用（Qt）"));
    EXPECT_EQ(dnd_status_text(false, QString(), false, std::nullopt, QStringLiteral("tkdnd")),
              QStringLiteral("拖拽不可用：未安装 tkdnd"));
    EXPECT_EQ(dnd_status_text(true, QStringLiteral("Qt"), false, QStringLiteral("no display"), QStringLiteral("Qt")),
              QStringLiteral("拖拽不可用：no display"));
    EXPECT_EQ(dnd_status_text(true, QStringLiteral("Qt"), false, QString(), QStringLiteral("Qt")),
              QStringLiteral("拖拽不可用"));

    Window active;
    EXPECT_EQ(active.app.dnd_label()->text(), QStringLiteral("拖拽可用（Qt）"));
    // A scroll area such as the table receives drops on its viewport, so that is the widget whose
    // flag counts.
    EXPECT_TRUE(active.app.sources().file_view()->viewport()->acceptDrops());
    // Built with drops off and a reason: the reason must reach the label, and the table must
    // refuse drops instead of taking them without effect.
    Window inactive({}, false, QStringLiteral("no drop support"));
    EXPECT_EQ(inactive.app.dnd_label()->text(), QStringLiteral("拖拽不可用：no drop support"));
    EXPECT_FALSE(inactive.app.sources().file_view()->viewport()->acceptDrops());
}

// A job reads the parameters off the window's thread while the user may still type. One thread
// takes snapshots without pause while this one keeps changing two entries, and each text read must
// be one that was set.
TEST(MainWindow, ReadParamsFromAnotherThreadSeesWholeValues)
{
    Window w;
    // The values differ in length and script, so a mix of two of them, or one cut short, would
    // match none of the three.
    const QStringList values = {QStringLiteral("10"), QStringLiteral("123456789.25"),
                                QStringLiteral("很长的文本很长的文本很长的文本")};
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::atomic<int> reads = 0;
    // Both entries need a listed value before the reader starts. The output entry begins empty,
    // and an empty text is not in the list, so an early snapshot would be counted as torn.
    w.app.parameters().seconds_entry()->setText(values[0]);
    w.app.sources().out_entry()->setText(values[0]);
    std::thread reader([&] {
        while (!stop) {
            const jobs::ParamSnapshot p = w.app.params().read_params();
            // Each field is checked by itself. The two entries are set by separate calls, so a
            // snapshot between them may pair texts from different rounds and is still right.
            if (!values.contains(p.seconds_entry) || !values.contains(p.out_entry))
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        w.app.parameters().seconds_entry()->setText(values[i % 3]);
        // One step ahead of the other entry, so the two fields never get the same text in a round.
        w.app.sources().out_entry()->setText(values[(i + 1) % 3]);
    }
    // The reader loops until it sees this flag, so it must be set before join(), which would
    // otherwise not return.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    // Without a single read, a count of zero torn values would mean nothing.
    EXPECT_GT(reads, 0);
    // The last round has i = 2999, and 2999 % 3 is 2, so the entry ends on the third value.
    EXPECT_EQ(w.app.params().read_params().seconds_entry, values[2999 % 3]);
}

TEST(MainWindow, EventsReachTheWindowInOrder)
{
    Window w;
    AudioSplitterApp &a = w.app;
    ui::JobControls &job = a.job_controls();
    // Posts from another thread, as a job does. The None event in the middle must leave no trace,
    // and the empty log text must still give a line of its own.
    std::thread producer([&] {
        a.result_queue().put(jobs::Event::log(QStringLiteral("第一行")));
        a.result_queue().put(jobs::Event{jobs::EventKind::None, QStringLiteral("ignored")});
        a.result_queue().put(jobs::Event::log(QStringLiteral("two\nlines")));
        a.result_queue().put(jobs::Event::log(QString()));
        a.result_queue().put(jobs::Event::progress(100.0));
        a.result_queue().put(jobs::Event::progress(12.5));
        a.result_queue().put(jobs::Event::status(QStringLiteral("已停止")));
        a.result_queue().put(jobs::Event::log(QStringLiteral("last")));
    });
    // By now all events are queued, so the wait below only has to let the window work through
    // them.
    producer.join();
    // This line was posted last, so once it shows, the progress and status events posted before it
    // should have been applied too.
    ASSERT_TRUE(wait_until([&] { return job.log_text()->toPlainText().contains(QStringLiteral("last")); }));
    // Each log event adds its text and one line break: "two\nlines" fills two lines, and the empty
    // text gives the blank line before "last".
    EXPECT_EQ(job.log_text()->toPlainText(), QStringLiteral("第一行\ntwo\nlines\n\nlast\n"));
    // The later progress wins although it is lower than the 100 before it. The exact 12.5 is kept
    // beside the bar, whose whole-number value is rounded to 13.
    EXPECT_EQ(job.progress_value(), 12.5);
    EXPECT_EQ(job.progress()->value(), 13);
    EXPECT_EQ(w.root.windowTitle(), QStringLiteral("媒体分割工具 - 已停止"));
}

TEST(MainWindow, ManyEventsFromManyThreadsArriveOnce)
{
    Window w;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value: the loop variable changes, and is gone, while
        // the threads still run.
        producers.emplace_back([&w, t] {
            for (int i = 0; i < 600; ++i)
                w.app.result_queue().put(jobs::Event::log(QStringLiteral("%1-%2").arg(t).arg(i)));
        });
    }
    for (std::thread &p : producers)
        p.join();
    // Four threads post 600 lines each, 2400 in all. Each line ends with a break, so the full
    // document has 2401 blocks, the last one empty; more than 2400 blocks thus means that all
    // lines have arrived.
    ASSERT_TRUE(wait_until([&] { return w.app.job_controls().log_text()->document()->blockCount() > 2400; }));
    const QStringList lines = w.app.job_controls().log_text()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2400);
    // Lines of different threads may mix in any order, but the lines of one thread must keep
    // theirs. For thread 2 the lines must count "2-0", "2-1" and on to "2-599", so a lost,
    // repeated or swapped line breaks the count.
    for (int t = 0; t < 4; ++t) {
        int next = 0;
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("%1-").arg(t))) {
                EXPECT_EQ(line, QStringLiteral("%1-%2").arg(t).arg(next++));
            }
        }
        EXPECT_EQ(next, 600);
    }
}

TEST(MainWindow, LogLinesAfterTheViewIsGoneAreDropped)
{
    Window w;
    // Destroys the log view while the rest of the window lives on, which can happen as a window is
    // torn down. The direct call after it passes by returning without touching the deleted widget.
    delete w.app.job_controls().log_text();
    w.app.job_controls().flush_log_buffer({QStringLiteral("late")});
    // Through the channel as a job posts them: the status after the line
    // still reaches the window.
    w.app.result_queue().put(jobs::Event::log(QStringLiteral("later")));
    w.app.result_queue().put(jobs::Event::status(QStringLiteral("已停止")));
    // The title changes only if handling the log event did not stop the ones behind it.
    EXPECT_TRUE(wait_until([&] { return w.root.windowTitle() == QStringLiteral("媒体分割工具 - 已停止"); }));
}

TEST(MainWindow, ClosingEndsTheProcessWithZero)
{
    Window w;
    w.root.show();
    w.root.close();
    // The fixture records the exit code instead of ending the test process. The whole vector is
    // compared, so a second request to end would fail as well.
    EXPECT_EQ(w.exit_codes, std::vector<int>{0});
}

// Closing ends the process without destructors: a set's lock file and a
// file being written under a temporary name (as a report is) are removed
// before, while the job still holds them.
TEST(MainWindow, ClosingLeavesNoLockFileOrTemporaryFile)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Talk.mp3"));
    test_support::make_audio(source, 2.0);
    const QString out = tmp.filePath(QStringLiteral("split_output"));
    const QString lock = platform::native_join(out, outputs::set_lock_name(QStringLiteral("Talk")));
    const QString writing = QDir(out).filePath(QStringLiteral(".Talk_pieces.csv.part"));
    // Shared by the worker that runs process_file and by the test. They are declared before the
    // window, so they still exist while the window is being destroyed and its worker may be using
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    AppOptions options = with_cpus(2);
    // Takes the place of the real work on a file: it creates the lock and the temporary file, then
    // blocks, so the job is still in the middle of its file when the window closes.
    options.process_file = [&](const jobs::WorkItem &, jobs::Job &) -> split::FileOutcome {
        QDir().mkpath(out);
        // The returned pointer stands for the hold on the set, so it must stay in scope until the
        // function returns.
        const std::shared_ptr<void> held = outputs::OutputFolders::plain().at(out).hold_set(QStringLiteral("Talk"));
        QFile file(writing);
        // Registers the path together with the two actions on it, opening and removing. That lets
        // the closing window remove a file whose writer has not returned.
        const outputs::InFlightFile registered(
            writing, [&file] { return file.open(QIODevice::WriteOnly); }, [&file] { file.remove(); });
        // The flag is raised only after both files exist, so the test cannot look for them too
        // early. The predicate keeps the wait from hanging if the release comes first, and from
        // ending on a spurious wakeup.
        std::unique_lock hold(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
        split::FileOutcome outcome;
        outcome.out_dir = out;
        return outcome;
    };
    // Also run by release_at_end below: a shared_ptr made from null with a deleter still calls the
    // deleter, and locals are destroyed in reverse order, so it runs before the window's
    // destructor. Without it a failed ASSERT would leave the worker blocked.
    const auto release = [&] {
        std::lock_guard hold(mutex);
        released = true;
        changed.notify_all();
    };
    Window w(options);
    // Let go before the window goes, even when a check ends the test early.
    const std::shared_ptr<void> release_at_end(nullptr, [&](void *) { release(); });
    w.settle();
    w.app.sources()._set_source({source});
    w.app.parameters().fast_mode_chk()->click(); // normal mode: no notice
    w.app.job_controls().start_processing();
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard hold(mutex);
        return holding;
    }, 30000));
    // Both files must be there before closing, or their absence afterwards would prove nothing.
    EXPECT_TRUE(QFileInfo::exists(lock));
    EXPECT_TRUE(QFileInfo::exists(writing));
    w.root.show();
    w.root.close();
    EXPECT_EQ(w.exit_codes, std::vector<int>{0});
    // The worker is still blocked here, so neither its hold nor its registration has gone out of
    // scope: the files can only have been removed by the closing itself.
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(QFileInfo::exists(writing));
}

// A window whose file and folder dialogs answer at once with what the test has put in chosen_files
// and chosen_folder.
class SourceList : public ::testing::Test {
protected:
    QString touch(const QString &relative) const { return test_support::touch_file(tmp.filePath(relative)); }

    QStringList shown() const { return test_support::shown_files(w.app.sources()); }

    static void drop(QWidget *target, const QStringList &paths, const QString &text = {})
    {
        test_support::drop_onto(target, paths, text);
    }

    // The order of the members matters. The window comes last because its callbacks use the
    // members above it: they are built before the window and destroyed after it.
    QTemporaryDir tmp;
    QStringList chosen_files;
    QString chosen_folder;
    QStringList dialog_titles;
    Window w{dialog_options()};

    AppOptions dialog_options()
    {
        AppOptions options = with_cpus(4);
        options.choose_files = [this] { return chosen_files; };
        // The same callback serves the source folder and the output folder, so the titles are
        // recorded to tell which of them was asked for. The answer is read at the time of the
        // call, so a test sets it just before.
        options.choose_folder = [this](const QString &title) {
            dialog_titles << title;
            return chosen_folder;
        };
        return options;
    }
};

TEST_F(SourceList, DialogsAppendWithoutRepeats)
{
    const QString a = touch(QStringLiteral("a.mp3"));
    const QString b = touch(QStringLiteral("b.MP4"));
    // Only the last extension counts, so this one is no media file; the upper-case MP4 above is
    // one.
    const QString txt = touch(QStringLiteral("notes.mp4.txt"));
    chosen_files = {a, txt, b, a};
    w.app.sources().add_files();
    // The second call gives the same files again. With the repeat inside chosen_files as well,
    // both kinds of duplicate must be left out, and two entries remain.
    w.app.sources().add_files();
    EXPECT_EQ(shown(), (QStringList{a, b}));
    EXPECT_EQ(w.app.params().source_items(), (QStringList{a, b}));
    EXPECT_EQ(w.app.sources().count_var()->text(), QStringLiteral("已选择 2 个文件"));

    chosen_files = {txt};
    w.app.sources().add_files();
    EXPECT_EQ(shown().size(), 2);

    touch(QStringLiteral("dir/c.wav"));
    touch(QStringLiteral("dir/sub/d.mkv"));
    chosen_folder = tmp.filePath(QStringLiteral("dir"));
    // Subfolders are off, so only c.wav joins the list, which then has three files. The second
    // call, with subfolders on, finds c.wav again and skips it, then adds d.mkv as the fourth.
    w.app.sources().add_folder();
    EXPECT_EQ(shown().last(), tmp.filePath(QStringLiteral("dir/c.wav")));
    w.app.sources().include_subfolders()->setChecked(true);
    w.app.sources().add_folder();
    EXPECT_EQ(shown().size(), 4);
    EXPECT_EQ(dialog_titles, (QStringList{QStringLiteral("选择文件夹"), QStringLiteral("选择文件夹")}));
    EXPECT_EQ(w.app.sources().out_entry()->text(), QString()); // dialogs never set the output folder

    // An empty answer is what a cancelled dialog gives, and it must leave the list as it is.
    chosen_folder.clear();
    w.app.sources().add_folder();
    EXPECT_EQ(shown().size(), 4);
    w.app.sources().clear_source();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(w.app.sources().count_var()->text(), QStringLiteral("已选择 0 个文件"));
}

TEST_F(SourceList, ChoosingTheOutputFolder)
{
    w.app.sources().out_entry()->setText(QStringLiteral("typed"));
    // With an empty answer the typed folder must stay; only a real choice replaces it, in the
    // entry and in the snapshot alike.
    chosen_folder.clear();
    w.app.sources().choose_outdir();
    EXPECT_EQ(w.app.sources().out_entry()->text(), QStringLiteral("typed"));
    chosen_folder = tmp.path();
    w.app.sources().choose_outdir();
    EXPECT_EQ(w.app.sources().out_entry()->text(), tmp.path());
    EXPECT_EQ(w.app.params().read_params().out_entry, tmp.path());
    EXPECT_EQ(dialog_titles.last(), QStringLiteral("选择输出目录"));
}

TEST_F(SourceList, DropOntoTheListReplacesItAndSetsTheOutputFolder)
{
    const QString old = touch(QStringLiteral("old.mp3"));
    chosen_files = {old};
    w.app.sources().add_files();
    w.app.sources().out_entry()->setText(QStringLiteral("typed"));

    const QString spaced = touch(QStringLiteral("in/my song 1.mp3"));
    const QString other = touch(QStringLiteral("in/other.flac"));
    touch(QStringLiteral("in/sub/deep.mp3"));
    // The folder yields spaced and other again but not deep.mp3, as subfolders are off. Repeats
    // are dropped in the order of first sight, so two files remain, and old.mp3 is gone because a
    // drop replaces the list where the dialogs append to it.
    drop(w.app.sources().file_view()->viewport(), {spaced, tmp.filePath(QStringLiteral("in")), other});
    EXPECT_EQ(shown(), (QStringList{spaced, other}));
    EXPECT_EQ(w.app.sources().out_entry()->text(), tmp.filePath(QStringLiteral("in")));
    EXPECT_EQ(w.app.params().read_params().out_entry, tmp.filePath(QStringLiteral("in")));

    // Only non-media or missing paths: the list empties, the folder stays.
    w.app.sources().out_entry()->setText(QStringLiteral("kept"));
    drop(w.app.sources().file_view()->viewport(), {touch(QStringLiteral("x.txt")), tmp.filePath(QStringLiteral("gone.mp3"))});
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(w.app.sources().count_var()->text(), QStringLiteral("已选择 0 个文件"));
    EXPECT_EQ(w.app.sources().out_entry()->text(), QStringLiteral("kept"));
    // The missing one is named in the log, not dropped in silence.
    const QString missing_line = QStringLiteral("[跳过] %1: 文件或文件夹不存在").arg(tmp.filePath(QStringLiteral("gone.mp3")));
    // The line is waited for, as log text need not be in the view when the drop returns.
    ASSERT_TRUE(test_support::wait_until([&] {
        return w.app.job_controls().log_text()->toPlainText().contains(missing_line);
    }));

    // A text drop goes through the drop-text parser.
    drop(w.app.sources().file_view()->viewport(), {}, QStringLiteral("{%1}").arg(spaced));
    // The braces keep a path with spaces in one piece: "my song 1.mp3" must arrive as one file,
    // not as three words.
    EXPECT_EQ(shown(), QStringList{spaced});
}

// A FIFO named as media, in a folder or given itself, is named in the log
// when it is added, whichever way it came.
TEST_F(SourceList, EntriesThatAreNoFilesAreNamedInTheLog)
{
    const QString good = touch(QStringLiteral("in/good.mp3"));
    const QString walked = tmp.filePath(QStringLiteral("in/pipe.mp3"));
    const QString given = tmp.filePath(QStringLiteral("given.mp3"));
    // The names end in .mp3, so the extension alone would let them in. Opening a FIFO that has no
    // writer blocks, so a job given one could hang.
    for (const QString &fifo : {walked, given})
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Waits for the full line with the path in it, so that the message about one FIFO cannot pass
    // for the other.
    const auto logged = [this](const QString &path) {
        const QString line = QStringLiteral("[跳过] %1: 不是普通文件").arg(path);
        return test_support::wait_until([&] { return w.app.job_controls().log_text()->toPlainText().contains(line); });
    };

    drop(w.app.sources().file_view()->viewport(), {tmp.filePath(QStringLiteral("in")), given});
    EXPECT_EQ(shown(), QStringList{good});
    EXPECT_TRUE(logged(walked));
    EXPECT_TRUE(logged(given));

    // Both lines from the drop are in the log by now. Clearing it makes sure that the checks below
    // find lines written by the dialogs.
    w.app.job_controls().log_text()->clear();
    chosen_folder = tmp.filePath(QStringLiteral("in"));
    w.app.sources().add_folder();
    EXPECT_TRUE(logged(walked));
    chosen_files = {given};
    w.app.sources().add_files();
    EXPECT_TRUE(logged(given));
    // good.mp3 was listed by the drop already, so neither dialog changes the list.
    EXPECT_EQ(shown(), QStringList{good});
}

TEST_F(SourceList, DropOntoTheOutputEntry)
{
    const QString file = touch(QStringLiteral("d/clip.mp4"));
    const QString folder = tmp.filePath(QStringLiteral("target"));
    QDir().mkpath(folder);
    // Paths that do not exist are passed over and the first usable one decides: the folder wins,
    // although a file follows it.
    drop(w.app.sources().out_entry(), {tmp.filePath(QStringLiteral("missing")), folder, file});
    EXPECT_EQ(w.app.sources().out_entry()->text(), folder);
    // A file stands for the folder that holds it.
    drop(w.app.sources().out_entry(), {file});
    EXPECT_EQ(w.app.sources().out_entry()->text(), tmp.filePath(QStringLiteral("d")));
    // With no usable path the entry keeps its text and is not cleared.
    drop(w.app.sources().out_entry(), {tmp.filePath(QStringLiteral("missing"))});
    EXPECT_EQ(w.app.sources().out_entry()->text(), tmp.filePath(QStringLiteral("d")));
}

} // namespace

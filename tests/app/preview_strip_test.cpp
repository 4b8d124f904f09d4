#include "app/window_fixture.h"

#include "jobs/typed_settings.h"
#include "split/file_processor.h"
#include "support/chapter_media.h"
#include "tools/real_runner.h"
#include "ui/job_controls.h"
#include "ui/preview_strip.h"

#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QToolTip>

#include <memory>

using namespace mirdavel;
using namespace test_support;

namespace {

// Cuts drawn and planned match to the millisecond the plan lines use.
void expect_times(const std::vector<double> &shown, const std::vector<double> &expected, const char *what)
{
    ASSERT_EQ(shown.size(), expected.size()) << what;
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], expected[i], 0.001) << what << " cut " << i;
}

class PreviewStripTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        make_audio(path("Tone.wav"), 6.0);
        make_audio(path("Album.mp3"), 9.0);
        QFile sheet(path("Album.cue"));
        EXPECT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write("FILE \"Album.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    TITLE \"Spring\"\r\n    INDEX 01 00:00:00\r\n"
                    "  TRACK 02 AUDIO\r\n    TITLE \"Summer\"\r\n    INDEX 01 00:03:00\r\n"
                    "  TRACK 03 AUDIO\r\n    TITLE \"Autumn\"\r\n    INDEX 01 00:06:00\r\n");
        sheet.close();
        make_chaptered(path("Book.m4a"), 9.0, sample_chapters());
        // Silences from 2.6 to 3.6 s and from 6.2 to 7.2 s.
        make_audio_with_silences(path("Talk.mp3"), {2.6, 1.0, 2.6, 1.0, 2.6});
        QFile broken(path("Broken.mp3"));
        EXPECT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("no sound in here, only words\n");
        broken.close();
        make_audio(path("Cut short.mp3"), 4.0);
        QFile cut_short(path("Cut short.mp3"));
        EXPECT_TRUE(cut_short.resize(100));
    }
    static void TearDownTestSuite() { delete media; }
    static QString path(const char *name) { return media->filePath(QString::fromUtf8(name)); }

    void SetUp() override
    {
        w.settle();
        // Shown, so the strip has the width it draws in; it starts folded.
        w.root.show();
        EXPECT_TRUE(strip().isHidden());
        strip().fold_button()->click();
        EXPECT_FALSE(strip().isHidden());
    }

    ui::PreviewStrip &strip() { return w.app.preview(); }
    ui::ParameterPanel &panel() { return w.app.parameters(); }

    // Lists and selects the file, and waits until its strip is drawn.
    void show(const QString &file)
    {
        w.app.sources()._set_source({file});
        w.app.sources().file_view()->selectRow(0);
        wait_drawn();
        ASSERT_EQ(strip().file(), file);
    }
    void wait_drawn()
    {
        ASSERT_TRUE(wait_until([this] { return strip().settled(); }, 60000)) << qPrintable(strip().note());
    }

    // The plan a job makes of the file with the window's settings.
    split::FilePlan job_plan(const QString &file) const
    {
        const jobs::JobSettings settings = jobs::job_settings(w.app.params().read_params());
        const split::FileJob job =
            jobs::file_job([settings] { return settings; }, nullptr, StopToken(), tools::real_runner());
        return split::plan_single_file(file, split::ListedSource(), job);
    }

    // Whether the canvas shows the red of a cut at `seconds`.
    bool drawn_cut_at(double seconds)
    {
        const QImage image = strip().canvas()->grab().toImage();
        const int x = static_cast<int>(*strip().x_of(seconds));
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor seen = image.pixelColor(std::clamp(x + dx, 0, image.width() - 1), image.height() / 2);
            if (seen.red() > 180 && seen.green() < 90 && seen.blue() < 90)
                return true;
        }
        return false;
    }

    static inline QTemporaryDir *media = nullptr;
    Window w{with_cpus(2)};
};

// Every method: the strip draws the cuts of the plan a job makes of the
// file, where they fall.
TEST_F(PreviewStripTest, DrawsThePlansCutsForEachMethod)
{
    struct Case {
        const char *name;
        const char *file;
        std::function<void(ui::ParameterPanel &)> choose;
        std::vector<double> cuts; // none: as the plan has them
    };
    const Case cases[] = {
        {"equal parts", "Tone.wav",
         [](ui::ParameterPanel &p) {
             p.equal_parts_radio()->click();
             p.parts_entry()->setText(QStringLiteral("3"));
         },
         {2.0, 4.0}},
        {"fixed seconds", "Tone.wav",
         [](ui::ParameterPanel &p) {
             p.fixed_seconds_radio()->click();
             p.seconds_entry()->setText(QStringLiteral("2.5"));
         },
         {2.5, 5.0}},
        {"random seconds", "Tone.wav",
         [](ui::ParameterPanel &p) {
             p.random_seconds_radio()->click();
             p.min_seconds_entry()->setText(QStringLiteral("1"));
             p.max_seconds_entry()->setText(QStringLiteral("2"));
         },
         {}},
        {"chapters", "Book.m4a", [](ui::ParameterPanel &p) { p.chapters_radio()->click(); }, {3.0, 5.5}},
        {"cue sheet", "Album.mp3", [](ui::ParameterPanel &p) { p.cue_radio()->click(); }, {3.0, 6.0}},
    };
    for (const Case &c : cases) {
        c.choose(panel());
        show(path(c.file));
        const split::FilePlan plan = job_plan(path(c.file));
        ASSERT_TRUE(plan.error.isEmpty()) << c.name << ": " << qPrintable(plan.error);
        ASSERT_TRUE(strip().plan()) << c.name;
        EXPECT_EQ(strip().plan()->pieces, plan.pieces) << c.name;
        EXPECT_EQ(strip().plan()->titles, plan.titles) << c.name;
        std::vector<double> starts;
        for (std::size_t i = 1; i < plan.pieces.size(); ++i)
            starts.push_back(plan.pieces[i].start);
        expect_times(strip().cut_times(), c.cuts.empty() ? starts : c.cuts, c.name);
        EXPECT_GE(strip().cut_times().size(), 2U) << c.name;
        EXPECT_TRUE(strip().has_waveform()) << c.name << ": " << qPrintable(strip().note());
        for (const double at : strip().cut_times())
            EXPECT_TRUE(drawn_cut_at(at)) << c.name << " at " << at;
        w.app.sources()._set_source({});
    }
}

// A changed setting moves the cuts, with the waveform the strip already
// had; the trims are left out of the pieces.
TEST_F(PreviewStripTest, FollowsTheSettingsWithoutDecodingAgain)
{
    panel().equal_parts_radio()->click();
    panel().parts_entry()->setText(QStringLiteral("3"));
    show(path("Tone.wav"));
    const std::shared_ptr<const tools::Waveform> decoded = strip().waveform();
    ASSERT_NE(decoded, nullptr);

    panel().parts_entry()->setText(QStringLiteral("4"));
    EXPECT_FALSE(strip().settled());
    wait_drawn();
    expect_times(strip().cut_times(), {1.5, 3.0, 4.5}, "four parts");

    panel().trim_head_entry()->setText(QStringLiteral("1"));
    panel().trim_tail_entry()->setText(QStringLiteral("1"));
    wait_drawn();
    expect_times(strip().cut_times(), {2.0, 3.0, 4.0}, "four parts of 1 to 5 s");
    EXPECT_EQ(strip().plan()->pieces.front().start, 1.0);
    EXPECT_EQ(strip().waveform(), decoded);
}

// With snapping, each cut is drawn where it snapped, the move from where
// it was planned with it.
TEST_F(PreviewStripTest, DrawsSnappedCutsAndTheirMoves)
{
    panel().equal_parts_radio()->click();
    panel().parts_entry()->setText(QStringLiteral("3"));
    panel().snap_silence_chk()->click();
    show(path("Talk.mp3"));
    const split::FilePlan plan = job_plan(path("Talk.mp3"));
    ASSERT_EQ(plan.moves.size(), 2U);
    ASSERT_EQ(strip().plan()->moves.size(), 2U);
    for (std::size_t i = 0; i < plan.moves.size(); ++i) {
        EXPECT_EQ(strip().plan()->moves[i].from, plan.moves[i].from);
        EXPECT_EQ(strip().plan()->moves[i].to, plan.moves[i].to);
    }
    expect_times(strip().cut_times(), {plan.moves[0].to, plan.moves[1].to}, "snapped");
    EXPECT_NEAR(plan.moves[0].to, 3.1, 0.1);
    EXPECT_NEAR(plan.moves[1].to, 6.7, 0.1);
    for (const split::BoundaryMove &move : plan.moves) {
        EXPECT_TRUE(drawn_cut_at(move.to));
        EXPECT_FALSE(drawn_cut_at(move.from));
    }
}

// Fast mode on video: the keyframe where each piece will really begin is
// marked, as the plan has it.
TEST_F(PreviewStripTest, FastModeOnVideoMarksTheKeyframeStarts)
{
    const QString clip = path("Clip.mp4");
    make_video(clip, 6.0, 50);
    ASSERT_TRUE(panel().fast_mode_chk()->isChecked());
    panel().equal_parts_radio()->click();
    panel().parts_entry()->setText(QStringLiteral("4"));
    show(clip);
    const split::FilePlan plan = job_plan(clip);
    ASSERT_TRUE(plan.keyframe_starts);
    ASSERT_TRUE(strip().plan()->keyframe_starts);
    EXPECT_EQ(*strip().plan()->keyframe_starts, *plan.keyframe_starts);
    expect_times(*plan.keyframe_starts, {0.0, 2.0, 4.0}, "keyframes every 2 s");
    const QImage image = strip().canvas()->grab().toImage();
    const QColor mark = image.pixelColor(static_cast<int>(*strip().x_of(2.0)), image.height() - 2);
    EXPECT_GT(mark.red(), 200);
    EXPECT_GT(mark.green(), 60);
    EXPECT_LT(mark.blue(), 60);
}

// A pointer on a cut tells its time and its piece's length.
TEST_F(PreviewStripTest, PointerOnACutShowsItsTimeAndPiece)
{
    panel().equal_parts_radio()->click();
    panel().parts_entry()->setText(QStringLiteral("3"));
    show(path("Tone.wav"));
    QWidget *canvas = strip().canvas();
    const QPoint at(static_cast<int>(*strip().x_of(2.0)), canvas->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, canvas->mapToGlobal(at));
    QCoreApplication::sendEvent(canvas, &help);
    EXPECT_EQ(QToolTip::text(), strip().cut_tip(2.0));
    EXPECT_TRUE(strip().cut_tip(2.0).startsWith(QStringLiteral("切点 0:02.000\n片段 0:02.000 – 0:04.000，时长 ")))
        << qPrintable(strip().cut_tip(2.0));
    EXPECT_FALSE(strip().cut_near(*strip().x_of(3.0)));
}

// An entry the plan needs that a job would refuse: the strip draws no
// cuts, neither the last ones nor the default's, and says why.
TEST_F(PreviewStripTest, RefusedEntryClearsTheCuts)
{
    const struct {
        const char *name;
        std::function<void(ui::ParameterPanel &)> choose;
        std::function<void(ui::ParameterPanel &)> refuse;
        const char *why;
    } cases[] = {
        {"size", [](ui::ParameterPanel &p) { p.max_size_radio()->click(); p.max_size_entry()->setText(QStringLiteral("200K")); },
         [](ui::ParameterPanel &p) { p.max_size_entry()->setText(QStringLiteral("abc")); }, "片段大小上限“abc”不是有效的大小"},
        {"parts", [](ui::ParameterPanel &p) { p.equal_parts_radio()->click(); p.parts_entry()->setText(QStringLiteral("3")); },
         [](ui::ParameterPanel &p) { p.parts_entry()->setText(QStringLiteral("x")); }, "份数“x”不是有效的整数"},
    };
    for (const auto &c : cases) {
        c.choose(panel());
        show(path("Tone.wav"));
        ASSERT_GE(strip().cut_times().size(), 2U) << c.name << ": " << qPrintable(strip().note());
        c.refuse(panel());
        wait_drawn();
        EXPECT_TRUE(strip().cut_times().empty()) << c.name;
        EXPECT_TRUE(strip().note().contains(QString::fromUtf8(c.why))) << c.name << ": " << qPrintable(strip().note());
        for (const double at : {1.0, 2.0, 3.0, 4.0, 5.0})
            EXPECT_FALSE(drawn_cut_at(at)) << c.name << " at " << at;
        w.app.sources()._set_source({});
    }
}

// A file that cannot be decoded says why, in the strip.
TEST_F(PreviewStripTest, UndecodableFileShowsWhy)
{
    show(path("Broken.mp3"));
    EXPECT_TRUE(strip().note().startsWith(QStringLiteral("无法"))) << qPrintable(strip().note());
    EXPECT_TRUE(strip().note().contains(QStringLiteral("Broken.mp3"))) << qPrintable(strip().note());
    EXPECT_TRUE(strip().cut_times().empty());
    EXPECT_FALSE(strip().has_waveform());
}

// A source cut short near its start: the strip says in the user's words
// first that it cannot be read, ffprobe's own text after them.
TEST_F(PreviewStripTest, UnreadableFileSaysSoInWordsFirst)
{
    show(path("Cut short.mp3"));
    const QString note = strip().note();
    EXPECT_TRUE(note.startsWith(QStringLiteral("无法规划：无法读取这个文件：它不是媒体文件，或已损坏\nffprobe 执行失败")))
        << qPrintable(note);
    EXPECT_TRUE(note.contains(QStringLiteral("Cut short.mp3: Invalid argument"))) << qPrintable(note);
    EXPECT_TRUE(strip().cut_times().empty());
}

// A cue sheet's row is its album: the sheet's tracks are the cuts, drawn
// on the waveform of the audio it names.
TEST_F(PreviewStripTest, CueSheetRowShowsItsAlbum)
{
    panel().cue_radio()->click();
    show(path("Album.cue"));
    ASSERT_TRUE(strip().plan()) << qPrintable(strip().note());
    EXPECT_TRUE(strip().plan()->error.isEmpty()) << qPrintable(strip().plan()->error);
    EXPECT_EQ(strip().plan()->pieces, job_plan(path("Album.cue")).pieces);
    expect_times(strip().cut_times(), {3.0, 6.0}, "Album.cue");
    EXPECT_TRUE(strip().has_waveform()) << qPrintable(strip().note());
    EXPECT_FALSE(strip().note().contains(QStringLiteral("ffprobe"))) << qPrintable(strip().note());
    for (const double at : strip().cut_times())
        EXPECT_TRUE(drawn_cut_at(at)) << at;
}

// A job stopped at once ends its own tools only: the preview of a file
// planned after it (and again after the next job began) runs its tools,
// plans the file and draws its waveform, and keeps no failure of the stop.
TEST_F(PreviewStripTest, PlansAndDrawsAfterAJobWasStoppedAtOnce)
{
    QTemporaryDir job_dir;
    const QString long_file = job_dir.filePath(QStringLiteral("long.mp3"));
    make_audio(long_file, 900.0);
    const QString out = job_dir.filePath(QStringLiteral("split_output"));
    panel().precise_mode_chk()->click();
    panel().equal_parts_radio()->click();
    panel().parts_entry()->setText(QStringLiteral("1"));
    w.app.sources()._set_source({long_file});
    ui::JobControls &job = w.app.job_controls();
    job.start_processing();
    ASSERT_TRUE(wait_until([&] { return !temporary_files(out).isEmpty(); }, 30000));
    job.stop_btn()->click();
    job.stop_btn()->click();
    ASSERT_TRUE(wait_until([this] { return w.root.windowTitle() == QStringLiteral("媒体分割工具 - 已停止"); }, 30000));
    ASSERT_TRUE(wait_until([&job] { return job.start_btn()->isEnabled(); }));
    ASSERT_TRUE(job.log_text()->toPlainText().contains(QStringLiteral("立即停止：结束运行中的 ffmpeg")));

    panel().parts_entry()->setText(QStringLiteral("3"));
    show(path("Tone.wav"));
    ASSERT_TRUE(strip().plan());
    EXPECT_TRUE(strip().plan()->error.isEmpty()) << qPrintable(strip().plan()->error);
    expect_times(strip().cut_times(), {2.0, 4.0}, "after the stop");
    EXPECT_TRUE(strip().has_waveform()) << qPrintable(strip().note());
    for (const double at : strip().cut_times())
        EXPECT_TRUE(drawn_cut_at(at)) << at;
}

// Folded, the strip takes no room and asks for nothing; opened again, it
// shows the settings as they are.
TEST_F(PreviewStripTest, FoldsAway)
{
    panel().equal_parts_radio()->click();
    show(path("Tone.wav"));
    strip().fold_button()->click();
    EXPECT_TRUE(strip().isHidden());
    panel().parts_entry()->setText(QStringLiteral("5"));
    EXPECT_TRUE(strip().settled());
    strip().fold_button()->click();
    wait_drawn();
    EXPECT_EQ(strip().cut_times().size(), 4U);
}

// Another file chosen, or the window gone, while the last is still being
// planned and decoded: the strip shows the file chosen, and nothing breaks.
TEST(PreviewStripLife, ChoiceChangesAndCloseWhileWorkRuns)
{
    QTemporaryDir tmp;
    const QString first = tmp.filePath(QStringLiteral("First.mp3"));
    const QString second = tmp.filePath(QStringLiteral("Second.mp3"));
    make_audio(first, 20.0);
    make_audio(second, 4.0);
    {
        Window w(with_cpus(2));
        w.settle();
        w.app.preview().fold_button()->click();
        w.app.sources()._set_source({first, second});
        w.app.sources().file_view()->selectRow(0);
        w.app.sources().file_view()->selectRow(1);
        ASSERT_TRUE(wait_until([&] { return w.app.preview().settled(); }, 60000));
        EXPECT_EQ(w.app.preview().plan()->source, second);
        w.app.sources().file_view()->selectRow(0);
        // Closed while the first is planned.
    }
    auto w = std::make_unique<Window>(with_cpus(2));
    w->settle();
    w->app.preview().fold_button()->click();
    w->app.sources()._set_source({first});
    w->app.sources().file_view()->selectRow(0);
    w->app.sources()._set_source({});
    EXPECT_TRUE(w->app.preview().file().isEmpty());
    w.reset();
}

} // namespace

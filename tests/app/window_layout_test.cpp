#include "support/printers.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "app/window_fixture.h"
#include "common/error.h"
#include "common/language.h"
#include "ui/preview_strip.h"
#include "support/conditions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QHeaderView>
#include <QLayout>
#include <QToolButton>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>

using namespace mirdavel;
using namespace mirdavel::app;
using test_support::snapshot_fields;
using test_support::wait_until;
using test_support::Window;
using test_support::with_cpus;

namespace {

// Gives place and size for a failure message: QRect(8, 31, 980, 689) becomes "8,31 980x689".
std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST(WindowPlacement, NeverLargerThanTheAvailableArea)
{
    const QMargins no_frame;
    // QMargins takes left, top, right, bottom, so this frame costs 16 in width and 39 in height:
    // an area of 1366x728 leaves 1350x689 for the window itself.
    const QMargins frame(8, 31, 8, 8);
    const struct {
        const char *name;
        // A null rectangle means no screen is known. It must put no limit on the size, so the
        // default comes back whole instead of shrinking to nothing.
        QRect available;
        QMargins frame;
        // A remembered rectangle is shrunk to the area less the frame and moved inside it. 800x600
        // at (900, -50) would reach x 1700 on a 1366 wide area, so its left edge goes to 1366 - 8
        // - 800 = 558 and its top to 31, leaving room for the frame.
        std::optional<QRect> remembered;
        // Without a usable remembered place this is 980x1050, each direction cut on its own to
        // what the area leaves: on 1920x1040 only the height gives way.
        QSize size;
        // Empty when no remembered place is used. That includes one wholly off the area: x 3000
        // lies beyond a width of 1920, so that case gets the first-run size and no position.
        std::optional<QPoint> position;
    } cases[] = {
        {"large screen", QRect(0, 0, 2560, 1400), no_frame, std::nullopt, QSize(980, 1050), std::nullopt},
        {"1080 with a task bar", QRect(0, 0, 1920, 1040), no_frame, std::nullopt, QSize(980, 1040), std::nullopt},
        {"1366x768 with a task bar and a frame", QRect(0, 0, 1366, 728), frame, std::nullopt, QSize(980, 689),
         std::nullopt},
        {"small", QRect(0, 0, 720, 540), no_frame, std::nullopt, QSize(720, 540), std::nullopt},
        {"no screen known", QRect(), no_frame, std::nullopt, QSize(980, 1050), std::nullopt},
        {"remembered, inside", QRect(0, 0, 1920, 1040), frame, QRect(100, 80, 800, 600), QSize(800, 600),
         QPoint(100, 80)},
        {"remembered, partly off the area", QRect(0, 0, 1366, 728), frame, QRect(900, -50, 800, 600),
         QSize(800, 600), QPoint(1366 - 8 - 800, 31)},
        {"remembered, larger than the area", QRect(1920, 0, 1366, 728), no_frame, QRect(1800, 0, 1500, 900),
         QSize(1366, 728), QPoint(1920, 0)},
        {"remembered on a screen no longer there", QRect(0, 0, 1920, 1040), no_frame, QRect(3000, 100, 800, 600),
         QSize(980, 1040), std::nullopt},
    };
    for (const auto &c : cases) {
        const WindowPlacement placement = window_placement(c.available, c.frame, c.remembered);
        EXPECT_EQ(placement.size, c.size) << c.name;
        EXPECT_EQ(placement.position, c.position) << c.name;
    }
}

// Measured in device pixels, a frame at a fractional scale is rounded to
// whole pixels of the window's: it is taken a pixel larger on each side, so
// the whole frame still fits.
TEST(WindowPlacement, FrameAtAFractionalScaleIsTakenWhole)
{
    EXPECT_EQ(whole_frame(QMargins(1, 13, 1, 3), 1.5), QMargins(2, 14, 2, 4));
    EXPECT_EQ(whole_frame(QMargins(1, 10, 1, 3), 2.0), QMargins(1, 10, 1, 3));
    EXPECT_EQ(whole_frame(QMargins(8, 31, 8, 8), 1.0), QMargins(8, 31, 8, 8));
    EXPECT_EQ(whole_frame(QMargins(), 1.25), QMargins());
}

// A widget's rectangle in the coordinates of `ancestor`.
QRect rect_in(const QWidget *widget, const QWidget *ancestor)
{
    // mapTo needs `ancestor` to be a parent of `widget`, at whatever depth. Two widgets mapped to
    // the same ancestor can be compared even if their own parents differ.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Whole rows of the file table in view.
int rows_in_view(const QTableView *table)
{
    return table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
}

// The window's language for one test, Chinese again after it.
struct InLanguage {
    explicit InLanguage(common::Language language) { common::install_language(language); }
    ~InLanguage() { common::install_language(common::Language::Chinese); }
};

// The window as it opens on a screen with the given available area, shown
// offscreen and laid out.
struct ShownWindow {
    explicit ShownWindow(const QRect &available)
        : window([&available] {
              // A fixed processor count keeps whatever depends on it, such as the thread choices,
              // the same on each machine.
              AppOptions options = with_cpus(8);
              options.available_area = available;
              return options;
          }())
    {
        window.root.show();
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor. A window that is never exposed is reported, and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window.root));
        window.settle();
    }
    Window window;
};

// Nothing of the window lies outside it or on top of another part: the
// buttons, the progress bar and the log below the sections in full view,
// every control of the sections reachable by scrolling, none cut at the side.
void expect_everything_fits(Window &w, const std::string &name, int least_lines = 4)
{
    QWidget &root = w.root;
    ui::JobControls &job = w.app.job_controls();
    QScrollArea *scroller = w.app.sections_scroller();
    QWidget *files = w.app.sources().source_section();
    const QList<QWidget *> fixed = {job.start_btn(),  job.stop_btn(),        job.progress(), job.log_section(),
                                    w.app.dnd_label(), job.time_left_label(), scroller,       files,
                                    w.app.mode_row()};
    for (qsizetype i = 0; i < fixed.size(); ++i) {
        const QRect r = rect_in(fixed[i], &root);
        EXPECT_TRUE(fixed[i]->isVisible()) << name << ' ' << i;
        EXPECT_TRUE(root.rect().contains(r)) << name << ' ' << i << ": " << text(r);
        EXPECT_GT(r.height(), 0) << name << ' ' << i;
        for (qsizetype j = i + 1; j < fixed.size(); ++j)
            EXPECT_FALSE(r.intersects(rect_in(fixed[j], &root))) << name << ' ' << i << " and " << j;
    }
    const int line = job.log_text()->fontMetrics().lineSpacing();
    EXPECT_GE(job.log_text()->viewport()->height(), least_lines * line) << name;
    EXPECT_GE(scroller->viewport()->height(), least_lines * line) << name;

    // The file table's part and the mode's boxes are in view whole, without
    // scrolling: every control of theirs lies inside them.
    for (QWidget *part : {files, w.app.mode_row()}) {
        for (QWidget *control : part->findChildren<QWidget *>()) {
            if (!control->isVisible() || !(qobject_cast<QAbstractButton *>(control) || qobject_cast<QLabel *>(control)
                                           || qobject_cast<QTableView *>(control)))
                continue;
            EXPECT_TRUE(part->rect().contains(rect_in(control, part)))
                << name << ' ' << control->metaObject()->className() << ": " << text(rect_in(control, part));
        }
    }
    for (QWidget *mode : {static_cast<QWidget *>(w.app.parameters().precise_mode_chk()),
                          static_cast<QWidget *>(w.app.parameters().fast_mode_chk())}) {
        EXPECT_TRUE(mode->isVisible()) << name;
        EXPECT_FALSE(scroller->isAncestorOf(mode)) << name;
    }

    // The sections never need sideways scrolling.
    QWidget *content = scroller->widget();
    EXPECT_LE(content->width(), scroller->viewport()->width()) << name;
    EXPECT_LE(content->minimumSizeHint().width(), content->width()) << name;
    for (QWidget *control : content->findChildren<QWidget *>()) {
        const bool is_control = qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control)
            || qobject_cast<QComboBox *>(control) || qobject_cast<QTableView *>(control)
            || qobject_cast<QLabel *>(control);
        if (!is_control || !control->isVisible())
            continue;
        QString what = QString::fromLatin1(control->metaObject()->className());
        if (const auto *button = qobject_cast<QAbstractButton *>(control))
            what += QLatin1Char(' ') + button->text();
        EXPECT_TRUE(content->rect().contains(rect_in(control, content))) << name << ' ' << qPrintable(what);
        // The whole control, not only where its cursor would be (which is all
        // that ensureWidgetVisible() shows of a line entry).
        const QRect whole = rect_in(control, content);
        scroller->ensureVisible(whole.center().x(), whole.center().y(), whole.width() / 2 + 1, whole.height() / 2 + 1);
        EXPECT_TRUE(scroller->viewport()->rect().contains(rect_in(control, scroller->viewport())))
            << name << ' ' << qPrintable(what) << ": " << text(rect_in(control, scroller->viewport()));
    }
    // Within each section no two parts overlap.
    for (const QGroupBox *section : content->findChildren<QGroupBox *>()) {
        const QList<QWidget *> parts = section->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            for (qsizetype j = i + 1; j < parts.size(); ++j) {
                if (parts[i]->isVisible() && parts[j]->isVisible()) {
                    EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                        << name << ' ' << qPrintable(section->title()) << ' ' << i << " and " << j;
                }
            }
        }
    }
}

TEST(WindowLayout, FitsSmallScreensAndScrollsItsSections)
{
    const struct {
        const char *name;
        QRect available;
        int file_rows; // at least, with the preview folded
    } cases[] = {
        {"1366x768 less a title bar", QRect(0, 0, 1366, 738), FIRST_FILE_ROWS},
        {"1366x768 less a task bar", QRect(0, 0, 1366, 728), FIRST_FILE_ROWS},
        {"1366x768 less a task bar and a frame", QRect(0, 0, 1366, 689), FIRST_FILE_ROWS},
        {"1280x720 less a task bar", QRect(0, 0, 1280, 680), ui::MIN_FILE_ROWS},
        {"720x540", QRect(0, 0, 720, 540), ui::MIN_FILE_ROWS},
    };
    for (const common::Language language : {common::Language::Chinese, common::Language::English}) {
        const InLanguage in(language);
        const std::string tongue = language == common::Language::English ? "English " : "Chinese ";
        for (const auto &c : cases) {
            const std::string name = tongue + c.name;
            ShownWindow shown(c.available);
            Window &w = shown.window;
            EXPECT_TRUE(c.available.contains(w.root.frameGeometry())) << name << ": " << text(w.root.frameGeometry());
            EXPECT_LE(w.root.minimumSizeHint().width(), 720) << name;
            EXPECT_LE(w.root.minimumSizeHint().height(), 540) << name;
            expect_everything_fits(w, name);
            EXPECT_GE(rows_in_view(w.app.sources().file_view()), c.file_rows) << name;
            // Too short for all the sections: they scroll.
            EXPECT_GT(w.app.sections_scroller()->verticalScrollBar()->maximum(), 0) << name;
        }
    }
}

// The preview strip opened under the file table takes its room from the
// table's rows: the settings keep theirs while the table has rows to give.
// On a small screen it borrows from what the table, the settings and the
// log keep at the least (a row, two lines each), so the window still fits.
TEST(WindowLayout, OpenPreviewTakesItsRoomFromTheFileTable)
{
    const int least_rows_beside_preview = 1;
    const int least_lines_beside_preview = 2;
    const struct {
        QRect available;
        bool room; // for the strip beside what the parts keep at the least
    } cases[] = {{QRect(0, 0, 1366, 738), true}, {QRect(0, 0, 1280, 680), true}, {QRect(0, 0, 720, 540), false}};
    for (const auto &[available, room] : cases) {
        ShownWindow shown(available);
        Window &w = shown.window;
        const int settings = w.app.sections_scroller()->viewport()->height();
        const int rows = rows_in_view(w.app.sources().file_view());
        w.app.preview().fold_button()->click();
        ASSERT_TRUE(wait_until([&w] { return w.app.preview().height() > 0; }));
        w.root.layout()->activate();
        QCoreApplication::processEvents();
        const std::string name = "preview open at " + text(available);
        EXPECT_LE(w.root.minimumSizeHint().height(), available.height()) << name;
        expect_everything_fits(w, name, room ? 4 : least_lines_beside_preview);
        const QRect strip = rect_in(&w.app.preview(), &w.root);
        EXPECT_TRUE(w.root.rect().contains(strip)) << name;
        EXPECT_FALSE(strip.intersects(rect_in(w.app.sources().file_view(), &w.root))) << name;
        EXPECT_FALSE(strip.intersects(rect_in(w.app.sections_scroller(), &w.root))) << name;
        const int rows_open = rows_in_view(w.app.sources().file_view());
        EXPECT_GE(rows_open, least_rows_beside_preview) << name;
        EXPECT_LT(rows_open, rows) << name;
        if (room) {
            // What the table's rows cannot give comes from the settings.
            EXPECT_GE(rows_open, ui::MIN_FILE_ROWS) << name;
            const int row = w.app.sources().file_view()->verticalHeader()->defaultSectionSize();
            if (rows_open > ui::MIN_FILE_ROWS) {
                EXPECT_EQ(w.app.sections_scroller()->viewport()->height(), settings) << name;
            } else {
                EXPECT_GE(w.app.sections_scroller()->viewport()->height(), settings - row) << name;
            }
        }
        // Folded again, the table and the log keep their least again.
        w.app.preview().fold_button()->click();
        w.root.layout()->activate();
        QCoreApplication::processEvents();
        expect_everything_fits(w, name + ", folded again");
        EXPECT_GE(rows_in_view(w.app.sources().file_view()), ui::MIN_FILE_ROWS) << name;
    }
}

// The application's font for one test, put back after it.
struct FontEnlarged {
    explicit FontEnlarged(qreal points) : kept(QApplication::font())
    {
        QFont font = kept;
        font.setPointSizeF(font.pointSizeF() + points);
        QApplication::setFont(font);
    }
    ~FontEnlarged() { QApplication::setFont(kept); }
    const QFont kept;
};

TEST(WindowLayout, LargeScreenShowsEverySectionWhole)
{
    // The fonts a machine has set the heights: the window's first size
    // follows them, so every section shows whole in any of them.
    for (const qreal points : {0.0, 2.0}) {
        SCOPED_TRACE(points);
        FontEnlarged font(points);
        ShownWindow shown(QRect(0, 0, 2560, 1400));
        Window &w = shown.window;
        // The designed size, taller where the fonts in use need it.
        EXPECT_EQ(w.root.width(), 980);
        EXPECT_GE(w.root.height(), 1050);
        EXPECT_LE(w.root.height(), 1400);
        expect_everything_fits(w, "large");
        EXPECT_EQ(w.app.sections_scroller()->verticalScrollBar()->maximum(), 0);
        // The sections take the height they need and no more (as wrapped
        // beside a scroll bar, which they may have had before the window
        // grew); the log takes the rest.
        QScrollArea *scroller = w.app.sections_scroller();
        QWidget *content = scroller->widget();
        const int bar = scroller->verticalScrollBar()->sizeHint().width();
        EXPECT_GE(scroller->viewport()->height(), content->heightForWidth(content->width()));
        EXPECT_LE(scroller->viewport()->height(), content->heightForWidth(content->width() - bar));
        EXPECT_GE(w.app.job_controls().log_text()->viewport()->height(),
                  6 * w.app.job_controls().log_text()->fontMetrics().lineSpacing());
        EXPECT_GE(rows_in_view(w.app.sources().file_view()), FIRST_FILE_ROWS);
    }
}

// A window manager may answer an earlier request after the window has
// settled, with a size larger than the screen: the window fits itself again.
TEST(WindowLayout, ALateSizeLargerThanTheScreenIsFittedAgain)
{
    const QRect available(0, 0, 1366, 768);
    ShownWindow shown(available);
    Window &w = shown.window;
    ASSERT_TRUE(wait_until([&] { return w.app.frame_settled(); }, 60000));
    w.root.resize(w.root.width(), 2 * available.height());
    EXPECT_TRUE(wait_until([&] { return available.contains(w.root.frameGeometry()); }, 20000))
        << text(w.root.frameGeometry());
}

// Runs of the program on one settings folder, as a user starts it again.
class Remembered : public ::testing::Test {
protected:
    // Has to happen before a Run is built, since that reads the stored settings. googletest makes
    // a new fixture for each test, so each starts with its own empty folder.
    void SetUp() override { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); }

    QString settings_file() const { return config.filePath(QStringLiteral("Mirdavel/settings.json")); }

    // Opening with WriteOnly truncates, so `text` replaces the whole file. The QFile is closed,
    // and its data flushed, on return, before a later Run reads it. A failed ASSERT leaves only
    // this function; the test itself carries on.
    void write_settings(const QByteArray &text) const
    {
        QDir().mkpath(config.filePath(QStringLiteral("Mirdavel")));
        QFile file(settings_file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    struct Run {
        explicit Run(const QRect &available)
            : root([](int) {}), app(&root, true, std::nullopt, [&available] {
                  AppOptions options = with_cpus(8);
                  options.available_area = available;
                  return options;
              }())
        {
        }
        // Must stay declared before `app`, which is given its address: members are built in this
        // order and destroyed in reverse, so the window outlives the app that uses it.
        MainWindow root;
        AudioSplitterApp app;
    };

    QTemporaryDir config;
    const QRect screen{0, 0, 1920, 1040};
};

TEST_F(Remembered, StoredChoicesComeBackAtStart)
{
    write_settings(R"({
  "suppress_fastmode_tip": false,
  "output_folder": "/home/li/分割结果",
  "include_subfolders": true,
  "split_method": "random_seconds",
  "parts": "5",
  "seconds": "30",
  "random_min": "7",
  "random_max": "9",
  "keep_last": false,
  "piece_report": true,
  "piece_tags": false,
  "threads": 3,
  "open_folder": false,
  "precise_mode": true,
  "encode_preset": "slow",
  "encode_crf": "20",
  "audio_bitrate": "128k",
  "fast_mode": true,
  "snap_silence": true,
  "snap_radius": "3",
  "silence_db": "-42",
  "silence_min": "0.6",
  "name_pattern": "{stem} - {n:02}",
  "tool_silence_seconds": "60",
  "window": {"x": 100, "y": 80, "width": 900, "height": 700, "maximized": false}
})");
    Run run(screen);
    const ui::ParameterPanel &panel = run.app.parameters();
    jobs::ParamSnapshot expected;
    expected.out_entry = QStringLiteral("/home/li/分割结果");
    expected.include_subfolders = 1;
    expected.split_method = split::SplitMethod::RandomSeconds;
    expected.parts_entry = QStringLiteral("5");
    expected.seconds_entry = QStringLiteral("30");
    expected.min_seconds_entry = QStringLiteral("7");
    expected.max_seconds_entry = QStringLiteral("9");
    expected.keep_last = 0;
    expected.piece_report_var = 1;
    expected.piece_tags_var = 0;
    expected.thread_var = QStringLiteral("3");
    expected.open_folder_var = 0;
    expected.precise_mode_var = 1;
    expected.encode_preset_var = QStringLiteral("slow");
    expected.encode_crf_entry = QStringLiteral("20");
    expected.audio_bitrate_entry = QStringLiteral("128k");
    expected.fast_mode_var = 0; // precise mode wins
    expected.snap_silence_var = 1;
    expected.snap_radius_entry = QStringLiteral("3");
    expected.silence_db_entry = QStringLiteral("-42");
    expected.silence_min_entry = QStringLiteral("0.6");
    expected.name_pattern_entry = QStringLiteral("{stem} - {n:02}");
    expected.tool_silence_entry = QStringLiteral("60");
    EXPECT_EQ(snapshot_fields(run.app.params().read_params()), snapshot_fields(expected));
    EXPECT_TRUE(panel.random_seconds_radio()->isChecked());
    EXPECT_EQ(panel.thread_combo()->currentText(), QStringLiteral("3"));
    EXPECT_FALSE(panel.fast_mode_chk()->isEnabled());
    EXPECT_TRUE(panel.encode_crf_entry()->isEnabled());
    EXPECT_EQ(run.root.geometry(), QRect(100, 80, 900, 700));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Remembered, BrokenMembersFallBackToTheirDefaults)
{
    // Each member fails by itself, by a wrong type, an unknown name or a value out of range, and
    // there is no conversion: the number 5 is not taken for the entry text "5", nor "true" for a
    // check box. One bad member in "window" drops the whole place, though x, y and height are
    // usable.
    write_settings(R"({"output_folder": 3, "include_subfolders": "yes", "split_method": "sideways",
                       "parts": 5, "keep_last": null, "threads": 0, "open_folder": 0, "precise_mode": "true",
                       "encode_preset": "turbo", "encode_crf": [], "fast_mode": {},
                       "window": {"x": 10, "y": 10, "width": "wide", "height": 700}})");
    Run run(screen);
    jobs::ParamSnapshot defaults;
    EXPECT_EQ(snapshot_fields(run.app.params().read_params()), snapshot_fields(defaults));
    // The window's place is not used either: it opens as on a first run.
    EXPECT_EQ(run.root.size(), window_placement(screen, run.root.windowHandle()->frameMargins(), std::nullopt).size);
    // More threads stored than this machine has: as many as it has.
    write_settings(R"({"threads": 64})");
    Run other(screen);
    // The limit is the 8 processors that Run hands in, not the count of the machine running the
    // test.
    EXPECT_EQ(other.app.params().read_params().thread_var, QStringLiteral("8"));
}

// Where the user dragged the line between the file table and the log is
// kept beside the window's place, and found there at the next start.
TEST_F(Remembered, FilesAndLogShareIsKept)
{
    const auto shown = [](Run &run) {
        run.root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&run.root));
        EXPECT_TRUE(wait_until([&run] { return run.app.deferred_setup_done(); }, 20000));
        QCoreApplication::processEvents();
    };
    int files = 0;
    {
        Run run(screen);
        shown(run);
        QSplitter *splitter = run.app.files_splitter();
        const QList<int> first = splitter->sizes();
        splitter->setSizes({first[0] + 90, first[1] - 90});
        files = splitter->sizes()[0];
        EXPECT_EQ(files, first[0] + 90);
        run.root.close();
    }
    const QByteArray stored = test_support::file_bytes(settings_file());
    EXPECT_TRUE(stored.contains("\"files_height\": " + QByteArray::number(files))) << stored.toStdString();
    Run next(screen);
    shown(next);
    EXPECT_EQ(next.app.files_splitter()->sizes()[0], files);
}

// The cue method is kept by its name and checks its own radio again.
TEST_F(Remembered, CueMethodIsKept)
{
    {
        // The inner block ends the first run before the next begins: close() saves the choices,
        // and leaving the block destroys the window and its app.
        Run run(screen);
        run.app.parameters().cue_radio()->click();
        run.root.close();
    }
    EXPECT_TRUE(test_support::file_bytes(settings_file()).contains("\"split_method\": \"cue\""));
    Run next(screen);
    EXPECT_EQ(next.app.params().read_params().split_method, split::SplitMethod::Cue);
    EXPECT_TRUE(next.app.parameters().cue_radio()->isChecked());
}

// So is the size method, with its limit as typed.
TEST_F(Remembered, SizeMethodAndLimitAreKept)
{
    {
        Run run(screen);
        run.app.parameters().max_size_radio()->click();
        run.app.parameters().max_size_entry()->setText(QStringLiteral("8M"));
        run.root.close();
    }
    const QByteArray stored = test_support::file_bytes(settings_file());
    EXPECT_TRUE(stored.contains("\"split_method\": \"max_size\"")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\"max_size\": \"8M\"")) << stored.toStdString();
    Run next(screen);
    EXPECT_EQ(next.app.params().read_params().split_method, split::SplitMethod::MaxSize);
    EXPECT_EQ(next.app.params().read_params().max_size_entry, QStringLiteral("8M"));
    EXPECT_TRUE(next.app.parameters().max_size_radio()->isChecked());
}

TEST_F(Remembered, ChoicesAreKeptForTheNextRun)
{
    write_settings("{\n  \"suppress_fastmode_tip\": true\n}");
    {
        Run run(screen);
        ui::ParameterPanel &panel = run.app.parameters();
        run.app.sources().out_entry()->setText(QStringLiteral("/srv/出口"));
        run.app.sources().include_subfolders()->click();
        panel.chapters_radio()->click();
        panel.seconds_entry()->setText(QStringLiteral("42"));
        panel.keep_last()->click();
        panel.piece_report_chk()->click();
        panel.piece_tags_chk()->click();
        panel.thread_combo()->setCurrentText(QStringLiteral("2"));
        panel.fast_mode_chk()->click();
        panel.encode_preset_combo()->setCurrentText(QStringLiteral("veryslow"));
        panel.snap_silence_chk()->click();
        panel.silence_db_entry()->setText(QStringLiteral("-50"));
        panel.trim_head_entry()->setText(QStringLiteral("12")); // not kept
        run.root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.root));
        run.root.setGeometry(QRect(60, 70, 1000, 800));
        QCoreApplication::processEvents();
        run.root.close();
    }
    // The notice's member stays first, in its form.
    EXPECT_TRUE(test_support::file_bytes(settings_file()).startsWith("{\n  \"suppress_fastmode_tip\": true,\n  \""));

    Run next(screen);
    const jobs::ParamSnapshot p = next.app.params().read_params();
    EXPECT_EQ(p.out_entry, QStringLiteral("/srv/出口"));
    EXPECT_EQ(p.include_subfolders, 1);
    EXPECT_EQ(p.split_method, split::SplitMethod::Chapters);
    EXPECT_EQ(p.seconds_entry, QStringLiteral("42"));
    EXPECT_EQ(p.keep_last, 0);
    EXPECT_EQ(p.piece_report_var, 1);
    EXPECT_EQ(p.piece_tags_var, 0);
    EXPECT_EQ(p.thread_var, QStringLiteral("2"));
    EXPECT_EQ(p.fast_mode_var, 0);
    EXPECT_EQ(p.encode_preset_var, QStringLiteral("veryslow"));
    EXPECT_EQ(p.snap_silence_var, 1);
    EXPECT_EQ(p.silence_db_entry, QStringLiteral("-50"));
    EXPECT_TRUE(next.app.parameters().silence_db_entry()->isEnabled());
    EXPECT_EQ(p.trim_head_entry, QStringLiteral("0"));
    EXPECT_TRUE(next.app.settings().get_bool(QStringLiteral("suppress_fastmode_tip")));
    EXPECT_EQ(next.root.geometry(), QRect(60, 70, 1000, 800));
}

// A value a job would refuse is never kept: the last good one stays, and
// the choices beside it are kept as ever.
TEST_F(Remembered, RefusedValuesAreNotKept)
{
    write_settings(R"({"name_pattern": "{stem} - {n:02}", "parts": "4"})");
    {
        Run run(screen);
        ui::ParameterPanel &panel = run.app.parameters();
        panel.name_pattern_entry()->setText(QStringLiteral("{title}/x"));
        panel.parts_entry()->setText(QStringLiteral("abc"));
        panel.min_seconds_entry()->setText(QStringLiteral("15"));
        panel.max_seconds_entry()->setText(QStringLiteral("5"));
        panel.seconds_entry()->setText(QStringLiteral("42"));
        run.root.close();
    }
    const QByteArray stored = test_support::file_bytes(settings_file());
    EXPECT_FALSE(stored.contains("{title}/x")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\"name_pattern\": \"{stem} - {n:02}\"")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\"parts\": \"4\"")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("\"random_min\"")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("\"random_max\"")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\"seconds\": \"42\"")) << stored.toStdString();
}

// A job over three files: the second held until the test lets it go, the
// third failing.
class JobDisplay : public test_support::HeldJob {
protected:
    void SetUp() override
    {
        HeldJob::SetUp();
        // Set after the base SetUp, which has to have run before `files` is indexed.
        failing = files[2];
    }
};

TEST_F(JobDisplay, FilesProgressAndTimeLeftDuringAndAfterAJob)
{
    ui::JobControls &job = w.app.job_controls();
    job.start_processing();
    // A steady point to check at: the second file is held, so the first stays done and the third
    // waiting until `release` is set.
    ASSERT_TRUE(wait_until([this] { return state(1) == jobs::FileState::Working; }, 20000));
    EXPECT_EQ(state(0), jobs::FileState::Done);
    EXPECT_EQ(state(2), jobs::FileState::Waiting);
    EXPECT_TRUE(job.progress()->isTextVisible());
    EXPECT_TRUE(job.progress()->text().endsWith(QStringLiteral("%  1/3 个文件"))) << qPrintable(job.progress()->text());
    // Once a file has ended and a second has passed, the pace is known.
    ASSERT_TRUE(wait_until([&job] { return job.time_left_label()->text().startsWith(QStringLiteral("预计剩余 ")); },
                           20000));
    // The job's choices were kept as it started.
    EXPECT_TRUE(test_support::file_bytes(w.config.settings_file()).contains("\"split_method\": \"equal_parts\""));

    release = true;
    ASSERT_TRUE(wait_until([this] { return title() == QStringLiteral("媒体分割工具 - 处理完成"); }, 20000));
    // Title, file states and start button are each waited for, as none is taken to change at the
    // same moment as another.
    ASSERT_TRUE(wait_until([this] { return state(2) == jobs::FileState::Failed && state(1) == jobs::FileState::Done; }));
    ASSERT_TRUE(wait_until([&job] { return job.start_btn()->isEnabled(); }));
    EXPECT_EQ(state(0), jobs::FileState::Done);
    EXPECT_EQ(job.progress()->text(), QStringLiteral("100%  3/3 个文件"));
    EXPECT_TRUE(job.time_left_label()->text().isEmpty());
    const QString last = job.log_text()->toPlainText().trimmed().split(QLatin1Char('\n')).last();
    // The four outcomes add up to the files given, 2 + 0 + 1 + 0 = 3. The time varies and is
    // matched by its form only; the folder is escaped because a path may hold characters with a
    // meaning in a pattern.
    const QRegularExpression summary(QStringLiteral("^处理结束：成功 2 个文件，跳过 0 个，失败 1 个，已停止 0 个；共 4 个片段；"
                                                    "用时 \\d+\\.\\d 秒；输出文件夹: ")
                                     + QRegularExpression::escape(tmp.path()) + QLatin1Char('$'));
    EXPECT_TRUE(summary.match(last).hasMatch()) << qPrintable(last);
}

// Once stopped, a job does no more than its running piece: the time left
// goes at once and stays away while that piece still reports, and the
// title says the job is stopping.
TEST_F(JobDisplay, StopTakesTheTimeLeftAwayAndSaysItStops)
{
    ui::JobControls &job = w.app.job_controls();
    job.start_processing();
    ASSERT_TRUE(wait_until([this] { return state(1) == jobs::FileState::Working; }, 20000));
    // The label has to show a time first, or finding it empty after the stop would prove nothing.
    ASSERT_TRUE(wait_until([&job] { return job.time_left_label()->text().startsWith(QStringLiteral("预计剩余 ")); },
                           20000));
    job.stop_btn()->click();
    // Checked without a wait: the click itself has to clear the label, not some later event.
    EXPECT_TRUE(job.time_left_label()->text().isEmpty());
    ASSERT_TRUE(wait_until([this] {
        return title() == QStringLiteral("媒体分割工具 - 正在停止：等待运行中的片段完成（再次停止则立即结束）");
    }));
    // The running piece goes on reporting: the bar follows, the time left
    // does not come back.
    w.app.result_queue().put(jobs::Event::progress(60.0));
    // Waiting for the bar proves the event was handled, so the empty label checked next is its
    // result and not merely a state from before.
    ASSERT_TRUE(wait_until([&job] { return job.progress_value() == 60.0; }));
    EXPECT_TRUE(job.time_left_label()->text().isEmpty());
    release = true;
    ASSERT_TRUE(wait_until([this] { return title() == QStringLiteral("媒体分割工具 - 已停止"); }, 20000));
    EXPECT_TRUE(job.time_left_label()->text().isEmpty());
}

// A new job clears what the last one showed as soon as it starts, while
// its files are still being probed.
TEST_F(JobDisplay, NewJobClearsTheLastJobsStateAtOnce)
{
    ui::JobControls &job = w.app.job_controls();
    release = true;
    job.start_processing();
    ASSERT_TRUE(wait_until([this] { return title() == QStringLiteral("媒体分割工具 - 处理完成"); }, 20000));
    ASSERT_TRUE(wait_until([&job] { return job.start_btn()->isEnabled() && job.progress()->value() == 100; }));

    const QString probed = tmp.filePath(QStringLiteral("probe may end"));
    // Let go in any case, so that a failed check cannot leave the probe
    // waiting for ever.
    const test_support::TouchOnExit let_go{probed};
    fake.answer("FFPROBE", "WAIT_FOR_FILE", QFile::encodeName(probed));
    job.start_processing();
    ASSERT_TRUE(wait_until([this] { return title() == QStringLiteral("媒体分割工具 - 正在读取时长 0/3"); }));
    EXPECT_EQ(job.progress()->value(), 0);
    EXPECT_EQ(job.progress()->text(), QStringLiteral("正在读取时长 0/3"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(state(i) && !jobs::has_ended(*state(i))) << i;
    test_support::touch_file(probed);
    ASSERT_TRUE(wait_until([this] { return title() == QStringLiteral("媒体分割工具 - 处理完成"); }, 20000));
}

} // namespace

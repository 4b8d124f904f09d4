/*
 * Checks the one-line summary of the next job against the settings chosen in a real window, in
 * Chinese and in English. A table drives the first test: each row changes the settings through the
 * window's own controls, and the resulting tool tip must equal the row's text for that language.
 * The second test keeps one window, switches it to precise mode over lossless sources, and follows
 * the warning from the summary into the log of two jobs run one after the other. The interface
 * language is shared state, so the table test puts Chinese back for whatever runs next.
 */
#include "support/printers.h"
#include "app/window_fixture.h"
#include "common/language.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

using namespace mirdavel;
using test_support::wait_until;
using test_support::Window;

namespace {

// The line beside the start button; its tool tip holds it whole, however
// narrow the window shows it.
QLabel *summary_of(Window &w)
{
    return w.root.findChild<QLabel *>(QStringLiteral("job_summary"));
}

QString summary_text(Window &w)
{
    // A missing label gives a placeholder text, so the comparison fails with a readable message
    // instead of crashing on a null pointer.
    QLabel *summary = summary_of(w);
    return summary ? summary->toolTip() : QStringLiteral("<no summary>");
}

// One row of the table. The test calls choose once per language, each time on a fresh, settled
// window; "<sep>" in an expected text stands for the platform's directory separator.
struct SummaryCase {
    const char *name;
    std::function<void(Window &)> choose;
    const char *chinese;
    const char *english;
};

// GoogleTest calls this to print a parameter, so a failure names the row.
void PrintTo(const SummaryCase &c, std::ostream *os) { *os << c.name; }

class JobSummary : public ::testing::TestWithParam<SummaryCase> {};

// The next job's mode, method with its value and output folder, as the
// settings change, in either language.
TEST_P(JobSummary, SaysWhatTheNextJobWillDo)
{
    const SummaryCase &c = GetParam();
    // Each language gets its own window, built after the language is installed. The choices are
    // clicks that toggle, so on a shared window a second click on fast mode would undo the first.
    for (const common::Language language : {common::Language::Chinese, common::Language::English}) {
        common::install_language(language);
        Window w;
        w.settle();
        c.choose(w);
        // Where the separator is "/", "/srv/出口<sep>split_output" becomes "/srv/出口/split_output";
        // slashes written out in the row stay as they are.
        const QString expected =
            QString::fromUtf8(language == common::Language::English ? c.english : c.chinese)
                .replace(QStringLiteral("<sep>"), QString(QDir::separator()));
        EXPECT_EQ(summary_text(w), expected) << (language == common::Language::English ? "English" : "Chinese");
    }
    common::install_language(common::Language::Chinese);
}

// The last argument turns each row's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, JobSummary,
    ::testing::Values(
        SummaryCase{"defaults", [](Window &) {}, "极速模式 · 按均等份数 2 份 · 输出到各源文件旁的 split_output",
                    "Fast mode · Equal parts: 2 · Output to split_output beside each source"},
        SummaryCase{"fixed_seconds_into_a_folder",
                    [](Window &w) {
                        w.app.parameters().fixed_seconds_radio()->click();
                        w.app.parameters().seconds_entry()->setText(QStringLiteral("30"));
                        w.app.sources().out_entry()->setText(QStringLiteral("/srv/出口"));
                    },
                    "极速模式 · 按固定秒数 每段 30 秒 · 输出到 /srv/出口<sep>split_output",
                    "Fast mode · Fixed seconds: 30 s each · Output to /srv/出口<sep>split_output"},
        SummaryCase{"random_in_normal_mode",
                    [](Window &w) {
                        // Fast mode starts ticked, so this click turns it off.
                        w.app.parameters().fast_mode_chk()->click();
                        w.app.parameters().random_seconds_radio()->click();
                        // Only the upper limit is set; the 5 in "5–20" is the lower limit's
                        // default.
                        w.app.parameters().max_seconds_entry()->setText(QStringLiteral("20"));
                    },
                    "普通模式 · 随机秒数 5–20 秒 · 输出到各源文件旁的 split_output",
                    "Normal mode · Random seconds: 5–20 s · Output to split_output beside each source"},
        SummaryCase{"chapters_in_precise_mode",
                    [](Window &w) {
                        w.app.parameters().precise_mode_chk()->click();
                        w.app.parameters().chapters_radio()->click();
                    },
                    "精确模式（重编码） · 按章节 · 输出到各源文件旁的 split_output",
                    "Precise mode (re-encode) · Chapters · Output to split_output beside each source"},
        SummaryCase{"cue_sheet",
                    [](Window &w) { w.app.parameters().cue_radio()->click(); },
                    "极速模式 · 按CUE分轨 · 输出到各源文件旁的 split_output",
                    "Fast mode · Cue tracks · Output to split_output beside each source"},
        SummaryCase{"size_limit",
                    [](Window &w) {
                        w.app.parameters().max_size_radio()->click();
                        w.app.parameters().max_size_entry()->setText(QStringLiteral("8M"));
                    },
                    "极速模式 · 按文件大小 每段不超过 8M · 输出到各源文件旁的 split_output",
                    "Fast mode · By file size: at most 8M each · Output to split_output beside each source"}),
    [](const ::testing::TestParamInfo<SummaryCase> &info) { return std::string(info.param.name); });

// Precise mode over lossless sources or an audio book: the summary warns
// in the warning colour, and each job says so once in its log.
class LossyReencode : public test_support::HeldJob {};

TEST_F(LossyReencode, SummaryWarnsAndEachJobLogsOneHint)
{
    release = true;
    // Two of these three count as lossless or audio book, and the first of them, Album.flac, is
    // the example named in the warning.
    QStringList sources = {test_support::touch_file(tmp.filePath(QStringLiteral("Album.flac"))),
                           test_support::touch_file(tmp.filePath(QStringLiteral("Book.m4b"))), files[0]};
    w.app.sources()._set_source(sources);
    // Fatal on failure, because the style checks below dereference the label.
    ASSERT_NE(summary_of(w), nullptr);
    // Normal mode keeps them lossless: no word.
    EXPECT_FALSE(summary_text(w).contains(QStringLiteral("有损"))) << qPrintable(summary_text(w));
    EXPECT_FALSE(summary_of(w)->styleSheet().contains(QStringLiteral("#b45309")));

    w.app.parameters().precise_mode_chk()->click();
    const QString warned = summary_text(w);
    EXPECT_TRUE(warned.startsWith(QStringLiteral("精确模式（重编码） · 按均等份数 2 份 · "))) << qPrintable(warned);
    EXPECT_TRUE(warned.contains(QStringLiteral("2 个无损或有声书文件（如 Album.flac）将重编码为有损的 AAC"))) << qPrintable(warned);
    EXPECT_TRUE(summary_of(w)->styleSheet().contains(QStringLiteral("#b45309")));

    // Counts over the whole log, which keeps the lines of earlier jobs: one hint per job gives 1
    // after the first and 2 after the second.
    const auto hints = [this] {
        return w.app.job_controls().log_text()->toPlainText().count(QStringLiteral("[提示] 精确模式"));
    };
    for (int job = 1; job <= 2; ++job) {
        w.app.job_controls().start_processing();
        ASSERT_TRUE(wait_until([this, job] {
            return w.app.job_controls().log_text()->toPlainText().count(QStringLiteral("处理结束：")) == job;
        }, 20000));
        // The end line alone does not show that the window is ready for another start, so the loop
        // also waits for idle.
        ASSERT_TRUE(wait_until([this] { return idle(); }));
        EXPECT_EQ(hints(), job);
    }
    EXPECT_TRUE(w.app.job_controls().log_text()->toPlainText().contains(
        QStringLiteral("[提示] 精确模式会把 2 个无损或有声书文件（如 Album.flac）重编码为有损的 AAC")));

    // Without such a source the warning goes.
    w.app.sources()._set_source({files[0]});
    // Precise mode is still on here, so the change of sources alone must clear both the text and
    // the colour.
    EXPECT_FALSE(summary_text(w).contains(QStringLiteral("有损")));
    EXPECT_FALSE(summary_of(w)->styleSheet().contains(QStringLiteral("#b45309")));
}

} // namespace

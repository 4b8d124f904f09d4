#include "support/printers.h"
#include "app/window_fixture.h"
#include "common/language.h"
#include "ui/preview_strip.h"

#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace mirdavel;
using test_support::wait_until;
using test_support::Window;

namespace {

// Shown and active, so that the window's shortcuts and Tab apply.
void activate(Window &w)
{
    w.settle();
    w.root.show();
    QApplication::setActiveWindow(&w.root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.root));
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// What the dialogs and error boxes of a window were asked for.
struct Asked {
    int files = 0;
    int folders = 0;
    QStringList errors;
};

mirdavel::app::AppOptions answered(Asked &asked)
{
    mirdavel::app::AppOptions o = test_support::with_cpus(2);
    o.choose_files = [&asked] {
        ++asked.files;
        return QStringList();
    };
    o.choose_folder = [&asked](const QString &) {
        ++asked.folders;
        return QString();
    };
    o.show_error = [&asked](const QString &title, const QString &text) { asked.errors << title + QLatin1Char('|') + text; };
    return o;
}

// The main actions answer Alt and their letter in either language; the
// key is named where the pointer rests.
TEST(Keyboard, MainActionsAnswerTheirAltKeys)
{
    const struct {
        const char *name;
        Qt::Key key;
        std::function<QWidget *(Window &)> control;
        std::function<bool(Window &, const Asked &)> done;
    } cases[] = {
        {"add files", Qt::Key_F, [](Window &w) { return w.app.sources().add_files_btn(); },
         [](Window &, const Asked &a) { return a.files == 1; }},
        {"add folder", Qt::Key_D, [](Window &w) { return w.app.sources().add_folder_btn(); },
         [](Window &, const Asked &a) { return a.folders == 1; }},
        // No files listed: the start and the trim batch say so.
        {"start", Qt::Key_S, [](Window &w) { return w.app.job_controls().start_btn(); },
         [](Window &, const Asked &a) { return a.errors.size() == 1; }},
        {"trim only", Qt::Key_R, [](Window &w) { return w.app.parameters().trim_only_btn(); },
         [](Window &, const Asked &a) { return a.errors.size() == 1; }},
        {"preview", Qt::Key_P, [](Window &w) { return w.app.preview().fold_button(); },
         [](Window &w, const Asked &) { return w.app.preview().fold_button()->isChecked(); }},
    };
    for (const common::Language language : {common::Language::Chinese, common::Language::English}) {
        common::install_language(language);
        const char *lang = language == common::Language::English ? "English" : "Chinese";
        for (const auto &c : cases) {
            Asked asked;
            Window w(answered(asked));
            activate(w);
            w.app.parameters().fast_mode_chk()->click(); // normal mode: no notice
            w.app.sources().out_entry()->setFocus();
            press(c.key, Qt::AltModifier);
            EXPECT_TRUE(wait_until([&] { return c.done(w, asked); })) << c.name << ", " << lang;
            // Named as the system names keys, in the language's words.
            const QString key = QKeySequence(Qt::ALT | c.key).toString(QKeySequence::NativeText);
            EXPECT_TRUE(c.control(w)->toolTip().contains(key))
                << c.name << ", " << lang << ": " << qPrintable(c.control(w)->toolTip());
        }
    }
    common::install_language(common::Language::Chinese);
}

// The table takes the focus from Tab when it lists nothing, and shows
// that it has it.
TEST(Keyboard, EmptyTableTakesAndShowsTheFocus)
{
    Window w;
    activate(w);
    ui::SourceList &sources = w.app.sources();
    QTableView *view = sources.file_view();
    QWidget *section = sources.source_section();
    ASSERT_EQ(view->model()->rowCount(), 0);
    // Around the table, where a focus mark would show.
    const auto around = [&] {
        const QRect at(view->mapTo(section, QPoint(0, 0)), view->size());
        return section->grab(at.adjusted(-3, -3, 3, 3)).toImage();
    };
    sources.out_entry()->setFocus();
    ASSERT_TRUE(wait_until([&] { return sources.out_entry()->hasFocus(); }));
    const QImage unfocused = around();

    sources.include_subfolders()->setFocus();
    ASSERT_TRUE(wait_until([&] { return sources.include_subfolders()->hasFocus(); }));
    press(Qt::Key_Tab);
    ASSERT_TRUE(view->hasFocus()) << qPrintable(QApplication::focusWidget()->objectName() + QLatin1Char(' ')
                                                 + QLatin1StringView(QApplication::focusWidget()->metaObject()->className()));
    QCoreApplication::processEvents();
    EXPECT_NE(around(), unfocused);
}

// The start button comes right after the file table, early in the Tab
// order; the parameters follow it.
TEST(Keyboard, StartComesEarlyInTheTabOrder)
{
    Window w;
    activate(w);
    // From the window's first stop, at its top.
    w.app.sources().add_files_btn()->setFocus();
    ASSERT_TRUE(wait_until([&] { return w.app.sources().add_files_btn()->hasFocus(); }));
    QStringList passed;
    int presses = 0;
    while (!w.app.job_controls().start_btn()->hasFocus() && presses < 60) {
        press(Qt::Key_Tab);
        ++presses;
        passed << QLatin1StringView(QApplication::focusWidget()->metaObject()->className());
    }
    EXPECT_LE(presses, 8) << qPrintable(passed.join(QLatin1Char(' ')));
    EXPECT_TRUE(w.app.job_controls().start_btn()->hasFocus());
    // Back from the start button: the table.
    press(Qt::Key_Backtab);
    EXPECT_TRUE(w.app.sources().file_view()->hasFocus());
}

// Ctrl+Enter starts; Esc stops after the running pieces, a second Esc
// ends them at once, as the stop button does; Alt+T is the stop button.
class KeyboardJob : public test_support::HeldJob {};

TEST_F(KeyboardJob, CtrlEnterStartsAndEscStopsThenStopsAtOnce)
{
    activate(w);
    ui::JobControls &job = w.app.job_controls();
    const auto named = [](const QKeySequence &keys) { return keys.toString(QKeySequence::NativeText); };
    EXPECT_TRUE(job.stop_btn()->toolTip().contains(named(QKeySequence(Qt::ALT | Qt::Key_T))))
        << qPrintable(job.stop_btn()->toolTip());
    EXPECT_TRUE(job.stop_btn()->toolTip().contains(named(QKeySequence(Qt::Key_Escape))))
        << qPrintable(job.stop_btn()->toolTip());
    EXPECT_TRUE(job.start_btn()->toolTip().contains(named(QKeySequence(Qt::CTRL | Qt::Key_Enter))))
        << qPrintable(job.start_btn()->toolTip());
    w.app.sources().out_entry()->setFocus();
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([this] { return state(1) == jobs::FileState::Working; }, 20000));
    const auto log = [&job] { return job.log_text()->toPlainText(); };
    press(Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return log().contains(QStringLiteral("用户主动停止处理")); }));
    EXPECT_FALSE(log().contains(QStringLiteral("立即停止")));
    EXPECT_TRUE(job.stop_btn()->isEnabled());
    press(Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return log().contains(QStringLiteral("立即停止：结束运行中的 ffmpeg")); }));
    release = true;
    ASSERT_TRUE(wait_until([this] { return title() == QStringLiteral("媒体分割工具 - 已停止"); }, 20000));
    ASSERT_TRUE(wait_until([this] { return idle(); }));
    EXPECT_EQ(log().count(QStringLiteral("立即停止：结束运行中的 ffmpeg")), 1);

    // Idle, Esc does nothing; Alt+T stops the next job as the button does.
    press(Qt::Key_Escape);
    release = false;
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([this] { return state(1) == jobs::FileState::Working; }, 20000));
    press(Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(wait_until([&] { return log().count(QStringLiteral("用户主动停止处理")) == 2; }));
    release = true;
    ASSERT_TRUE(wait_until([this] { return idle(); }, 20000));
}

} // namespace

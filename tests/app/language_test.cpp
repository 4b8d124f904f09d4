/*
 * Checks the captions of the main window in Chinese and in English. One test holds a table of
 * getters, each with its expected text in both languages, and runs the whole table once per
 * language. The language is installed first and a new Window is built after it, so the texts read
 * are those the window was built with. The installed language lies outside the window and outlives
 * it, so Chinese is put back at the end.
 */
#include "support/printers.h"
#include "app/window_fixture.h"
#include "common/language.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace mirdavel;
using test_support::Window;

namespace {

// The window's labels, buttons and section titles in the language put in
// place before it is built.
TEST(WindowLanguage, LabelsInBothLanguages)
{
    // A row with null texts is the section titles row: it is checked against the two title arrays
    // below instead of a single string.
    const struct {
        std::function<QString(Window &)> text;
        const char *chinese;
        const char *english;
    } cases[] = {
        {[](Window &w) { return w.app.job_controls().start_btn()->text(); }, "开始处理（按当前参数分割）",
         "Start (split with the current settings)"},
        {[](Window &w) { return w.app.job_controls().stop_btn()->text(); }, "停止处理", "Stop"},
        {[](Window &w) { return w.app.parameters().trim_only_btn()->text(); }, "仅裁剪头尾(不分割)",
         "Trim head and tail only (no split)"},
        {[](Window &w) { return w.app.parameters().fast_mode_chk()->text(); }, "极速模式（单进程切段，速度更快）",
         "Fast mode (one ffmpeg run per file)"},
        {[](Window &w) { return w.app.sources().add_files_btn()->text(); }, "添加文件…", "Add files…"},
        {[](Window &w) { return w.app.sources().add_folder_btn()->text(); }, "添加文件夹…", "Add folder…"},
        {[](Window &w) { return w.app.sources().clear_btn()->text(); }, "清空", "Clear"},
        {[](Window &w) { return w.app.sources().browse_btn()->text(); }, "浏览…", "Browse…"},
        {[](Window &w) { return w.app.sources().count_var()->text(); }, "已选择 0 个文件", "No files selected"},
        {[](Window &w) {
             QStringList titles;
             for (const QGroupBox *box : w.root.findChildren<QGroupBox *>())
                 titles << box->title();
             // Child order follows how the window was built, so sorting both sides makes the
             // comparison independent of the layout.
             titles.sort();
             return titles.join(QLatin1Char('|'));
         },
         nullptr, nullptr},
    };
    const char *const chinese_titles[] = {"分割参数", "片头/片尾裁剪（可与分割叠加，或单独批处理）", "处理日志",
                                          "源媒体文件", "线程与行为", "输出目录"};
    const char *const english_titles[] = {"Split settings", "Head/tail trimming (with splitting, or as a batch of its own)",
                                          "Log", "Source media files", "Threads and behaviour", "Output folder"};
    // Takes the array by reference, which keeps its length for the loop; the arrays can list
    // titles in whatever order reads best.
    const auto sorted = [](const auto &texts) {
        QStringList list;
        for (const char *text : texts)
            list << QString::fromUtf8(text);
        list.sort();
        return list.join(QLatin1Char('|'));
    };

    for (const common::Language language : {common::Language::Chinese, common::Language::English}) {
        common::install_language(language);
        const bool english = language == common::Language::English;
        Window w;
        for (const auto &c : cases) {
            const QString expected = c.chinese ? QString::fromUtf8(english ? c.english : c.chinese)
                                               : sorted(english ? english_titles : chinese_titles);
            EXPECT_EQ(c.text(w), expected) << (english ? "English" : "Chinese");
        }
    }
    // Later tests in the same process expect Chinese texts.
    common::install_language(common::Language::Chinese);
}

} // namespace

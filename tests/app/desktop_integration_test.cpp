#include "support/printers.h"
#include "app/audio_splitter_app.h"
#include "app/window_fixture.h"
#include "jobs/param_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What the window shows a user beyond its controls: explanations on the
// inputs whose meaning is not obvious, its icon, and the files the desktop
// hands it when it is opened with them.
using namespace mirdavel;
using namespace mirdavel::app;
using test_support::wait_until;
using test_support::Window;
using test_support::with_cpus;

namespace {

// Each input explains itself where the pointer rests, and names the value
// it starts with: the parameter table's default, not a copy of it.
TEST(WindowExplanations, InputsNameWhatTheyDoAndTheirDefault)
{
    Window w(with_cpus(8));
    for (const char *name : {"encode_crf_entry", "encode_preset_var", "audio_bitrate_entry", "thread_var",
                             "snap_radius_entry", "silence_db_entry", "silence_min_entry"}) {
        SCOPED_TRACE(name);
        const auto *input = w.root.findChild<QWidget *>(QString::fromUtf8(name));
        ASSERT_NE(input, nullptr);
        const jobs::ParamRow *row = jobs::param_row(QString::fromUtf8(name));
        ASSERT_NE(row, nullptr);
        const QString tip = input->toolTip();
        EXPECT_TRUE(tip.contains(QStringLiteral("默认 ") + QString::fromUtf8(row->default_value))) << qPrintable(tip);
        // More than the default alone: what the value does.
        EXPECT_GT(tip.size(), 20) << qPrintable(tip);
    }
}

TEST(WindowIcon, TheWindowCarriesTheProgramsIcon)
{
    Window w;
    const QIcon icon = w.root.windowIcon();
    ASSERT_FALSE(icon.isNull());
    // Drawn at the sizes task bars and title bars ask for.
    for (const int size : {16, 32, 64})
        EXPECT_FALSE(icon.pixmap(size).isNull()) << size;
}

struct ArgumentsCase {
    const char *name;
    QStringList args;
    QStringList files;
};

void PrintTo(const ArgumentsCase &c, std::ostream *os)
{
    *os << c.name;
}

QString here(const char *name)
{
    return QDir::current().absoluteFilePath(QString::fromUtf8(name));
}

class WindowArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(WindowArguments, FilesAreWhatIsNotTheLanguageOptionMadeAbsolute)
{
    EXPECT_EQ(file_arguments(GetParam().args), GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowArguments,
    ::testing::Values(
        ArgumentsCase{"None", {}, {}},
        // A relative path is taken from the folder the program starts in.
        ArgumentsCase{"FilesOnly", {QStringLiteral("a.mp3"), QStringLiteral("/x/b c.mkv")},
                      {here("a.mp3"), QStringLiteral("/x/b c.mkv")}},
        ArgumentsCase{"LanguageWithItsValue",
                      {QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("a.mp3")},
                      {here("a.mp3")}},
        ArgumentsCase{"LanguageJoined", {QStringLiteral("a.mp3"), QStringLiteral("--lang=zh")},
                      {here("a.mp3")}},
        // After "--" every argument is a file, even one named like the option.
        ArgumentsCase{"AfterDoubleDash",
                      {QStringLiteral("--"), QStringLiteral("--lang"), QStringLiteral("en")},
                      {here("--lang"), here("en")}}),
    [](const ::testing::TestParamInfo<ArgumentsCase> &info) { return std::string(info.param.name); });

// Files handed over when the program starts ("Open with", a file manager's
// drop on its icon) are listed as a drop onto the list would list them:
// folders walked, repeats and non-media left out, missing paths named.
TEST(WindowArguments, FilesGivenAtStartAreListed)
{
    QTemporaryDir tmp;
    const auto touch = [&tmp](const QString &name) {
        const QString path = tmp.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    };
    const QString talk = touch(QStringLiteral("talk.mp3"));
    const QString clip = touch(QStringLiteral("in/clip.mp4"));
    const QString notes = touch(QStringLiteral("notes.txt"));
    const QString missing = tmp.filePath(QStringLiteral("gone.wav"));

    AppOptions options = with_cpus(2);
    options.files = {talk, notes, tmp.filePath(QStringLiteral("in")), talk, missing};
    Window w(options);
    EXPECT_EQ(w.app.params().source_items(), (QStringList{talk, clip}));
    const QString missing_line = QStringLiteral("[跳过] %1: 文件或文件夹不存在").arg(missing);
    EXPECT_TRUE(wait_until([&] { return w.app.job_controls().log_text()->toPlainText().contains(missing_line); }));
}

} // namespace

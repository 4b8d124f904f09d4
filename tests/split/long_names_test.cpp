#include "support/printers.h"
#include "support/chapter_media.h"
#include "support/event_recorder.h"
#include "support/media.h"
#include "jobs/job_engine.h"
#include "jobs/typed_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using test_support::EventRecorder;

namespace {

// Ordinary file systems (ext4 here) hold names of at most 255 bytes.
constexpr qsizetype NAME_BYTES = 255;

// `count` Chinese characters (3 bytes each in UTF-8), `first` leading.
QString chinese(qsizetype count, QChar first = QChar(0x4e00))
{
    QString text(first);
    for (qsizetype i = 1; i < count; ++i)
        text += QChar(0x4e00 + static_cast<int>(i % 400));
    return text;
}

// An 80-character Chinese base name: its file name fits (244 bytes with
// ".m4a"), the pieces' names would not.
const QString LONG_BASE = chinese(80, QChar(0x8bfe));

// Three chapters with 120-character Chinese titles (360 bytes each).
std::vector<test_support::ChapterMark> long_titled_chapters()
{
    return {{0.0, 3.0, chinese(120, QChar(0x7532))},
            {3.0, 5.5, chinese(120, QChar(0x4e59))},
            {5.5, 9.0, chinese(120, QChar(0x4e19))}};
}

bool is_shortening_line(const QString &line)
{
    return line.startsWith(QStringLiteral("[提示]")) && line.contains(QStringLiteral("截短"));
}

class LongNames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        test_support::make_chaptered(media->filePath(QStringLiteral("book.m4a")), 9.0, long_titled_chapters());
        test_support::make_audio(media->filePath(QStringLiteral("talk.mp3")), 4.0);
    }
    static void TearDownTestSuite() { delete media; }

    // Puts a copy of a media file at `tmp/name`.
    QString place(const char *file, const QString &name) const
    {
        const QString target = tmp.filePath(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFile::copy(media->filePath(QString::fromUtf8(file)), target));
        return target;
    }

    // Runs a job over `sources` as the window does and returns its log.
    QStringList run(const QStringList &sources, jobs::JobKind kind)
    {
        EventRecorder events;
        jobs::EngineHooks hooks;
        hooks.source_items = [sources] { return sources; };
        hooks.post_to_ui = [](int, std::function<void()> work) { work(); };
        hooks.reset_ui = [] {};
        hooks.open_directory = [](const QString &) {};
        {
            jobs::JobEngine engine(events.channel, hooks);
            EXPECT_TRUE(engine.start(jobs::job_settings(params), 2, kind));
            EXPECT_TRUE(engine.wait_for_threads(120000));
        }
        return events.logs();
    }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
    jobs::ParamSnapshot params;
};

enum class Mode { Fast, Normal, Precise };

// A long Chinese name and long Chinese chapter titles in every mode and in
// the trim batch: every file is written with a name of at most 255 bytes,
// shortened at a character boundary, the same way on a second run (which
// replaces the first run's outputs), and the log says so once per file.
TEST_F(LongNames, LongStemsAndTitlesAreShortenedToNamesThatFit)
{
    struct Case {
        const char *name;
        jobs::JobKind kind;
        Mode mode;
        split::SplitMethod method;
        const char *file;      // the media to copy
        const char *extension; // of the source
        const char *folder;    // the outputs' folder
        int outputs;
        const char *base = nullptr; // the source's base name: LONG_BASE
    };
    const Case cases[] = {
        {"fast chapters", jobs::JobKind::Split, Mode::Fast, split::SplitMethod::Chapters, "book.m4a", "m4a", "split_output", 3},
        {"normal chapters", jobs::JobKind::Split, Mode::Normal, split::SplitMethod::Chapters, "book.m4a", "m4a", "split_output", 3},
        {"titles alone", jobs::JobKind::Split, Mode::Normal, split::SplitMethod::Chapters, "book.m4a", "m4a", "split_output", 3, "Book"},
        {"precise chapters", jobs::JobKind::Split, Mode::Precise, split::SplitMethod::Chapters, "book.m4a", "m4a", "split_output", 3},
        {"fast equal parts", jobs::JobKind::Split, Mode::Fast, split::SplitMethod::EqualParts, "talk.mp3", "mp3", "split_output", 2},
        {"normal equal parts", jobs::JobKind::Split, Mode::Normal, split::SplitMethod::EqualParts, "talk.mp3", "mp3", "split_output", 2},
        {"trim", jobs::JobKind::TrimOnly, Mode::Normal, split::SplitMethod::EqualParts, "talk.mp3", "mp3", "trim_output", 1},
        {"precise trim", jobs::JobKind::TrimOnly, Mode::Precise, split::SplitMethod::EqualParts, "talk.mp3", "mp3", "trim_output", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        params = {};
        params.split_method = c.method;
        params.parts_entry = QStringLiteral("2");
        params.piece_report_var = 1;
        params.fast_mode_var = c.mode == Mode::Fast ? 1 : 0;
        params.precise_mode_var = c.mode == Mode::Precise ? 1 : 0;
        const QString base = c.base ? QString::fromUtf8(c.base) : LONG_BASE;
        const QString source =
            place(c.file, QStringLiteral("%1/%2.%3").arg(QString::fromUtf8(c.name), base, QString::fromUtf8(c.extension)));
        const QString out = QFileInfo(source).absolutePath() + QLatin1Char('/') + QString::fromUtf8(c.folder);

        QStringList first_names;
        for (int round = 0; round < 2; ++round) {
            const QStringList logs = run({source}, c.kind);
            EXPECT_EQ(logs.filter(QStringLiteral("处理失败")) + logs.filter(QStringLiteral("[FAIL]")), QStringList()) << round;
            EXPECT_EQ(logs.filter(QStringLiteral("同名")), QStringList()) << round;
            qsizetype shortening = 0;
            for (const QString &line : logs)
                shortening += is_shortening_line(line) ? 1 : 0;
            EXPECT_EQ(shortening, 1) << round << ' ' << qPrintable(logs.join(QLatin1Char('\n')));

            const QStringList names =
                QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
            qsizetype pieces = 0;
            for (const QString &name : names) {
                EXPECT_LE(name.toUtf8().size(), NAME_BYTES) << qPrintable(name);
                // Cut at a character boundary: the name (a hidden one after
                // its dot) begins with a whole part of the source's base name.
                const QString shown = name.startsWith(QLatin1Char('.')) ? name.mid(1) : name;
                EXPECT_TRUE(shown.startsWith(base.left(20))) << qPrintable(name);
                if (!name.startsWith(QLatin1Char('.')) && !name.endsWith(QStringLiteral(".csv")))
                    ++pieces;
            }
            EXPECT_EQ(pieces, c.outputs) << qPrintable(names.join(QLatin1Char('\n')));
            if (round == 0)
                first_names = names;
            else
                EXPECT_EQ(names, first_names);
        }
    }
}

// A folder so deep that the outputs' paths would pass the system's limit
// (4096 bytes on Linux): the file fails with a line that says so, and the
// job goes on.
TEST_F(LongNames, APathBeyondTheSystemsLimitFailsItsFileClearly)
{
    // The source's own path fits (4076 bytes); its outputs' would not.
    QString deep = tmp.path();
    while (deep.toUtf8().size() < 4070) {
        const qsizetype left = 4070 - deep.toUtf8().size() - 1;
        deep += QLatin1Char('/') + QString(std::min<qsizetype>(200, std::max<qsizetype>(1, left)), QLatin1Char('d'));
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString source = deep + QStringLiteral("/a.mp3");
    ASSERT_TRUE(QFile::copy(media->filePath(QStringLiteral("talk.mp3")), source));
    const QString shallow = place("talk.mp3", QStringLiteral("b.mp3"));
    params.parts_entry = QStringLiteral("2");
    params.fast_mode_var = 0;
    const QStringList logs = run({source, shallow}, jobs::JobKind::Split);
    const QStringList failed = logs.filter(QStringLiteral("处理失败 [a.mp3]"));
    ASSERT_EQ(failed.size(), 1) << qPrintable(logs.join(QLatin1Char('\n')));
    EXPECT_TRUE(failed.first().contains(QStringLiteral("路径过长"))) << qPrintable(failed.first());
    EXPECT_TRUE(logs.contains(QStringLiteral("成功处理: b.mp3"))) << qPrintable(logs.join(QLatin1Char('\n')));
}

} // namespace

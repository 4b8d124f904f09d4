/*
 * Checks how the output set of a source is told apart from its neighbours and remembered. File
 * names are sorted into sets by stem and kind, a record is written to text and parsed back, and
 * the recorded source path is compared under the rules of each system. The last test covers the
 * choice of the user's data folder, on which the home trash depends.
 */
#include "support/printers.h"
#include "platform/trash.h"
#include "split/set_record.h"
#include "split/source_names.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// Which files of a folder make the set of "01": the record, the lock, the
// report and the leftovers of a run are never among them.
TEST(SetRecord, TheFilesOfASet)
{
    const QStringList names = {
        QStringLiteral(".01.mirdavel-set"), QStringLiteral(".01.lock"), QStringLiteral("01_pieces.csv"),
        QStringLiteral(".mirdavel-abcdefghijkl.01_part1.mp3"), QStringLiteral("01_part1.mp3"),
        QStringLiteral("01_part00002.m4a"), QStringLiteral("01_part3 Intro.mp4"), QStringLiteral("01_part4.wav"),
        QStringLiteral("01 (2)_part1.mp3"), QStringLiteral("01_trim.mp3"), QStringLiteral("01_trim.mp4"),
        QStringLiteral("01_trim.txt"), QStringLiteral("01 (2)_trim.mp3"),
    };
    // With mp3 as the extension, m4a and mp4 pieces belong to the set too, while the wav piece
    // does not. Text after the number, as in "01_part3 Intro.mp4", is allowed, and the order of
    // the input list is kept.
    EXPECT_EQ(set_files(SetKind::Pieces, QStringLiteral("01"), QStringLiteral("mp3"), names),
              (QStringList{QStringLiteral("01_part1.mp3"), QStringLiteral("01_part00002.m4a"),
                           QStringLiteral("01_part3 Intro.mp4")}));
    EXPECT_EQ(set_files(SetKind::Trimmed, QStringLiteral("01"), QStringLiteral("mp3"), names),
              (QStringList{QStringLiteral("01_trim.mp3"), QStringLiteral("01_trim.mp4")}));
    // The stem has to match in full: "01 (2)" is a set of its own, and its files were left out of
    // the set of "01" above.
    EXPECT_EQ(set_files(SetKind::Pieces, QStringLiteral("01 (2)"), QStringLiteral("mp3"), names),
              QStringList{QStringLiteral("01 (2)_part1.mp3")});
    EXPECT_EQ(set_record_name(QStringLiteral("01 (2)")), QStringLiteral(".01 (2).mirdavel-set"));
    EXPECT_EQ(numbered_stem(QStringLiteral("01"), QStringLiteral("mp3"), 3), QStringLiteral("01 (3)"));
}

TEST(SetRecord, ReadsBackWhatItWrites)
{
    SetRecord record;
    record.source = QStringLiteral("/课程/course2/01.mp3");
    record.size = 12345;
    // The odd 123 ms show that the time is stored finer than whole seconds; a record rounded to
    // seconds would not compare equal.
    record.modified = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    record.mode = QStringLiteral("normal");
    record.files = {QStringLiteral("01_part1.mp3"), QStringLiteral("01_part2.mp3")};
    const std::optional<SetRecord> read = parse_set_record(set_record_text(record));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, record.source);
    EXPECT_EQ(read->size, record.size);
    EXPECT_EQ(read->modified, record.modified);
    EXPECT_EQ(read->mode, record.mode);
    EXPECT_EQ(read->files, record.files);
    // Unusable text gives no record instead of a half-filled one: empty text, no JSON, an array,
    // missing fields, a source of the wrong type and an empty source.
    for (const char *text : {"", "not json", "[]", "{}", R"({"source": 3})", R"({"source": ""})"})
        EXPECT_FALSE(parse_set_record(text)) << text;
}

TEST(SetRecord, TheSameSourceIsTheSamePath)
{
    const QString path = QStringLiteral("/in/course1/01.mp3");
    // The system is passed in rather than detected, so the rules of all three are tested wherever
    // the test runs. A "." step in the path makes no difference.
    EXPECT_TRUE(same_source(path, QStringLiteral("/in/course1/./01.mp3"), OsKind::Other));
    EXPECT_FALSE(same_source(path, QStringLiteral("/in/course2/01.mp3"), OsKind::Other));
    EXPECT_FALSE(same_source(path, QStringLiteral("/in/Course1/01.mp3"), OsKind::Other));
    // Windows and macOS file systems ignore letter case.
    EXPECT_TRUE(same_source(path, QStringLiteral("/in/Course1/01.MP3"), OsKind::Windows));
    // On Windows the two kinds of slash are equal as well, and so is the case of the drive letter.
    EXPECT_TRUE(same_source(QStringLiteral("C:\\in\\01.mp3"), QStringLiteral("c:/in/01.mp3"), OsKind::Windows));
    EXPECT_TRUE(same_source(path, QStringLiteral("/in/Course1/01.MP3"), OsKind::MacOS));
}

// The home trash lives in the user's data folder; without one there is no
// home trash, never one under the root or the working folder.
TEST(TrashRules, TheUsersDataFolder)
{
    // A relative XDG_DATA_HOME is ignored, as if unset, and .local/share under the home folder is
    // used. A relative home is refused too, which leaves the empty result. A closing slash is
    // dropped.
    const struct {
        const char *xdg_data_home;
        const char *home;
        const char *folder;
    } cases[] = {
        {"/data", "/home/li", "/data"},
        {"/data/", "", "/data"},
        {"", "/home/li", "/home/li/.local/share"},
        {"relative/data", "/home/li", "/home/li/.local/share"},
        {"", "", ""},
        {"relative/data", "", ""},
        {"", "relative", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform::user_data_folder(QString::fromUtf8(c.xdg_data_home), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.folder))
            << c.xdg_data_home << " | " << c.home;
    }
}

} // namespace

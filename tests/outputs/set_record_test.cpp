/*
 * Checks that a set record survives being turned into text and parsed back, that text without a
 * usable source is refused, and how two source paths are compared. Both tests work on values in
 * memory and share no state.
 */
#include "support/printers.h"
#include "outputs/set_record.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::outputs;

namespace {

TEST(SetRecord, ReadsBackWhatItWrites)
{
    SetRecord record;
    record.source = QStringLiteral("/课程/course2/01.mp3");
    record.size = 12345;
    // The odd 123 milliseconds make the comparison below fail if the text form keeps whole seconds
    // only.
    record.modified = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    record.mode = QStringLiteral("normal");
    record.files = {QStringLiteral("01_part1.mp3"), QStringLiteral("01_part2.mp3")};
    const std::optional<SetRecord> read = parse_set_record(set_record_text(record));
    // Fatal, since the lines below dereference the optional.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, record.source);
    EXPECT_EQ(read->size, record.size);
    EXPECT_EQ(read->modified, record.modified);
    EXPECT_EQ(read->mode, record.mode);
    EXPECT_EQ(read->files, record.files);
    for (const char *text : {"", "not json", "[]", "{}", R"({"source": 3})", R"({"source": ""})"})
        EXPECT_FALSE(parse_set_record(text)) << text;
}

TEST(SetRecord, TheSameSourceIsTheSamePath)
{
    // The system is passed in as an argument, so the rules of all three are checked on whichever
    // machine runs the test.
    const QString path = QStringLiteral("/in/course1/01.mp3");
    EXPECT_TRUE(same_source(path, QStringLiteral("/in/course1/./01.mp3"), OsKind::Other));
    EXPECT_FALSE(same_source(path, QStringLiteral("/in/course2/01.mp3"), OsKind::Other));
    EXPECT_FALSE(same_source(path, QStringLiteral("/in/Course1/01.mp3"), OsKind::Other));
    // Windows and macOS file systems ignore letter case.
    EXPECT_TRUE(same_source(path, QStringLiteral("/in/Course1/01.MP3"), OsKind::Windows));
    EXPECT_TRUE(same_source(QStringLiteral("C:\\in\\01.mp3"), QStringLiteral("c:/in/01.mp3"), OsKind::Windows));
    EXPECT_TRUE(same_source(path, QStringLiteral("/in/Course1/01.MP3"), OsKind::MacOS));
}

} // namespace

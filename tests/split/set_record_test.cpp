/*
 * Checks, on plain name lists with no folder on disk, which outputs belong to a source's stem and
 * how its record file and numbered stem are spelled.
 */
#include "support/printers.h"
#include "outputs/set_record.h"
#include "split/set_record.h"
#include "split/source_names.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// Which files of a folder make the set of "01": the record, the lock, the
// report and the leftovers of a run are never among them.
TEST(SetRecord, TheFilesOfASet)
{
    // "01 (2)" also begins with "01", so a match on the bare prefix would mix the two sets.
    const QStringList names = {
        QStringLiteral(".01.mirdavel-set"), QStringLiteral(".01.lock"), QStringLiteral("01_pieces.csv"),
        QStringLiteral(".mirdavel-abcdefghijkl.01_part1.mp3"), QStringLiteral("01_part1.mp3"),
        QStringLiteral("01_part00002.m4a"), QStringLiteral("01_part3 Intro.mp4"), QStringLiteral("01_part4.wav"),
        QStringLiteral("01 (2)_part1.mp3"), QStringLiteral("01_trim.mp3"), QStringLiteral("01_trim.mp4"),
        QStringLiteral("01_trim.txt"), QStringLiteral("01 (2)_trim.mp3"),
    };
    // With "mp3" given, m4a and mp4 pieces still count but wav does not; zero padding and a title
    // after the number are accepted. The comparison is order-sensitive.
    EXPECT_EQ(set_files(SetKind::Pieces, QStringLiteral("01"), QStringLiteral("mp3"), names),
              (QStringList{QStringLiteral("01_part1.mp3"), QStringLiteral("01_part00002.m4a"),
                           QStringLiteral("01_part3 Intro.mp4")}));
    EXPECT_EQ(set_files(SetKind::Trimmed, QStringLiteral("01"), QStringLiteral("mp3"), names),
              (QStringList{QStringLiteral("01_trim.mp3"), QStringLiteral("01_trim.mp4")}));
    EXPECT_EQ(set_files(SetKind::Pieces, QStringLiteral("01 (2)"), QStringLiteral("mp3"), names),
              QStringList{QStringLiteral("01 (2)_part1.mp3")});
    EXPECT_EQ(outputs::set_record_name(QStringLiteral("01 (2)")), QStringLiteral(".01 (2).mirdavel-set"));
    // The extension is passed in, yet the result carries none.
    EXPECT_EQ(numbered_stem(QStringLiteral("01"), QStringLiteral("mp3"), 3), QStringLiteral("01 (3)"));
}

} // namespace

/*
 * Checks, without any media, how planned and actual bounds become report rows, and how rows become
 * CSV text and a log line. One test formats rows written by hand; the other has the rows built
 * from a plan and a list of muxed pieces.
 */
#include "support/printers.h"
#include "split/piece_report.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

TEST(PieceReport, CsvTextAndDifferences)
{
    std::vector<PieceRow> rows(3);
    rows[0] = {QStringLiteral("a,\"b\".mp3"), 0.0, 5.0, 0.0, 4.95, false, 81920};
    rows[1] = {QStringLiteral("中文.mp3"), 5.0, 10.0, 4.9, 5.2, true, 26214400};
    // Unknown actual values leave their fields empty instead of zero, and the row has no part in
    // the largest difference, which stays 0.1 from the second row.
    rows[2] = {QStringLiteral("c.mp3"), 10.0, 12.0, std::nullopt, std::nullopt, false, std::nullopt};
    EXPECT_NEAR(*row_difference(rows[0]), 0.05, 1e-9);
    EXPECT_NEAR(*row_difference(rows[1]), 0.1, 1e-9);
    EXPECT_FALSE(row_difference(rows[2]));
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "文件名,计划开始,计划结束,实际开始,实际时长,差值,移到静音,大小（字节）\r\n"
        "\"a,\"\"b\"\".mp3\",0.000000,5.000000,0.000000,4.950000,0.050000,否,81920\r\n"
        "中文.mp3,5.000000,10.000000,4.900000,5.200000,0.100000,是,26214400\r\n"
        "c.mp3,10.000000,12.000000,,,,否,\r\n";
    EXPECT_EQ(piece_report_csv(rows), expected);
    EXPECT_EQ(piece_report_line(QStringLiteral("T_pieces.csv"), rows),
              QStringLiteral("[片段清单] T_pieces.csv：写出 3 个片段，与计划最大相差 0.100 秒"));
}

// When fast mode writes fewer pieces than planned, each piece is set
// against the planned start and end nearest to its own.
TEST(PieceReport, FewerPiecesThanPlannedMeetTheNearestPlannedBounds)
{
    const std::vector<Segment> planned = {{0, 2}, {2, 4}, {4, 6}, {6, 8}};
    const std::vector<tools::ListedPiece> muxed = {{QStringLiteral("/o/a_part00001.mp4"), 0.0, 4.04},
                                                   {QStringLiteral("/o/a_part00002.mp4"), 4.04, 8.0}};
    // One flag for each planned segment. The third belongs to the one starting at 4, where the
    // second piece begins, so only that row is marked.
    const std::vector<char> snapped = {0, 0, 1, 0};
    // Gives no value for any file, so the durations must come from the muxed list: 8.0 - 4.04 =
    // 3.96.
    const auto never = [](const QString &) -> std::optional<double> { return std::nullopt; };
    const std::vector<PieceRow> rows =
        piece_rows({QStringLiteral("a_part00001.mp4"), QStringLiteral("a_part00002.mp4")}, planned,
                   snapped, muxed, never);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Segment({rows[0].planned_start, rows[0].planned_end}), Segment({0, 4}));
    EXPECT_EQ(Segment({rows[1].planned_start, rows[1].planned_end}), Segment({4, 8}));
    EXPECT_FALSE(rows[0].snapped);
    EXPECT_TRUE(rows[1].snapped);
    EXPECT_NEAR(*rows[1].actual_duration, 3.96, 1e-9);
}

} // namespace

#include "split/file_plan.h"
#include "tools/probes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mirdavel;
using split::Segment;

namespace {

struct KeyframeCase {
    const char *name;
    std::vector<Segment> pieces;
    std::vector<double> keyframes;
    std::vector<double> starts;
};

class KeyframeBoundStarts : public ::testing::TestWithParam<KeyframeCase> {};

TEST_P(KeyframeBoundStarts, WhereTheMuxerBeginsEachPiece)
{
    const KeyframeCase &c = GetParam();
    const double window_start = c.pieces.front().start;
    EXPECT_EQ(split::keyframe_bound_starts(c.pieces, window_start, c.keyframes, 0.05), c.starts);
}

const std::vector<double> EVERY_2S{0, 2, 4, 6, 8, 10, 12, 14, 16, 18};

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyframeBoundStarts,
    ::testing::Values(
        KeyframeCase{"OnKeyframes", {{0, 4}, {4, 8}, {8, 20}}, EVERY_2S, {0, 4, 8}},
        KeyframeCase{"AtTheNextKeyframe", {{0, 5}, {5, 9}, {9, 20}}, EVERY_2S, {0, 6, 10}},
        // Within the muxer's delta before a keyframe: cut there.
        KeyframeCase{"WithinTheDelta", {{0, 3.97}, {3.97, 20}}, EVERY_2S, {0, 4}},
        // The copy begins at the keyframe before the window, and the cut
        // times count from there.
        KeyframeCase{"AfterAHeadTrim", {{3, 8.667}, {8.667, 14.333}, {14.333, 20}}, EVERY_2S, {2, 8, 14}},
        // One keyframe takes one cut; the next cut takes the next keyframe.
        KeyframeCase{"TwoCutsBeforeOneKeyframe", {{0, 2.5}, {2.5, 3}, {3, 20}}, EVERY_2S, {0, 4, 6}},
        // No keyframe before the window's end: the last cuts fall away.
        KeyframeCase{"NoKeyframeLeft", {{0, 5}, {5, 9}, {9, 10}}, {0, 8}, {0, 8}}),
    [](const ::testing::TestParamInfo<KeyframeCase> &info) { return std::string(info.param.name); });

TEST(KeyframeOutput, KeepsTheKeyPacketsInTimeOrder)
{
    const QString csv = QStringLiteral("0.000000,K_\n0.080000,__\n4.000000,K_D\n2.000000,K_\nN/A,K_\n0.040000,__\n");
    EXPECT_EQ(tools::parse_keyframe_output(csv), (std::vector<double>{0.0, 2.0, 4.0}));
    EXPECT_TRUE(tools::parse_keyframe_output(QString()).empty());
}

} // namespace

/*
 * Checks how ffprobe's chapter JSON becomes a list of chapters in order of start time, and which
 * input is refused with ParseError.
 */
#include "support/printers.h"
#include "common/error.h"
#include "tools/chapters.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::tools;

namespace {

TEST(Chapters, ParsesFfprobesOutput)
{
    struct Case {
        const char *json;
        std::vector<Chapter> expected;
    };
    // A missing list and an empty one both mean no chapters. The entry from 3 to 3 has no length
    // and is dropped, so four entries give three chapters.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"chapters": []})", {}},
        // Out of order, an upper-case tag name, a chapter without tags, one
        // that ends where it starts, times as numbers.
        {R"({"chapters": [
            {"start_time": "5.5", "end_time": "9.0", "tags": {"TITLE": "C"}},
            {"start_time": "0.000000", "end_time": "3.000000", "tags": {"title": "A/B: 中文"}},
            {"start_time": "3", "end_time": "3"},
            {"start_time": 3.0, "end_time": 5.5}]})",
         {{0.0, 3.0, QStringLiteral("A/B: 中文")}, {3.0, 5.5, QString()}, {5.5, 9.0, QStringLiteral("C")}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_chapters_output(QString::fromUtf8(c.json)), c.expected) << c.json;
    // An array at the top and a number for the chapters are valid JSON of the wrong shape, and
    // fail like plain text does.
    for (const char *bad : {"[]", "{\"chapters\": 1}", "not json"})
        EXPECT_THROW(parse_chapters_output(QString::fromUtf8(bad)), ParseError) << bad;
}

} // namespace

#include "support/printers.h"
#include "split/source_names.h"
#include "tools/command_lines.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// Names are built from their parts: nothing in a source's name is read as a
// placeholder, by Qt or by the segment muxer.
TEST(OutputNames, HostileBaseNamesComeThroughEveryBuilderUnchanged)
{
    const QStringList bases = {
        QStringLiteral("a%1b"),     QStringLiteral("Q%2CA"),     QStringLiteral("%%"),
        QStringLiteral("%d"),       QStringLiteral("%05d"),      QStringLiteral("100%"),
        QStringLiteral("-x"),       QStringLiteral("a:b"),       QStringLiteral("it's \"q\""),
        QStringLiteral("two  spaces "), QStringLiteral("中文 名"), QString(200, QLatin1Char('n')),
    };
    for (const QString &base : bases) {
        EXPECT_EQ(piece_name(base, 12, QStringLiteral("mp3")), base + QStringLiteral("_part12.mp3"));
        EXPECT_EQ(tools::_pattern_to_first_file(segment_pattern_name(base, QStringLiteral("mkv")), 7),
                  base + QStringLiteral("_part00007.mkv"));
        EXPECT_EQ(trim_name(base, QStringLiteral("m4a")), base + QStringLiteral("_trim.m4a"));

        const std::vector<StemChoice> stems =
            distinct_stems({QStringLiteral("/in/") + base + QStringLiteral(".mp3"),
                            QStringLiteral("/in/") + base + QStringLiteral(".wav")},
                           {QStringLiteral("/out"), QStringLiteral("/out")}, OsKind::Other);
        ASSERT_EQ(stems.size(), 2u);
        EXPECT_EQ(stems[0].stem, base);
        EXPECT_EQ(stems[1].stem, base + QStringLiteral(" (2)"));
        EXPECT_TRUE(renamed_twin_line(base + QStringLiteral(".wav"), stems[1].stem)
                        .contains(QStringLiteral("“") + base + QStringLiteral(" (2)”")));
    }
}

} // namespace

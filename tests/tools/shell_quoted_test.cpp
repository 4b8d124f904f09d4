/*
 * Quotes a list of arguments into one command line, splits it back into words and expects the same
 * list.
 */
#include "support/printers.h"
#include "support/shell_words.h"
#include "tools/shell_quoting.h"

#include <gtest/gtest.h>

using namespace mirdavel;

namespace {

TEST(ShellQuoted, ReadsBackAsTheSameWords)
{
    // The empty argument must come back as a word of its own, not vanish between spaces.
    const QStringList args = {QStringLiteral("/usr/bin/ffmpeg"), QStringLiteral("-i"),
                              QStringLiteral("/m/it's a \"song\" $HOME.mp3"), QString(),
                              QStringLiteral("50% off"), QStringLiteral("中文.mp3"), QStringLiteral("a\\b")};
    EXPECT_EQ(test_support::shell_words(tools::shell_quoted(args)), args);
    // Pins the exact text, since a round trip would also pass if plain words were quoted
    // needlessly.
    EXPECT_EQ(tools::shell_quoted({QStringLiteral("-ss"), QStringLiteral("1.500")}), QStringLiteral("-ss 1.500"));
}

} // namespace

#pragma once

#include <QString>

#include <vector>

// Media with chapters, written by the real ffmpeg from a metadata file.
namespace test_support {

struct ChapterMark {
    double start = 0.0;
    double end = 0.0;
    QString title;
};

// A tone (m4a, m4b: AAC) or testsrc video with a tone (mp4, mkv) of
// `seconds`, carrying `chapters`.
void make_chaptered(const QString &path, double seconds, const std::vector<ChapterMark> &chapters);

// The chapters used by the tests: a title with "/", ":" and Chinese, an
// empty title, and a plain one, over 9 seconds.
std::vector<ChapterMark> sample_chapters();

} // namespace test_support

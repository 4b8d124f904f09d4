#pragma once

#include "split/split_plan.h"
#include "tools/chapters.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace mirdavel::split {

// Titles longer than this are cut (in characters, never inside one).
inline constexpr qsizetype MAX_TITLE_CHARS = 120;

// A chapter title as a part of a file name that every system accepts: no
// / \ : * ? " < > |, no control characters, no leading or trailing space or
// trailing dot, at most MAX_TITLE_CHARS characters. An empty result becomes
// "章节 <number>".
QString safe_title(const QString &title, std::int64_t number);

// The pieces of a cut at chapters, with their titles made safe, in order.
struct ChapterPlan {
    SplitPlan plan;
    std::vector<QString> titles;
};

// The chapters within the trim window, as a plan of `fast` mode (the
// chapter starts as boundaries from the window's start: the first piece
// begins at the window's start) or of the other modes (each chapter cut to
// the window). Chapters that hold less than the shortest piece inside the
// window are left out. Throws Error for a file without chapters, or with
// none inside the window.
ChapterPlan build_chapter_plan(bool fast, const std::vector<tools::Chapter> &chapters,
                               const TrimWindow &window, const PlanLimits &limits = {});

} // namespace mirdavel::split

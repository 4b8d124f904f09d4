#pragma once

#include "common/os_kind.h"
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
// "章节 <number>". `cut`, when given, tells whether the title was cut.
QString safe_title(const QString &title, std::int64_t number, bool *cut = nullptr);

// The pieces of a cut at chapters, with their titles made safe, in order.
struct ChapterPlan {
    SplitPlan plan;
    std::vector<QString> titles;
    // Whether a title was cut (to MAX_TITLE_CHARS, or by fit_titles).
    bool titles_cut = false;
};

// Cuts the titles that measure more than `room` (split::title_room) between
// two characters, without a trailing space or dot; a title with no room
// for one character becomes empty (its piece keeps its numbered name).
void fit_titles(ChapterPlan &chapters, qsizetype room, OsKind os = current_os());

// The chapters within the trim window, as a plan of `fast` mode (the
// chapter starts as boundaries from the window's start: the first piece
// begins at the window's start) or of the other modes (each chapter cut to
// the window). Chapters that hold less than the shortest piece inside the
// window are left out. Throws Error for a file without chapters, or with
// none inside the window.
ChapterPlan build_chapter_plan(bool fast, const std::vector<tools::Chapter> &chapters,
                               const TrimWindow &window, const PlanLimits &limits = {});

} // namespace mirdavel::split

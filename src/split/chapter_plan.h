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
// The same, empty where safe_title names the chapter by its number.
QString safe_title_text(const QString &title, bool *cut = nullptr);

// The pieces of a cut at chapters, with their titles made safe, in order.
struct ChapterPlan {
    SplitPlan plan;
    std::vector<QString> titles;
    // Each piece's number (its chapter's own, or its place in the list).
    std::vector<std::int64_t> numbers;
    // Cue tracks are named "<stem>_part<NN> <title>" in every mode, their
    // numbers padded to this many digits; 0: the mode's numbered names.
    int number_width = 0;
    // Whether a title was cut (to MAX_TITLE_CHARS, or by fit_titles).
    bool titles_cut = false;
    // Each piece's title as its tags show it (whole, as the file or sheet
    // gives it; empty for an untitled chapter), and a cue track's performer.
    std::vector<QString> tag_titles;
    std::vector<QString> performers;
};

// Cuts the titles that measure more than `room` (split::title_room) between
// two characters, without a trailing space or dot; a title with no room
// for one character becomes empty (its piece keeps its numbered name).
void fit_titles(ChapterPlan &chapters, qsizetype room, OsKind os = current_os());

// The name of chapter `at`'s piece, from the name the mode numbered it
// with ("Talk_part3.mp3", "Talk_part00003.mp3"): that name with the title,
// or for a plan with a number width "<stem>_part<NN> <title>.<extension>".
QString chapter_piece_name(const ChapterPlan &chapters, std::size_t at, const QString &numbered_name,
                           const QString &stem);

// The digits cue track numbers are padded to: two, or as many as the
// largest number has.
int cue_number_width(const std::vector<tools::Chapter> &tracks);

// The chapters within the trim window, as a plan of `fast` mode (the
// chapter starts as boundaries from the window's start: the first piece
// begins at the window's start) or of the other modes (each chapter cut to
// the window). Chapters that hold less than the shortest piece inside the
// window are left out. Throws Error for a file without chapters, or with
// none inside the window.
// An untitled chapter is named "章节 <number>", or with `name_untitled`
// off (cue tracks) by its number alone.
ChapterPlan build_chapter_plan(bool fast, const std::vector<tools::Chapter> &chapters,
                               const TrimWindow &window, const PlanLimits &limits = {},
                               bool name_untitled = true);

} // namespace mirdavel::split

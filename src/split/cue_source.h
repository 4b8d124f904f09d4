#pragma once

#include "split/cue_sheet.h"
#include "tools/chapters.h"

#include <QString>
#include <QStringList>

#include <vector>

// A source cut at a cue sheet: the sheet that belongs to it and the audio
// its tracks are cut from.
namespace mirdavel::split {

// One audio file of a sheet and its tracks as titled time ranges of it.
// Each track runs from its INDEX 01 to the next track's INDEX 01 in the same
// file, so a pregap (INDEX 00) stays with the track before, as players
// play it; the first track of a file also takes what lies before its
// INDEX 01, and the last runs to the file's end: nothing of a file is
// left out.
struct CueAudio {
    QString path;
    std::vector<tools::Chapter> tracks;
    CueFile file; // the sheet's FILE the tracks are read from
};

struct CueSource {
    QString sheet_path;
    QString encoding;
    CueSheet sheet;
    std::vector<CueAudio> audio;
    // "[提示]" lines: a FILE that is not there and what was used instead.
    QStringList notes;
};

// The tracks of a sheet's FILE as chapters, numbered as the sheet numbers them.
std::vector<tools::Chapter> cue_tracks_as_chapters(const CueFile &file);

// The sheet and audio of a source. A sheet given as the source names its
// audio with FILE; a FILE that is not there is looked for under its own
// base name with another media extension, then (for a sheet of one FILE)
// as the sheet's base name with a media extension, and a note says so. A
// media file takes "<base>.cue" beside it, or else the one sheet in its
// folder whose FILE names it; a sheet of one FILE gives all its tracks to
// it whatever that FILE says (noted when the names differ), a sheet of
// several the tracks of the FILE that names it. Throws Error when no sheet
// or no audio is found.
CueSource resolve_cue_source(const QString &source_path);

// Throws Error when a track of `audio` starts at, past or too near the end
// of its `duration` seconds to make a piece: the sheet was written for other
// audio, and its last tracks would be lost without a word.
void check_tracks_fit(const CueAudio &audio, double duration);

} // namespace mirdavel::split

#pragma once

#include <QByteArray>
#include <QString>

// The Info (Xing) frame that ffmpeg's MP3 muxer writes at the start of a
// piece, and the LAME tag in it: the encoder delay a player skips before
// the first sample (with the decoder's own 529) and the padding it drops
// after the last one.
namespace mirdavel::tools {

// Where the LAME tag lies in `head` (the file's first bytes): the offset of
// its first byte, or -1 without one.
qsizetype mp3_lame_tag_offset(const QByteArray &head);

// Whether an MP3 file's Info frame holds a LAME tag.
bool has_mp3_lame_tag(const QString &path);

// Blanks the LAME tag of an MP3 file's Info frame, in place (the frame
// keeps its frame count and seek table), and tells whether it had one. A
// piece copied from the middle of a stream begins with the frame the piece
// before it ended on: a LAME tag makes every player skip at least 529
// samples there, and the segment muxer (and a copy of the piece) take the
// skip of the stream's last frame for its encoder delay, which ffmpeg's MP3
// muxer writes as 3567 samples. Without the tag nothing is skipped, and a
// piece that reaches the source's end keeps its padding (under a frame).
bool drop_mp3_lame_tag(const QString &path);

} // namespace mirdavel::tools

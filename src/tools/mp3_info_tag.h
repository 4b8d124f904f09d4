#pragma once

#include <QByteArray>
#include <QString>

// The Info (Xing) frame that ffmpeg's MP3 muxer writes at the start of a
// piece, with its LAME tag: the encoder delay a player skips before the
// first sample and the padding it drops after the last one.
namespace mirdavel::tools {

// Where the 12-bit encoder delay of the LAME tag lies in `head` (the
// file's first bytes): the offset of its first byte, or -1 without one.
qsizetype mp3_delay_offset(const QByteArray &head);

// Sets the LAME tag's encoder delay of an MP3 file to 0, in place, and
// tells whether it held another. A piece copied from the middle of a
// stream starts with no encoder delay, yet the segment muxer takes the
// first skip it meets, that of the source's last frame, for its delay; a
// player would then drop the piece's first thousands of samples. A file
// without a LAME tag is left as it is.
bool clear_mp3_encoder_delay(const QString &path);

} // namespace mirdavel::tools

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The Info (Xing) frame that ffmpeg's MP3 muxer writes at the start of a
// piece, with its LAME tag: the encoder delay a player skips before the
// first sample and the padding it drops after the last one.
namespace mirdavel::tools {

// Where the 12-bit encoder delay of the LAME tag lies in `head` (the
// file's first bytes): the offset of its first byte, or -1 without one.
qsizetype mp3_delay_offset(const QByteArray &head);

// The LAME tag's encoder delay of an MP3 file in samples; none without a
// tag (or a file that cannot be read).
std::optional<int> mp3_encoder_delay(const QString &path);

// Sets the LAME tag's encoder delay of an MP3 file to 0, in place, and
// tells whether it held another. A piece copied from the middle of a
// stream starts with no encoder delay, yet the segment muxer takes the
// skip of the stream's last frame for its delay (ffmpeg's MP3 muxer reads
// a skip of 0 there as 3567 samples), which a player would drop from the
// piece's start. A file without a LAME tag is left as it is.
bool clear_mp3_encoder_delay(const QString &path);

} // namespace mirdavel::tools

#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Pieces under a size: the limit as the user types it, and how many pieces
// a file is cut into so that each fits.
namespace mirdavel::split {

// A limit below this leaves no room for a container's headers and a few
// frames: every piece would fail it.
inline constexpr std::int64_t MIN_SIZE_LIMIT = 64 * 1024;
// Beyond this a limit is a slip (no upload limit is a petabyte).
inline constexpr std::int64_t MAX_SIZE_LIMIT = std::int64_t{1} << 50;
// Cuts that still leave a piece over the limit are made again at most this
// many times in all, each with more pieces.
inline constexpr int MAX_SIZE_PASSES = 4;

// "25M", "1.5G", "700K", "1048576": a number with an optional unit K, M or
// G (powers of 1024, either case, optionally followed by "B" or "iB"), in
// whole bytes rounded down. Plain bytes are a whole number. None for any
// other text, or for a size below 1 byte or above MAX_SIZE_LIMIT.
std::optional<std::int64_t> parse_byte_size(const QString &text);

// "25M", "1.5G", "700K", "900 B": a size for a log line, with the largest
// unit it reaches and at most two decimals.
QString byte_size_text(std::int64_t bytes);

// The bytes a piece may plan to hold under `limit`: less than the limit,
// for the container's headers and the uneven spread of the bytes.
double usable_bytes(std::int64_t limit);

// How many equal pieces `window_seconds` of a source of `source_seconds`
// and `source_bytes` need so that each fits under `limit`, at the source's
// mean rate (its size over its duration). At least 1.
std::int64_t pieces_for_size(double window_seconds, double source_seconds, std::int64_t source_bytes,
                             std::int64_t limit);

// After a cut of `count` pieces whose largest wrote `largest` bytes: the
// count for the next cut, at the rate of that piece, and at least one more.
std::int64_t next_piece_count(std::int64_t count, std::int64_t largest, std::int64_t limit);

} // namespace mirdavel::split

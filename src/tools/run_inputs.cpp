/*
 * Looks up the ffmpeg executable through the platform layer and copies a source with only its path
 * replaced, leaving the caller's object unchanged.
 */
#include "tools/run_inputs.h"

#include "platform/paths.h"
#include "platform/tool_locator.h"

namespace mirdavel::tools {

QString find_ffmpeg()
{
    return platform::require_tool(platform::_find_bin(QStringLiteral("ffmpeg.exe")), QStringLiteral("ffmpeg"));
}

CopySource absolute_source(const CopySource &src)
{
    CopySource absolute = src;
    absolute.path = platform::absolute_media_path(src.path);
    return absolute;
}

} // namespace mirdavel::tools

#pragma once

namespace mirdavel {

// The operating-system rules (folders, path forms, messages) are pure
// functions of this value, so the Windows and macOS rules are tested anywhere.
enum class OsKind { Windows, MacOS, Other };

constexpr OsKind current_os()
{
#if defined(Q_OS_WIN) || defined(_WIN32)
    return OsKind::Windows;
#elif defined(Q_OS_MACOS) || defined(__APPLE__)
    return OsKind::MacOS;
#else
    return OsKind::Other;
#endif
}

} // namespace mirdavel

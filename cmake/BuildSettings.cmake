# One target carries the settings every Mirdavel target builds with.
add_library(mirdavel_build_settings INTERFACE)
target_compile_features(mirdavel_build_settings INTERFACE cxx_std_20)

# Every user-visible text must be a deliberate UTF-8 literal.
target_compile_definitions(mirdavel_build_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

if(MSVC)
  # /utf-8 keeps the Chinese texts intact in a Windows build.
  target_compile_options(mirdavel_build_settings INTERFACE /utf-8 /permissive- /W4 /Zc:__cplusplus)
else()
  target_compile_options(mirdavel_build_settings INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough)
endif()

if(MIRDAVEL_SANITIZE)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(mirdavel_build_settings INTERFACE ${sanitizers})
  target_link_options(mirdavel_build_settings INTERFACE ${sanitizers})
endif()

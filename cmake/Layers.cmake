# One static library per folder of src/, each linked only to the layers it
# may use. The table of who may use whom also drives the include check, so
# an include in the wrong direction fails the build.

set(MIRDAVEL_LAYER_TABLE "" CACHE INTERNAL "")

# mirdavel_layer(<folder> [USES <layer>...] [LIBS <other targets>...] SOURCES <files>...)
function(mirdavel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;LIBS;SOURCES")
  add_library(${name} STATIC ${arg_SOURCES})
  # Headers are named from src/ ("tools/probes.h") wherever they are used.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${arg_USES} ${arg_LIBS})
  set(entry "${name}:${arg_USES}")
  string(REPLACE ";" "," entry "${entry}")
  set(table ${MIRDAVEL_LAYER_TABLE})
  list(APPEND table "${entry}")
  set(MIRDAVEL_LAYER_TABLE "${table}" CACHE INTERNAL "")
endfunction()

# Writes the table for the check script; call after every layer is declared.
function(mirdavel_layer_check)
  set(table_file "${CMAKE_BINARY_DIR}/layer_table.txt")
  string(REPLACE ";" "\n" lines "${MIRDAVEL_LAYER_TABLE}")
  file(WRITE "${table_file}" "${lines}\n")
  set(check_command ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/src
      -DTABLE=${table_file} -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
  add_custom_target(layer_check ALL COMMAND ${check_command}
    COMMENT "Checking that every include goes down the layers" VERBATIM)
  set(MIRDAVEL_LAYER_CHECK_COMMAND "${check_command}" PARENT_SCOPE)
endfunction()

# Fails when a file in src/<layer>/ includes a header of a layer it may not
# use. Run with -DSOURCE_DIR=<folder of the layers> -DTABLE=<table file>;
# each table line is "<layer>:<layer it may use>,<...>".

file(STRINGS "${TABLE}" rows)
set(layers "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^([^:]+):(.*)$" _ "${row}")
  set(layer "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" uses "${CMAKE_MATCH_2}")
  list(APPEND layers "${layer}")
  set(uses_${layer} ${uses})
endforeach()

set(problems "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"([^\"/]+)/([^\"]+)\"" _ "${line}")
      set(target "${CMAKE_MATCH_1}")
      if(target STREQUAL "" OR target STREQUAL layer)
        continue()
      endif()
      list(FIND layers "${target}" known)
      list(FIND uses_${layer} "${target}" allowed)
      if(known GREATER_EQUAL 0 AND allowed LESS 0)
        string(APPEND problems "  ${file} includes ${CMAKE_MATCH_1}/${CMAKE_MATCH_2}: ${layer}/ may use only ${uses_${layer}}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the direction of the layers:\n${problems}")
endif()

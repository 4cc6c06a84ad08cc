# tvek_add_plugin(<target> SOURCES <src>... [OUTPUT_NAME <name>]
#                 [OUTPUT_DIRECTORY <dir>])
#
# Builds a plugin: a shared object named <name>.tvk (no "lib" prefix) with
# hidden visibility, so that only the entry points that TVEKPlugin.h marks
# TVEK_PLUGIN_EXPORT leave it. Links TVEK::TVEK for the headers and the
# library's functions.
include_guard(GLOBAL)

function(tvek_add_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "tvek_add_plugin(${target}): SOURCES is required")
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE TVEK::TVEK)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".tvk"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()

# tvek_add_plugin(<target> SOURCES <src>... [OUTPUT_NAME <name>]
#                 [OUTPUT_DIRECTORY <dir>])
#
# Builds a plugin: a shared object named <name>.tvk (no "lib" prefix) with
# hidden visibility, so that only the entry points that TVEKPlugin.h marks
# TVEK_PLUGIN_EXPORT leave it. Links TVEK::TVEK for the headers and the
# library's functions. The linker warns about symbols that nothing defines
# (a misspelt TVEK function shows at build time, not when the simulator
# loads the plugin), and the plugin carries no run path: the simulator has
# loaded libTVEK.so before any plugin.
#
# tvek_add_plugin_test(<name> PLUGIN <target> [SCRIPT <file>] [FRAMES <n>])
#
# A test that runs the plugin in tvek-host, alone in a simulator folder made
# for the test, with the script and the number of frames given; it passes
# when tvek-host's exit status is 0 (see tvek-host --help).
#
# tvek_add_plugin_validation(<target> STRICTNESS <1..5> [NAME <test>] [SEED <n>]
#                            [FRAMES <n>] [CYCLES <n>])
#
# A test, named <target>Validation unless NAME says otherwise, that runs
# tvek-validate on the plugin with the checks of that strictness and below;
# it passes when every check passes (see tvek-validate --help and --list).
# Without SEED each run picks its own and prints it with any failure; FRAMES
# and CYCLES make the checks shorter or longer.
include_guard(GLOBAL)

set(_TVEK_PLUGIN_TEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TVEKPluginTest.cmake)

function(tvek_add_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "tvek_add_plugin(${target}): SOURCES is required")
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE TVEK::TVEK)
  target_link_options(${target} PRIVATE -Wl,-z,defs -Wl,--warn-unresolved-symbols)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".tvk"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    SKIP_BUILD_RPATH ON
    INSTALL_RPATH "")
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()

function(tvek_add_plugin_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PLUGIN;SCRIPT;FRAMES" "")
  if(NOT ARG_PLUGIN)
    message(FATAL_ERROR "tvek_add_plugin_test(${name}): PLUGIN is required")
  endif()
  if(TARGET TVEK::tvek-host)
    set(host $<TARGET_FILE:TVEK::tvek-host>)
  else()
    set(host $<TARGET_FILE:tvek-host>)
  endif()
  set(script "")
  if(ARG_SCRIPT)
    get_filename_component(script ${ARG_SCRIPT} ABSOLUTE)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DHOST=${host} -DPLUGIN=$<TARGET_FILE:${ARG_PLUGIN}>
            -DSIM=${CMAKE_CURRENT_BINARY_DIR}/${name}.sim -DSCRIPT=${script}
            -DFRAMES=${ARG_FRAMES} -P ${_TVEK_PLUGIN_TEST_SCRIPT})
endfunction()

function(tvek_add_plugin_validation target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "STRICTNESS;NAME;SEED;FRAMES;CYCLES" "")
  if(NOT ARG_STRICTNESS MATCHES "^[1-5]$")
    message(FATAL_ERROR "tvek_add_plugin_validation(${target}): STRICTNESS 1 to 5 is required")
  endif()
  if(TARGET TVEK::tvek-validate)
    set(validator $<TARGET_FILE:TVEK::tvek-validate>)
  else()
    set(validator $<TARGET_FILE:tvek-validate>)
  endif()
  set(name ${target}Validation)
  if(ARG_NAME)
    set(name ${ARG_NAME})
  endif()
  set(options --strictness ${ARG_STRICTNESS})
  foreach(knob SEED FRAMES CYCLES)
    if(DEFINED ARG_${knob})
      string(TOLOWER ${knob} option)
      list(APPEND options --${option} ${ARG_${knob}})
    endif()
  endforeach()
  add_test(NAME ${name} COMMAND ${validator} $<TARGET_FILE:${target}> ${options})
endfunction()

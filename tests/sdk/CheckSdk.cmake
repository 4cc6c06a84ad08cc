# Installs the SDK from a build tree into a scratch prefix, builds a plugin
# author's project against it with find_package(TVEK), and checks that the
# plugin is named <target>.tvk, exports nothing but its entry points and
# carries no run path, that the link warned about an undefined function, and
# that the project's tvek_add_plugin_test and tvek_add_plugin_validation pass
# under ctest, the installed tvek-validate with the installed examples
# beside the plugin.
#   -DBUILD_DIR=<the project's build tree> -DSOURCE_DIR=<tests/sdk> -DWORK_DIR=<scratch>
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer
                RESULT_VARIABLE rc OUTPUT_VARIABLE built ERROR_VARIABLE built)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the plugin project did not build:\n${built}")
endif()
if(NOT built MATCHES "TVEKNoSuchFunction")
  message(FATAL_ERROR "the link did not warn about TVEKNoSuchFunction:\n${built}")
endif()

set(plugin ${WORK_DIR}/consumer/SdkPlugin.tvk)
if(NOT EXISTS ${plugin})
  message(FATAL_ERROR "no ${plugin}")
endif()
execute_process(COMMAND nm -D --defined-only ${plugin} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${plugin}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(name MATCHES "^_" )  # linker-made markers such as _init / _fini
    continue()
  endif()
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
set(expected TvekPluginDisable TvekPluginEnable TvekPluginReceiveMessage TvekPluginStart
             TvekPluginStop)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "the plugin exports [${exported}], expected [${expected}]")
endif()
execute_process(COMMAND readelf -d ${plugin} OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "RUNPATH|RPATH")
  message(FATAL_ERROR "the plugin carries a run path:\n${dynamic}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/consumer --output-on-failure -V
                RESULT_VARIABLE rc OUTPUT_VARIABLE tested ERROR_VARIABLE tested)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the plugin's tests failed:\n${tested}")
endif()
foreach(seen "SdkPluginValidation" "tvek-validate: timing (level 5): passed"
             "tvek-validate: messages (level 4): passed"
             "tvek-validate: beside it at levels 4 and 5: the plugins of ${WORK_DIR}/prefix/share/TVEK/examples/plugins")
  string(FIND "${tested}" "${seen}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no \"${seen}\" in the plugin's tests:\n${tested}")
  endif()
endforeach()
message(STATUS "SDK plugin built, exports only its entry points, passes its tvek-host test and its validation")

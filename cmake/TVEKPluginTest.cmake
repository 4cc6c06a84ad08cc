# Run by the tests of tvek_add_plugin_test: a fresh simulator folder with the
# one plugin in it, then tvek-host on it.
#   -DHOST=<tvek-host> -DPLUGIN=<the .tvk> -DSIM=<folder> [-DSCRIPT=<file>] [-DFRAMES=<n>]
file(REMOVE_RECURSE ${SIM})
file(MAKE_DIRECTORY ${SIM}/Resources/plugins)
file(COPY ${PLUGIN} DESTINATION ${SIM}/Resources/plugins)
set(arguments ${SIM})
if(FRAMES)
  list(APPEND arguments ${FRAMES})
endif()
if(SCRIPT)
  list(APPEND arguments --script ${SCRIPT})
endif()
execute_process(COMMAND ${HOST} ${arguments} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tvek-host ended with status ${status}")
endif()

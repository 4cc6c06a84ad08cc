# TvekValidateToolTest runs tvek-validate on fixture plugins. And every
# example plugin passes every check, at strictness 5: with fewer frames and
# load cycles than a plugin author's default, to keep CI quick.
target_compile_definitions(TvekValidateToolTest PRIVATE
  TVEK_VALIDATE_PATH="$<TARGET_FILE:tvek-validate>"
  $<$<BOOL:${TVEK_SANITIZE}>:TVEK_SANITIZED>)
add_dependencies(TvekValidateToolTest tvek-validate tvek_examples)

get_property(example_targets DIRECTORY ${PROJECT_SOURCE_DIR}/examples PROPERTY BUILDSYSTEM_TARGETS)
foreach(target IN LISTS example_targets)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "MODULE_LIBRARY")
    continue()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  add_test(NAME ValidateExample.${name}
           COMMAND tvek-validate $<TARGET_FILE:${target}> --strictness 5 --frames 30 --cycles 10
                   --seed 1)
  # A tool's run (its checks time and count what they watch), not the
  # library in the test's process: memcheck leaves it out.
  set_tests_properties(ValidateExample.${name} PROPERTIES LABELS tool)
endforeach()

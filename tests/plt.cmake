# The library's calls to its own exports must not go through the PLT:
# tools/check-plt reads the built library's relocations.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND CMAKE_READELF)
  add_test(NAME InternalCallsBindLocally
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check-plt
            $<TARGET_FILE:TVEK> --readelf ${CMAKE_READELF})
  set_tests_properties(InternalCallsBindLocally PROPERTIES LABELS tool)
else()
  message(STATUS "InternalCallsBindLocally not registered: needs python3 and readelf")
endif()

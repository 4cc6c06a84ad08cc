# The pass-through exports must stay two-instruction jumps through their host
# slot: tools/check-passthrough disassembles the built library and compares
# every export with its row in Src/TVEKPassThrough.def.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND CMAKE_OBJDUMP AND CMAKE_NM)
  add_test(NAME PassThroughDisassembly
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check-passthrough
            $<TARGET_FILE:TVEK>
            --def ${PROJECT_SOURCE_DIR}/Src/TVEKPassThrough.def
            --objdump ${CMAKE_OBJDUMP} --nm ${CMAKE_NM})
  set_tests_properties(PassThroughDisassembly PROPERTIES LABELS tool)
else()
  message(STATUS "PassThroughDisassembly not registered: needs python3, objdump and nm")
endif()

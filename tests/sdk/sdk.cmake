add_test(NAME SdkInstallAndBuildPlugin
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/sdk-check
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckSdk.cmake)
set_tests_properties(SdkInstallAndBuildPlugin PROPERTIES LABELS tool)

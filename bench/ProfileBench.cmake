# tvek-profile-bench: a frame of 100 plugins with and without tvek-host's
# profiler (ProfileBench.cpp).
tvek_add_plugin(tvek_profile_bench_plugin SOURCES ProfileBenchPlugin.c
                OUTPUT_NAME tvek_profile_bench OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugins)
target_link_libraries(tvek_profile_bench_plugin PRIVATE ${CMAKE_DL_LIBS})
add_executable(tvek-profile-bench ProfileBench.cpp)
target_link_libraries(tvek-profile-bench PRIVATE tvek_tool benchmark::benchmark)
target_compile_options(tvek-profile-bench PRIVATE -Wall -Wextra)
target_compile_definitions(tvek-profile-bench PRIVATE
  TVEK_PROFILE_BENCH_PLUGIN="$<TARGET_FILE:tvek_profile_bench_plugin>")
add_dependencies(tvek-profile-bench tvek_profile_bench_plugin)

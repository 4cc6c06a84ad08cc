# TvekHostToolTest runs the tvek-host program on the examples and on
# fixture plugins.
target_compile_definitions(TvekHostToolTest PRIVATE
  TVEK_HOST_PATH="$<TARGET_FILE:tvek-host>"
  TVEK_SIM_DIR="${TVEK_SIM_DIR}")
add_dependencies(TvekHostToolTest tvek-host tvek_examples)

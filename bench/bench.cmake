# Benchmark helpers: the bare walks that set the speed targets and the tree generator.
# bench/run.sh builds and runs them; nothing here is a test.
add_executable(bare_walk ${CMAKE_CURRENT_LIST_DIR}/bare_walk.c)
target_compile_options(bare_walk PRIVATE -O2)
add_executable(gen_tree ${CMAKE_CURRENT_LIST_DIR}/gen_tree.c)
add_executable(linear_bench ${CMAKE_CURRENT_LIST_DIR}/linear_bench.cpp)
target_link_libraries(linear_bench PRIVATE ornivo_core)

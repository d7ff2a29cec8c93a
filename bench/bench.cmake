# The benchmark programs, built only with ORNIVO_BUILD_BENCH; nothing here is a test.
# The bare walks that set the speed targets and the tree generator (bench/run.sh runs them).
add_executable(bare_walk ${CMAKE_CURRENT_LIST_DIR}/bare_walk.c)
target_compile_options(bare_walk PRIVATE -O2)
add_executable(gen_tree ${CMAKE_CURRENT_LIST_DIR}/gen_tree.c)

# Run by hand: the in-process walk on a warm tree, a large listing appearing in the viewer, a
# whole picture export on a generated results file, and a build started from the window.
add_executable(walk_bench ${CMAKE_CURRENT_LIST_DIR}/walk_bench.cpp)
target_link_libraries(walk_bench PRIVATE ornivo_engine)
add_executable(viewer_bench ${CMAKE_CURRENT_LIST_DIR}/viewer_bench.cpp)
target_link_libraries(viewer_bench PRIVATE ornivo_views)
add_executable(picture_bench ${CMAKE_CURRENT_LIST_DIR}/picture_bench.cpp)
target_link_libraries(picture_bench PRIVATE ornivo_views)
add_executable(ornivo-window-bench ${CMAKE_SOURCE_DIR}/app/WindowBench.cpp)
target_link_libraries(ornivo-window-bench PRIVATE ornivo_app)
add_executable(linear_bench ${CMAKE_CURRENT_LIST_DIR}/linear_bench.cpp)
target_link_libraries(linear_bench PRIVATE ornivo_engine)

# The network bench (bench/net.sh): a mirror that delays every request, and the mount's ceiling,
# a 64-thread statx of the whole tree. slowfs needs libfuse3; without it the rest still builds.
add_executable(par_stat ${CMAKE_CURRENT_LIST_DIR}/par_stat.c)
target_compile_options(par_stat PRIVATE -O2)
target_link_libraries(par_stat PRIVATE Threads::Threads)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(FUSE3 QUIET IMPORTED_TARGET fuse3)
endif()
if(FUSE3_FOUND)
  add_executable(slowfs ${CMAKE_CURRENT_LIST_DIR}/slowfs.c)
  target_compile_options(slowfs PRIVATE -O2)
  target_link_libraries(slowfs PRIVATE PkgConfig::FUSE3 Threads::Threads)
else()
  message(STATUS "libfuse3 not found through pkg-config (Debian: libfuse3-dev): slowfs is not built")
endif()

# Picture export of a results file (drawing with Qt, encoding with libjpeg).
target_sources(ornivo_gui PRIVATE PictureExport.h PictureExport.cpp JpegWriter.h JpegWriter.cpp)

# Speed of a whole export on a generated results file (not a test: run by hand).
add_executable(picture_bench ${CMAKE_SOURCE_DIR}/bench/picture_bench.cpp)
target_link_libraries(picture_bench PRIVATE ornivo_gui)

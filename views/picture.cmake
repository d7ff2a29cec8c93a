# Picture export of a results file (drawing with Qt, encoding with libjpeg).
target_sources(ornivo_gui PRIVATE PictureExport.h PictureExport.cpp JpegWriter.h JpegWriter.cpp)

# The Settings window (TForm5) and the writer of the file managers' folder entry.
target_sources(ornivo_core PRIVATE FolderMenu.h FolderMenu.cpp)
target_sources(ornivo_gui PRIVATE Unit5.h Unit5.cpp)

# The Settings window (TForm5); the folder-menu entry it writes is in platform/.
target_sources(ornivo_gui PRIVATE Unit5.h Unit5.cpp)

// Records its arguments (NUL after each) in $ORNIVO_PROBE_OUT.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* out = std::getenv("ORNIVO_PROBE_OUT");
    if (!out)
        return 2;
    FILE* f = std::fopen(out, "wb");
    if (!f)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
    return std::fclose(f) == 0 ? 0 : 4;
}

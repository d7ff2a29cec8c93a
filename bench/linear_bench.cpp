// Growth of the two text clean-ups that once were quadratic: the type-text clean-up with many
// blanks before ";" and the settings store's parse of long continued hex data. Each size is
// timed, then twice that size; a linear cost about doubles, a quadratic one quadruples.
//   linear_bench [BASE]   BASE: blanks of the first size (default 40000); exits 1 when a
//                         doubling costs more than three times as much.
#include "engine/BuildOptions.h"
#include "platform/linux/RegistryFileKey.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

namespace
{

double TimeCleanUp(int blanks)
{
    const QString text = QStringLiteral("a") + QString(blanks, QLatin1Char(' ')) + u';' + u'b';
    QElapsedTimer timer;
    timer.start();
    const QString cleaned = ornivo::CleanTypeText(text);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (cleaned != QLatin1String("a;b"))
        std::exit(2);
    return ms;
}

double TimeStoreParse(int lines)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n\"v\"=hex(3):00");
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral(",\\\n  00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12");
    text += u'\n';
    std::vector<std::pair<QString, ornivo::RegistryFileKey::Value>> values;
    QElapsedTimer timer;
    timer.start();
    const bool ok = ornivo::RegistryFileKey::parse(text, values, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!ok || values.size() != 1)
        std::exit(2);
    return ms;
}

bool Report(const char* what, int size, double small, double large)
{
    const double ratio = large / std::max(small, 0.001);
    std::printf("%-22s %8d: %9.2f ms   x2: %9.2f ms   ratio %.1f\n", what, size, small, large,
                ratio);
    return ratio <= 3.0 || large < 5.0; // below 5 ms the timer's noise decides the ratio
}

} // namespace

int main(int argc, char** argv)
{
    const int base = argc > 1 ? std::atoi(argv[1]) : 40000;
    bool linear = Report("type-text clean-up", base, TimeCleanUp(base), TimeCleanUp(2 * base));
    // About 60 bytes a line: base / 2 lines make a file of some megabytes at the default.
    const int lines = base / 2;
    linear = Report("store parse (lines)", lines, TimeStoreParse(lines), TimeStoreParse(2 * lines))
             && linear;
    return linear ? 0 : 1;
}

#include "engine/SizeDateText.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <limits>

namespace ornivo {

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kDaysFrom1601To1970 = 134774;

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

}  // namespace

TextEnv TextEnv::FromSystem()
{
    TextEnv env;
    const QString point = QLocale::system().decimalPoint();
    if (!point.isEmpty())
        env.DecimalSeparator = point.at(0);
    env.UtcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
    return env;
}

QString SizeText(std::uint64_t bytes, const TextEnv& env)
{
    const double k = double(bytes) / 1024.0;
    if (k < 1)
        return QString::number(bytes) + QLatin1String("Bytes");
    const char* unit = "KB";
    double v = k;
    if (k >= 1048576) {
        unit = "GB";
        v = k / 1048576;
    } else if (k >= 1024) {
        unit = "MB";
        v = k / 1024;
    }
    // Hundredths, an exact half going to the even neighbour (the default rounding mode).
    const auto hundredths = std::int64_t(std::nearbyint(v * 100));
    QString text = QString::number(hundredths / 100);
    const int frac = int(hundredths % 100);
    if (frac != 0) {
        text += env.DecimalSeparator;
        text += QChar(u'0' + frac / 10);
        if (frac % 10 != 0)
            text += QChar(u'0' + frac % 10);
    }
    return text + QLatin1String(unit);
}

QString TwoDigits(const QString& number)
{
    return number.size() == 1 ? QLatin1Char('0') + number : number;
}

// A time the Windows conversions would refuse (a corrupt value, or before 1601 once the
// offset is applied) has no calendar fields; it is shown as this fixed text.
const char* const kUnknownTimeText = "?/?/? ?:??:??";

QString FileTimeText(FileTime t, const TextEnv& env)
{
    constexpr auto kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (t > kMax)
        return QLatin1String(kUnknownTimeText);
    const std::int64_t offset = std::int64_t(env.UtcOffsetSeconds) * kTicksPerSecond;
    const auto ticks = std::int64_t(t);
    if ((offset < 0 && ticks < -offset) || (offset > 0 && ticks > std::int64_t(kMax) - offset))
        return QLatin1String(kUnknownTimeText);
    const std::int64_t secs = (ticks + offset) / kTicksPerSecond;
    const std::int64_t days = secs / 86400;
    const int daySecs = int(secs % 86400);
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days - kDaysFrom1601To1970, y, m, d);
    return QString::number(y) + QLatin1Char('/') + QString::number(m) + QLatin1Char('/')
        + QString::number(d) + QLatin1Char(' ') + QString::number(daySecs / 3600) + QLatin1Char(':')
        + TwoDigits(QString::number(daySecs / 60 % 60)) + QLatin1Char(':')
        + TwoDigits(QString::number(daySecs % 60));
}

}  // namespace ornivo

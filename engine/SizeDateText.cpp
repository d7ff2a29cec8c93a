/*
 * Turns byte counts and file times into the texts of a listing. The writers put characters at a
 * caller's pointer and return the new end, so they chain; the QString forms run them on a stack
 * buffer and append the result. One template serves 64-bit sizes and 128-bit totals. Times are
 * split into a day count and a time of day, and one calendar routine serves both the local and the
 * UTC form.
 */
#include "engine/SizeDateText.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <limits>

namespace ornivo
{

namespace
{

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kDaysFrom1601To1970 = 134774;

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // Moves the origin to 0000-03-01, so that a leap day is the last day of its counted year. Day
    // 0 gives era 4, yoe 369, doy 306 and mp 10, hence day 1, month 1 and year 369 + 1600 + 1 =
    // 1970.
    z += 719468;
    // Division truncates toward zero, so a negative z is lowered first to round down; this keeps
    // doe within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

} // namespace

TextEnv TextEnv::FromSystem()
{
    TextEnv env;
    const QString point = QLocale::system().decimalPoint();
    if (!point.isEmpty())
        env.DecimalSeparator = point.at(0);
    env.UtcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
    return env;
}

namespace
{

// Decimal digits of n at out; returns the end. Texts are built in a stack buffer because the
// walk makes one or two of them per entry.
template <typename Unsigned>
char16_t* AppendDigits(char16_t* out, Unsigned n)
{
    char16_t digits[40];
    int count = 0;
    // Digits come out lowest first and are copied back reversed; testing after the first pass
    // makes 0 give one digit.
    do
    {
        digits[count++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

char16_t* AppendLatin1(char16_t* out, const char* text)
{
    while (*text)
        *out++ = char16_t(static_cast<unsigned char>(*text++));
    return out;
}

char16_t* AppendTwoDigits(char16_t* out, int n)
{
    *out++ = char16_t(u'0' + n / 10);
    *out++ = char16_t(u'0' + n % 10);
    return out;
}

void AppendBuffer(QString& text, const char16_t* begin, const char16_t* end)
{
    text.append(reinterpret_cast<const QChar*>(begin), qsizetype(end - begin));
}

template <typename Unsigned>
char16_t* WriteSize(char16_t* out, Unsigned bytes, const TextEnv& env)
{
    const double k = double(bytes) / 1024.0;
    if (k < 1)
        return AppendLatin1(AppendDigits(out, bytes), "Bytes");
    const char* unit = "KB";
    double v = k;
    // k counts KB, so 1048576 of them make a GB; this test comes first because such a k would pass
    // the MB test too.
    if (k >= 1048576)
    {
        unit = "GB";
        v = k / 1048576;
    }
    else if (k >= 1024)
    {
        unit = "MB";
        v = k / 1024;
    }
    // Hundredths, an exact half going to the even neighbour (the default rounding mode). A total
    // can exceed what 64 bits hold even in hundredths of a GB.
    const double rounded = std::nearbyint(v * 100);
    int frac;
    // Converting a double beyond the target type's range is undefined, so only values below 2^63
    // take the 64-bit path; larger ones go through ByteTotal.
    if (rounded < 0x1p63)
    {
        const auto hundredths = std::uint64_t(rounded);
        out = AppendDigits(out, hundredths / 100);
        frac = int(hundredths % 100);
    }
    else
    {
        const auto hundredths = ByteTotal(rounded);
        out = AppendDigits(out, hundredths / 100);
        frac = int(hundredths % 100);
    }
    // 1536 bytes are 150 hundredths of a KB and leave 50, written as "1.5KB" with a dot as
    // separator; 105 would give "1.05", and 100 just "1".
    if (frac != 0)
    {
        *out++ = env.DecimalSeparator.unicode();
        *out++ = char16_t(u'0' + frac / 10);
        if (frac % 10 != 0)
            *out++ = char16_t(u'0' + frac % 10);
    }
    return AppendLatin1(out, unit);
}

} // namespace

char16_t* WriteSizeText(char16_t* out, std::uint64_t bytes, const TextEnv& env)
{
    return WriteSize(out, bytes, env);
}

QString TotalSizeText(ByteTotal bytes, const TextEnv& env)
{
    char16_t buffer[kMaxSizeDateText];
    QString text;
    AppendBuffer(text, buffer, WriteSize(buffer, bytes, env));
    return text;
}

QString TotalDigits(ByteTotal bytes)
{
    char16_t buffer[kMaxSizeDateText];
    QString text;
    AppendBuffer(text, buffer, AppendDigits(buffer, bytes));
    return text;
}

void AppendSizeText(QString& text, std::uint64_t bytes, const TextEnv& env)
{
    char16_t buffer[kMaxSizeDateText];
    AppendBuffer(text, buffer, WriteSizeText(buffer, bytes, env));
}

QString SizeText(std::uint64_t bytes, const TextEnv& env)
{
    QString text;
    AppendSizeText(text, bytes, env);
    return text;
}

// A time the Windows conversions would refuse (a corrupt value, or before 1601 once the
// offset is applied) has no calendar fields; it is shown as this fixed text.
const char* const kUnknownTimeText = "?/?/? ?:??:??";

char16_t* WriteFileTimeText(char16_t* out, FileTime t, const TextEnv& env)
{
    constexpr auto kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (t > kMax)
        return AppendLatin1(out, kUnknownTimeText);
    const std::int64_t offset = std::int64_t(env.UtcOffsetSeconds) * kTicksPerSecond;
    const auto ticks = std::int64_t(t);
    // Both tests come before the sum is formed: a negative sum would spoil the truncating division
    // and remainder below, and one past the 64-bit maximum would overflow. With an offset of -3600
    // seconds, tick 0 gets the fixed text.
    if ((offset < 0 && ticks < -offset) || (offset > 0 && ticks > std::int64_t(kMax) - offset))
        return AppendLatin1(out, kUnknownTimeText);
    const std::int64_t secs = (ticks + offset) / kTicksPerSecond;
    const std::int64_t days = secs / 86400;
    const int daySecs = int(secs % 86400);
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days - kDaysFrom1601To1970, y, m, d);
    out = AppendDigits(out, std::uint64_t(y)); // from 1601 on: never negative
    *out++ = u'/';
    out = AppendDigits(out, m);
    *out++ = u'/';
    out = AppendDigits(out, d);
    *out++ = u' ';
    out = AppendDigits(out, std::uint64_t(daySecs / 3600));
    *out++ = u':';
    // Minutes and seconds are padded, the other fields are not: tick 0 at offset 0 reads "1601/1/1
    // 0:00:00".
    out = AppendTwoDigits(out, daySecs / 60 % 60);
    *out++ = u':';
    return AppendTwoDigits(out, daySecs % 60);
}

void AppendFileTimeText(QString& text, FileTime t, const TextEnv& env)
{
    char16_t buffer[kMaxSizeDateText];
    AppendBuffer(text, buffer, WriteFileTimeText(buffer, t, env));
}

QString FileTimeText(FileTime t, const TextEnv& env)
{
    QString text;
    AppendFileTimeText(text, t, env);
    return text;
}

char* WriteIsoTimeText(char* out, FileTime t)
{
    // 10000-01-01 00:00:00 UTC in ticks since 1601: the first time with five year digits.
    constexpr FileTime kYear10000 = FileTime(253402300800LL + 11644473600LL) * kTicksPerSecond;
    // The year is written with exactly four digits and a fifth would be lost, so later times write
    // nothing.
    if (t >= kYear10000)
        return out;
    const auto secs = std::int64_t(t / kTicksPerSecond);
    const int daySecs = int(secs % 86400);
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(secs / 86400 - kDaysFrom1601To1970, y, m, d);
    const auto put = [&out](unsigned value, int digits)
    {
        // Fills the field from its right end, so 7 in two digits becomes "07", then moves out past
        // it. No terminator is added.
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[i] = char('0' + value % 10);
        out += digits;
    };
    put(unsigned(y), 4);
    *out++ = '-';
    put(m, 2);
    *out++ = '-';
    put(d, 2);
    *out++ = 'T';
    put(unsigned(daySecs / 3600), 2);
    *out++ = ':';
    put(unsigned(daySecs / 60 % 60), 2);
    *out++ = ':';
    put(unsigned(daySecs % 60), 2);
    *out++ = 'Z';
    return out;
}

} // namespace ornivo

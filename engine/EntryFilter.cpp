// Size and date bounds: parsing the texts of the command line.
#include "engine/EntryFilter.h"

#include <QDateTime>
#include <QRegularExpression>
#include <limits>

namespace ornivo
{

namespace
{

// File times count steps of 100 nanoseconds.
constexpr std::uint64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 (file times) to 1970-01-01 (Unix times).
constexpr std::int64_t kEpochGap = 11644473600LL;

// Moves Unix milliseconds to the 1601 epoch, then makes 10000 ticks of each: 0 gives
// 116444736000000000. Moments before 1601 are held at 0.
platform::FileTime FromMSecsSinceEpoch(qint64 ms)
{
    const qint64 ticks = (ms + kEpochGap * 1000) * 10000;
    return ticks < 0 ? 0 : platform::FileTime(ticks);
}

} // namespace

platform::FileTime FileTimeNow()
{
    return FromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
}

// Matches the whole text against one form, then shifts the number by its unit: "10K" gives 10 <<
// 10 = 10240. *bytes is written only on success, *error only on refusal.
bool ParseSizeText(QStringView text, std::uint64_t* bytes, QString* error)
{
    static const QRegularExpression form(
        QStringLiteral("^([0-9]+)\\s*(|b|k|kb|kib|m|mb|mib|g|gb|gib|t|tb|tib)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text.trimmed());
    const auto refuse = [&]
    {
        *error = QStringLiteral("takes a whole number of bytes, with K, M, G, T or KiB, MiB, "
                                "GiB, TiB for powers of 1024 (e.g. 10M), not \"%1\"")
                     .arg(platform::DisplayName(text.toString()));
        return false;
    };
    if (!m.hasMatch())
        return refuse();
    bool ok = false;
    const std::uint64_t number = m.captured(1).toULongLong(&ok);
    // The pattern sets no limit on the digits, so a number past 64 bits is caught here.
    if (!ok)
        return refuse();
    const QString unit = m.captured(2).toLower();
    int shift = 0;
    // The first letter decides: "m", "mb" and "mib" all have index 1 and shift by 20.
    if (!unit.isEmpty() && unit != QLatin1String("b"))
        shift = 10 * (1 + int(QStringLiteral("kmgt").indexOf(unit.front())));
    // Tested before shifting, as lost high bits would go unnoticed: 16777215T passes, while
    // 16777216T, exactly 2^64, is refused.
    if (shift > 0 && number > (std::numeric_limits<std::uint64_t>::max() >> shift))
        return refuse();
    *bytes = number << shift;
    return true;
}

// Tries a duration first, then a date; a text that fits neither is refused.
bool ParseWhenText(QStringView text, platform::FileTime now, platform::FileTime* when,
                   QString* error)
{
    const QString t = text.trimmed().toString();
    static const QRegularExpression duration(
        QStringLiteral("^([0-9]+)\\s*(s|sec|secs|second|seconds|min|mins|minute|minutes|h|hour|"
                       "hours|d|day|days|w|week|weeks)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch d = duration.match(t);
    if (d.hasMatch())
    {
        bool ok = false;
        const std::uint64_t count = d.captured(1).toULongLong(&ok);
        // One letter is enough: the pattern admits no months, so "m" can only be minutes.
        const QChar u = d.captured(2).toLower().front();
        // "7d" goes back 7 * 86400 = 604800 seconds. Dividing now by the unit gives the largest
        // count that fits, so neither the product nor the subtraction can overflow. A count past
        // 64 bits gives 0 as well, not an error.
        const std::uint64_t seconds = u == QLatin1Char('s')   ? 1
                                      : u == QLatin1Char('m') ? 60
                                      : u == QLatin1Char('h') ? 3600
                                      : u == QLatin1Char('d') ? 86400
                                                              : 604800;
        // Past the start of the file times: every file is newer.
        const std::uint64_t back = now / kTicksPerSecond / seconds;
        *when = ok && count <= back ? now - count * seconds * kTicksPerSecond : 0;
        return true;
    }
    // Dates in local time, as the listing shows them; Qt reads both "T" and " " between date
    // and time as ISO 8601 allows.
    QDateTime at;
    const QDate date = QDate::fromString(t, Qt::ISODate);
    // A bare date means its local midnight.
    if (date.isValid() && t.size() == 10)
        at = QDateTime(date, QTime(0, 0));
    else if (t.size() >= 16 && (t.at(10) == QLatin1Char(' ') || t.at(10) == QLatin1Char('T')))
    {
        const QDate day = QDate::fromString(t.left(10), Qt::ISODate);
        const QString clock = t.mid(11);
        QTime time;
        // Only the lengths of hh:mm and hh:mm:ss are read; with any other, time stays invalid and
        // the text is refused.
        if (clock.size() == 5 || clock.size() == 8)
            time = QTime::fromString(clock, Qt::ISODate);
        if (day.isValid() && time.isValid())
            at = QDateTime(day, time);
    }
    // Still invalid unless a branch above filled it, so the forms not read end here.
    if (!at.isValid())
    {
        *error = QStringLiteral("takes a date (2024-03-01), a date and time in local time "
                                "(2024-03-01 14:30) or a time back from now (30min, 12h, 7d, "
                                "2w), not \"%1\"")
                     .arg(platform::DisplayName(text.toString()));
        return false;
    }
    *when = FromMSecsSinceEpoch(at.toMSecsSinceEpoch());
    return true;
}

} // namespace ornivo

#pragma once
// Size and date texts of listing lines.
#include "base/Portable.h"

#include <QChar>
#include <QString>
#include <cstdint>

namespace ornivo
{

// The user's regional settings that shape the texts; injectable so tests are independent of
// the machine. FromSystem() reads QLocale::system() and today's UTC offset.
struct TextEnv
{
    QChar DecimalSeparator = QLatin1Char('.');
    int UtcOffsetSeconds = 0; // the offset in force now, applied to every date
    static TextEnv FromSystem();
};

// Windows-style file time: 100-ns intervals since 1601-01-01 UTC.
using FileTime = std::uint64_t;

// A folder total: the sum of up to 2^64 entries of up to 2^63 bytes each, so it never wraps.
using ByteTotal = UInt128;

QString SizeText(std::uint64_t bytes, const TextEnv& env);
QString TotalSizeText(ByteTotal bytes, const TextEnv& env);
// The decimal digits of a total.
QString TotalDigits(ByteTotal bytes);
QString FileTimeText(FileTime t, const TextEnv& env);
// The same texts written at out, which has room for kMaxSizeDateText characters; returns the
// end. Or appended to an existing text. No temporary strings: the walk makes these per entry.
inline constexpr int kMaxSizeDateText = 48; // 39 digits of a total, separator, 2 decimals, unit
char16_t* WriteSizeText(char16_t* out, std::uint64_t bytes, const TextEnv& env);
char16_t* WriteFileTimeText(char16_t* out, FileTime t, const TextEnv& env);
void AppendSizeText(QString& text, std::uint64_t bytes, const TextEnv& env);
void AppendFileTimeText(QString& text, FileTime t, const TextEnv& env);
// ISO 8601 in UTC to the second, "2021-03-07T13:05:09Z", at out (room for kMaxIsoTimeText
// bytes); returns the end, which is out itself for a time with no such form (unknown, or past
// the year 9999).
inline constexpr int kMaxIsoTimeText = 20;
char* WriteIsoTimeText(char* out, FileTime t);

} // namespace ornivo

#pragma once
// Size and date texts of listing lines.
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

QString SizeText(std::uint64_t bytes, const TextEnv& env);
QString FileTimeText(FileTime t, const TextEnv& env);
// The same texts written at out, which has room for kMaxSizeDateText characters; returns the
// end. Or appended to an existing text. No temporary strings: the walk makes these per entry.
inline constexpr int kMaxSizeDateText = 48;
char16_t* WriteSizeText(char16_t* out, std::uint64_t bytes, const TextEnv& env);
char16_t* WriteFileTimeText(char16_t* out, FileTime t, const TextEnv& env);
void AppendSizeText(QString& text, std::uint64_t bytes, const TextEnv& env);
void AppendFileTimeText(QString& text, FileTime t, const TextEnv& env);

} // namespace ornivo

#pragma once
// Size and date bounds on the files a listing keeps, and the texts that set them.
#include "platform/FileSystem.h"

#include <QString>
#include <QStringView>
#include <cstdint>

namespace ornivo
{

// Bounds a file must meet to be listed; unset bounds cost nothing. A file whose size or time
// could not be read is left out by a bound on it: nothing shows that it meets the bound.
struct EntryFilter
{
    std::uint64_t MinSize = 0;                         // at least this many bytes
    std::uint64_t MaxSize = ~std::uint64_t(0);         // at most this many bytes
    platform::FileTime Newer = 0;                      // the chosen time at or after this
    platform::FileTime Older = platform::kUnknownTime; // the chosen time before this

    bool BoundsSize() const { return MinSize > 0 || MaxSize != ~std::uint64_t(0); }
    bool BoundsTime() const { return Newer > 0 || Older != platform::kUnknownTime; }
    bool Active() const { return BoundsSize() || BoundsTime(); }
    bool Wants(std::uint64_t size, platform::FileTime time) const
    {
        if (BoundsSize() && (size == platform::kUnknownSize || size < MinSize || size > MaxSize))
            return false;
        return !BoundsTime() || (time != platform::kUnknownTime && time >= Newer && time < Older);
    }
};

// "1500", "10K", "3MiB", "2g": a whole number of bytes, or of the unit a suffix names. K, M, G
// and T (also spelt KB ... TB) are powers of 1024, as the listing shows sizes and as du counts;
// KiB, MiB, GiB and TiB are the same units spelt without doubt. Letter case does not matter.
// False, with a one-line reason, for anything else or a size past 2^64 - 1 bytes.
bool ParseSizeText(QStringView text, std::uint64_t* bytes, QString* error);

// "2024-03-01", "2024-03-01 14:30", "2024-03-01T14:30:15" in local time, or a duration before
// `now`: "7d", "12h", "30min", "45s", "2w" (also sec, hour, day, week and their plurals). False,
// with a one-line reason, for anything else (a bare "m" is refused: minutes or months?).
bool ParseWhenText(QStringView text, platform::FileTime now, platform::FileTime* when,
                   QString* error);

// The current time as a file time.
platform::FileTime FileTimeNow();

} // namespace ornivo

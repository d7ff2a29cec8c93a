#include "platform/Memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace ornivo::platform
{

// The kernel's own estimate (MemAvailable, in KiB): free memory plus what can be reclaimed.
std::uint64_t AvailableMemory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    while (!f.atEnd())
    {
        const QByteArray line = f.readLine();
        if (line.startsWith("MemAvailable:"))
        {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts[1].toULongLong() * 1024;
        }
    }
    return 0;
}

} // namespace ornivo::platform

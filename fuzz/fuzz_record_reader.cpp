// The record reader on any bytes: it reads them or refuses them with one line, and what it
// reads is a tree a walk can list (paths below the root, each once), as a file system too.
#include "FuzzText.h"
#include "output/RecordReader.h"
#include "output/RecordsFileSystem.h"

#include <QSet>
#include <cstdlib>

using namespace ornivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    output::RecordSet set;
    QString error;
    if (!output::ReadRecordBytes(bytes, QStringLiteral("fuzz"), &set, &error))
    {
        if (error.isEmpty() || error.contains(QLatin1Char('\n')) || !set.Records.empty())
            std::abort();
        return 0;
    }
    QSet<QString> seen;
    for (const output::ReadRecord& r : set.Records)
    {
        if (seen.contains(r.Path) || r.Path.startsWith(QLatin1Char('/'))
            || r.Path.endsWith(QLatin1Char('/')) || r.Path.contains(QLatin1String("//")))
            std::abort();
        for (const QStringView part : QStringView(r.Path).split(QLatin1Char('/')))
            if (!r.Path.isEmpty() && (part == QLatin1String("..") || part == QLatin1String(".")))
                std::abort();
        seen.insert(r.Path);
    }
    if (set.Root.isEmpty())
        set.Root = QStringLiteral("/r");
    output::RecordsFileSystem fs(set);
    platform::DirEntry e;
    if (auto scan = fs.OpenFolder(set.Root, {true, true, true, false}))
        while (scan->Next(e))
        {
        }
    fs.ReadFolderTimes(set.Root, e);
    return 0;
}

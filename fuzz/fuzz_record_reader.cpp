// The record reader on any bytes: it reads them or refuses them with one line, and what it
// reads is a tree a walk can list (paths below the root, each once), as a file system too.
// The same bytes pushed in pieces read the same, or are refused as needing a whole read.
#include "FuzzText.h"
#include "output/RecordReader.h"
#include "output/RecordsFileSystem.h"

#include <QSet>
#include <cstdlib>
#include <vector>

using namespace ornivo;

// Reads the input twice, whole into set and in pieces through stream, then compares the outcomes
// before checking the paths and listing them as a file system. A broken property aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    output::RecordSet set;
    QString error;
    const bool read = output::ReadRecordBytes(bytes, QStringLiteral("fuzz"), &set, &error);

    output::RecordSet header;
    std::vector<QString> streamed;
    QSet<QString> once;
    output::RecordStream stream(QStringLiteral("fuzz"), &header,
                                {[&](output::ReadRecord&& r)
                                 {
                                     // Turning repeats away here keeps each path in streamed once.
                                     if (once.contains(r.Path))
                                         return QStringLiteral("a second record of one path");
                                     once.insert(r.Path);
                                     streamed.push_back(r.Path);
                                     return QString();
                                 },
                                 [] { std::abort(); }});
    // Piece size is 1 to 61, chosen by the input itself: a first byte of 200 gives 1 + 17 = 18. It
    // is never 0, so the loop below always advances.
    const qsizetype piece = size > 0 ? 1 + data[0] % 61 : 1;
    bool pushed = true;
    for (qsizetype at = 0; pushed && at < bytes.size(); at += piece)
        pushed = stream.Push(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
    // When the stream accepts the input, the whole read must have accepted it too, with the same
    // paths in the same order. The sizes are compared first, so the index below is valid in both
    // lists.
    if (pushed && stream.Finish())
    {
        if (!read || streamed.size() != set.Records.size())
            std::abort();
        for (std::size_t i = 0; i < streamed.size(); ++i)
            if (streamed[i] != set.Records[i].Path)
                std::abort();
    }
    else if (stream.Error().isEmpty() || stream.Error().contains(QLatin1Char('\n'))
             || (read && !stream.Error().contains(QLatin1String("laid out otherwise"))))
        std::abort();

    if (!read)
    {
        // A refused read must leave no partial records behind, besides giving a one-line error.
        if (error.isEmpty() || error.contains(QLatin1Char('\n')) || !set.Records.empty())
            std::abort();
        return 0;
    }
    QSet<QString> seen;
    for (const output::ReadRecord& r : set.Records)
    {
        // An empty path passes these tests, but only once, as a second one is already in seen.
        if (seen.contains(r.Path) || r.Path.startsWith(QLatin1Char('/'))
            || r.Path.endsWith(QLatin1Char('/')) || r.Path.contains(QLatin1String("//")))
            std::abort();
        for (const QStringView part : QStringView(r.Path).split(QLatin1Char('/')))
            if (!r.Path.isEmpty() && (part == QLatin1String("..") || part == QLatin1String(".")))
                std::abort();
        seen.insert(r.Path);
    }
    // OpenFolder below needs a folder to name, so a set without a root gets a made-up one.
    if (set.Root.isEmpty())
        set.Root = QStringLiteral("/r");
    output::RecordsFileSystem fs(set);
    platform::DirEntry e;
    // The entries are thrown away: the walk just has to reach its end. A null scan skips it.
    if (auto scan = fs.OpenFolder(set.Root, {true, true, true, false}))
        while (scan->Next(e))
        {
        }
    fs.ReadFolderTimes(set.Root, e);
    return 0;
}

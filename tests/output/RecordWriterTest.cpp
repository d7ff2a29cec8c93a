// The record writer on devices of its own: one that refuses every byte past a limit, and a
// buffer whose bytes are read back.
#include "output/RecordWriter.h"

#include "engine/WalkRecord.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace ornivo::output
{
namespace
{

// Takes `room` bytes, then fails every write: a disk that fills up.
class FullAfter : public QIODevice
{
public:
    explicit FullAfter(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    qint64 Taken() const { return m_taken; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        const qint64 n = std::min(len, m_room - m_taken);
        if (n <= 0)
            return -1;
        m_taken += n; // a short write first, as a disk that fills mid-chunk gives
        return n;
    }

private:
    qint64 m_room;
    qint64 m_taken = 0;
};

constexpr platform::FileTime kTime = 133000000000000000; // 2022-06-15, in ticks since 1601

// `count` files in the target folder, then the folder itself.
void WriteTree(RecordWriter& w, int count)
{
    const QString root = QStringLiteral("/data");
    RecordFacts file;
    file.Size = 1234;
    file.CreationTime = file.LastAccessTime = file.LastWriteTime = kTime;
    w.Begin({root, QDateTime::fromSecsSinceEpoch(1655251200, Qt::UTC), "1.0", "write", {}});
    for (int i = 0; i < count; ++i)
    {
        const QString name = QStringLiteral("file-%1.txt").arg(i);
        w.Write({false, root, name, file, 1, false, 0, 0, 0, 0, 0});
    }
    RecordFacts folder = file;
    folder.Attributes = platform::kAttrDirectory;
    w.Write({true, root, QStringLiteral("data"), folder, 0, true, 0, count, 1234u * count, 0, 0});
}

const RecordWriter::Format kFormats[] = {
    RecordWriter::Format::Json, RecordWriter::Format::JsonLines, RecordWriter::Format::Csv};

TEST(RecordWriter, AFullDeviceFailsTheRecordsWhereverItFills)
{
    constexpr int kFiles = 6000; // past the writer's own chunk of 256 KiB
    for (const RecordWriter::Format format : kFormats)
    {
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        RecordWriter all(whole, format, QStringLiteral("/data"));
        WriteTree(all, kFiles);
        ASSERT_TRUE(all.End());
        const qint64 size = whole.data().size();
        ASSERT_GT(size, 256 * 1024);
        // Full from the start, mid-chunk, at the last byte: each is told, none passes silently.
        for (const qint64 room :
             {qint64(0), qint64(1), qint64(256 * 1024 - 1), qint64(256 * 1024), size / 2, size - 1})
        {
            SCOPED_TRACE(room);
            FullAfter device(room);
            RecordWriter w(device, format, QStringLiteral("/data"));
            WriteTree(w, kFiles);
            EXPECT_FALSE(w.End());
            EXPECT_TRUE(w.Failed());
            EXPECT_EQ(device.Taken(), room);
        }
        // Room for all of it: the same bytes as the buffer got.
        FullAfter device(size);
        RecordWriter w(device, format, QStringLiteral("/data"));
        WriteTree(w, kFiles);
        EXPECT_TRUE(w.End());
        EXPECT_EQ(device.Taken(), size);
    }
}

} // namespace
} // namespace ornivo::output

// Records written and read back in process: every fact a record holds survives, odd names
// included; files that are not whole records are refused with a reason.
#include "output/RecordReader.h"
#include "output/RecordWriter.h"

#include "engine/WalkRecord.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace ornivo::output
{
namespace
{

using platform::FileTime;
// The start of 1970 in ticks of 100 ns, so one second is 10000000 ticks.
constexpr FileTime kTicks1970 = 116444736000000000;

struct Entry
{
    // Decides where the path comes from: for a folder Write and the round-trip test build it from
    // Name, and FolderPath is read for files only.
    bool Folder;
    const char* FolderPath; // the record's folder, below /data ("" for /data)
    QString Name;
    RecordFacts Facts;
    std::uint64_t Device = 0;
    int Error = 0;
};

// The length is measured up to the first zero byte, so a name given here cannot hold one.
QString Bad(const char* bytes) // a name that is not UTF-8, as a scan decodes it
{
    return platform::DecodeName(bytes, std::strlen(bytes));
}

// The three times share one type, so the compiler does not notice a swap. Their order is created,
// accessed, modified.
RecordFacts Facts(std::uint32_t attributes, std::uint64_t size, FileTime c, FileTime a, FileTime m,
                  std::uint64_t inode)
{
    return {attributes, size, c, a, m, inode};
}

// A folder's records in the walk's order: subfolder, its files, then the target and its files.
std::vector<Entry> Tree()
{
    const std::uint32_t dir = platform::kAttrDirectory;
    const FileTime before1970 = kTicks1970 - 12345678901; // 1234.5678901 s before, odd ticks
    // One tick past a whole second, far in the future: a time that went through a coarser unit on
    // its way would come back without that tick.
    const FileTime in2200 = kTicks1970 + FileTime(7258118400) * 10000000 + 1;
    // Ticks apart: each keeps its own last digit (times are exact from 1678 to 2262).
    const FileTime kT = kTicks1970 + 16152000000000000;
    // Each entry brings something that is easily lost: quotes, line breaks and markup in names,
    // bytes that are not UTF-8, a size and times that are not known, a size above 32 bits, a
    // second device and an error number. Where the three times differ by single ticks, a swapped
    // pair of dates shows as well as a rounded one.
    return {
        {true, "sub \"q\"\n<b>&amp;", "sub \"q\"\n<b>&amp;",
         Facts(dir, 0, in2200, before1970, kTicks1970, 77), 2049, 13},
        {false, "sub \"q\"\n<b>&amp;", QStringLiteral("a\\b\"c\td\x7f.txt"),
         Facts(platform::kAttrReadOnly, 5, kT + 1, kT + 2, kT + 3, 78), 2049},
        {false, "sub \"q\"\n<b>&amp;", Bad("\xff\xfe-raw"),
         Facts(0, platform::kUnknownSize, platform::kUnknownTime, platform::kUnknownTime,
               platform::kUnknownTime, 0),
         2049},
        {false, "sub \"q\"\n<b>&amp;", QString::fromUtf8("\xf0\x9f\x93\x81 \xe5\x86\x99.pdf"),
         Facts(0, 0, before1970, before1970, before1970, 79), 2049},
        {true, Bad("raw\xc3-dir").toUtf8().constData(), Bad("raw\xc3-dir"),
         Facts(dir, 0, kT + 5, kT + 5, kT + 5, 80), 2050},
        {false, "", QStringLiteral(".hidden"),
         Facts(platform::kAttrSystem, 0, kT + 9, kT + 9, kT + 9, 81), 2049},
        {true, "", QStringLiteral("data"), Facts(dir, 0, kT + 10, kT + 11, kT + 12, 2), 2049},
        {false, "", QStringLiteral("z.txt"), Facts(0, 1ull << 40, kT + 10, kT + 11, kT + 12, 82),
         2049},
    };
}

// Writes Tree() into memory as one whole run, header to end mark. The tests on damaged files cut
// and change these bytes, so they rely on its order, above all on z.txt being the last record.
QByteArray Write(RecordWriter::Format format, bool stopped)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RecordWriter w(buffer, format, QStringLiteral("/data"));
    // Has milliseconds and an offset of one hour, so that dropping either one is noticed when the
    // header is read back.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1655251200123, QTimeZone(3600));
    w.Begin({QStringLiteral("/data"),
             time,
             QStringLiteral("1.0"),
             QStringLiteral("access"),
             {QStringLiteral("--size"), QStringLiteral("--types=a\"b")}});
    for (const Entry& e : Tree())
    {
        // The walk names a folder by its path; a path below the root made of a raw name keeps
        // that name's characters.
        const QString below = e.Folder && e.Name == QLatin1String("data")
                                  ? QString()
                                  : (e.Folder ? e.Name : QString::fromUtf8(e.FolderPath));
        const QString folder =
            below.isEmpty() ? QStringLiteral("/data") : QStringLiteral("/data/") + below;
        // A folder's facts hold size 0 while the counted size passed here is 3, so the reader's 3
        // can only have come from the count.
        w.Write({e.Folder, folder, e.Name, e.Facts, 0, e.Folder, 1, 2, 3, e.Device, e.Error});
    }
    EXPECT_TRUE(w.End(stopped));
    return buffer.data();
}

// Opening for writing empties an existing file, so the tests can use one name again and again. The
// file is closed on return, which puts all bytes in place before a reader opens it.
QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(RecordReader, EveryFactSurvivesTheRoundTrip)
{
    QTemporaryDir dir;
    // Both formats, each for a finished and a stopped run. A stopped run is still a whole file: it
    // must read without error and only say that it was stopped.
    for (const auto format : {RecordWriter::Format::Json, RecordWriter::Format::JsonLines})
        for (const bool stopped : {false, true})
        {
            SCOPED_TRACE(int(format) * 2 + stopped);
            RecordSet set;
            QString error;
            ASSERT_TRUE(ReadRecordFile(WriteFile(dir, "r", Write(format, stopped)), &set, &error))
                << error.toStdString();
            EXPECT_EQ(set.Version, 2);
            EXPECT_EQ(set.Root, QStringLiteral("/data"));
            EXPECT_EQ(set.Time.toMSecsSinceEpoch(), 1655251200123);
            EXPECT_EQ(set.Time.offsetFromUtc(), 3600);
            EXPECT_EQ(set.DateKind, QStringLiteral("access"));
            EXPECT_EQ(set.Options, (QStringList{"--size", "--types=a\"b"}));
            EXPECT_EQ(set.Stopped, stopped);
            const std::vector<Entry> tree = Tree();
            // Stops the test on a difference, because the loop below indexes both lists together.
            ASSERT_EQ(set.Records.size(), tree.size());
            for (std::size_t i = 0; i < tree.size(); ++i)
            {
                const Entry& e = tree[i];
                const ReadRecord& r = set.Records[i];
                SCOPED_TRACE(i);
                // The path the reader should give, relative to the root: empty for the root
                // itself, "z.txt" for a file directly in it, and folder, slash and name for
                // anything deeper.
                const QString below = e.Folder ? (e.Name == QLatin1String("data") ? "" : e.Name)
                                      : *e.FolderPath
                                          ? QString::fromUtf8(e.FolderPath) + '/' + e.Name
                                          : e.Name;
                EXPECT_EQ(r.Path, below);
                EXPECT_EQ(r.IsFolder, e.Folder);
                EXPECT_EQ(r.Other, bool(e.Facts.Attributes & platform::kAttrSystem));
                EXPECT_EQ(r.ReadOnly, bool(e.Facts.Attributes & platform::kAttrReadOnly));
                // A file keeps its own size, also when that is kUnknownSize, which must not turn
                // into 0.
                EXPECT_EQ(r.Size, e.Folder ? 3 : e.Facts.Size);
                // Compared to the tick, and kUnknownTime has to come back as itself.
                EXPECT_EQ(r.Created, e.Facts.CreationTime);
                EXPECT_EQ(r.Accessed, e.Facts.LastAccessTime);
                EXPECT_EQ(r.Modified, e.Facts.LastWriteTime);
                EXPECT_EQ(r.Inode, e.Facts.Inode);
                EXPECT_EQ(r.Device, e.Device);
                EXPECT_EQ(r.Error, e.Error);
                EXPECT_EQ(r.Counted, e.Folder);
            }
        }
}

// The records of one small run, version 1, as the earlier writer made them.
constexpr char kVersion1Lines[] =
    "{\"path\":\"sub/a.txt\",\"name\":\"a.txt\",\"kind\":\"file\",\"size\":5,"
    "\"created\":\"2021-03-07T13:05:09Z\",\"accessed\":null,\"modified\":\"1969-12-31T23:59:59Z\","
    "\"hidden\":false,\"system\":false,\"readonly\":true,\"depth\":2}\n"
    "{\"path\":\"sub/\xef\xbf\xbd\",\"name\":\"\xef\xbf\xbd\",\"kind\":\"other\",\"size\":0,"
    "\"created\":null,\"accessed\":null,\"modified\":null,\"hidden\":false,\"system\":true,"
    "\"readonly\":false,\"depth\":2,\"name_hex\":\"ff\",\"path_hex\":\"7375622fff\"}\n"
    "{\"path\":\"sub\",\"name\":\"sub\",\"kind\":\"folder\",\"size\":5,\"created\":null,"
    "\"accessed\":null,\"modified\":null,\"hidden\":false,\"system\":false,\"readonly\":false,"
    "\"depth\":1,\"subfolders\":0,\"files\":2}\n"
    "{\"path\":\".\",\"name\":\"data\",\"kind\":\"folder\",\"size\":null,\"created\":null,"
    "\"accessed\":null,\"modified\":null,\"hidden\":false,\"system\":false,\"readonly\":false,"
    "\"depth\":0}\n";

TEST(RecordReader, ReadsVersionOneInBothShapes)
{
    QTemporaryDir dir;
    // The same four records as one JSON array. Trimming removes the last line break, so commas go
    // only between records and none follows the last one.
    QByteArray array =
        "[\n" + QByteArray(kVersion1Lines).trimmed().replace("}\n{", "},\n{") + "\n]\n";
    for (const QByteArray& bytes : {QByteArray(kVersion1Lines), array})
    {
        RecordSet set;
        QString error;
        ASSERT_TRUE(ReadRecordFile(WriteFile(dir, "v1", bytes), &set, &error))
            << error.toStdString();
        // These bytes have no header line, so the version has to be told from the records
        // themselves.
        EXPECT_EQ(set.Version, 1);
        // With no header to name the root, the name comes from the record whose path is ".".
        EXPECT_EQ(set.Root, QStringLiteral("data"));
        ASSERT_EQ(set.Records.size(), 4u);
        const ReadRecord& a = set.Records[0];
        EXPECT_EQ(a.Path, QStringLiteral("sub/a.txt"));
        EXPECT_EQ(a.Size, 5u);
        EXPECT_TRUE(a.ReadOnly);
        EXPECT_EQ(a.Created, kTicks1970 + FileTime(1615122309) * 10000000);
        // One second before 1970 has to come out below the epoch, not as an unknown time.
        EXPECT_EQ(a.Modified, kTicks1970 - 10000000);
        EXPECT_EQ(a.Accessed, platform::kUnknownTime);
        // The readable path holds only the replacement character. The byte ff is found in path_hex
        // alone, so the reader has to prefer the hex where there is one.
        EXPECT_EQ(set.Records[1].Path, QStringLiteral("sub/") + Bad("\xff"));
        EXPECT_TRUE(set.Records[1].Other);
        EXPECT_TRUE(set.Records[2].IsFolder && set.Records[2].Counted);
        EXPECT_EQ(set.Records[2].Files, 2u);
        // The "." of the file becomes the empty path, the same form the root has when read from
        // version 2.
        EXPECT_EQ(set.Records[3].Path, QString());
    }
}

// A record file is read a piece at a time: records astride the pieces' edges, a document
// whose records turn out to be laid out otherwise half way (read again whole, nothing taken
// twice), and records pushed in pieces of any size all read as the whole bytes do.
TEST(RecordReader, PiecesReadAsTheWholeBytes)
{
    // Long names so that lines cross the reader's piece edges at many places.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        RecordWriter w(buffer, RecordWriter::Format::JsonLines, QStringLiteral("/big"));
        w.Begin({QStringLiteral("/big"),
                 QDateTime::fromMSecsSinceEpoch(1655251200123),
                 {},
                 QStringLiteral("write"),
                 {}});
        w.Write({true, QStringLiteral("/big"), QStringLiteral("big"),
                 Facts(platform::kAttrDirectory, 0, 1, 1, 1, 1), 0, true, 0, 0, 0, 1, 0});
        // The name's tail runs from 0 to 210 characters of two UTF-8 bytes each, so line lengths
        // keep changing and a piece's edge can fall inside a character. Inodes start at 2 because
        // the root has 1.
        for (int i = 0; i < 12000; ++i)
            w.Write({false, QStringLiteral("/big"),
                     QStringLiteral("%1 %2").arg(i).arg(QString(i % 211, QChar(0x00e9))),
                     Facts(0, std::uint64_t(i), 2, 2, 2, std::uint64_t(i) + 2), 0, false, 0, 0, 0,
                     1, 0});
        ASSERT_TRUE(w.End(false));
    }
    const QByteArray lines = buffer.data();
    // Keeps the input from shrinking unnoticed: above 3 MiB, even the largest piece pushed below
    // needs at least four pushes.
    ASSERT_GT(lines.size(), 3 << 20);
    // The same document with one record spread over three lines, far into the file.
    const QByteArray doc = Write(RecordWriter::Format::Json, false);
    // Finds the last record that starts with a name, which is z.txt. Its opening is cut off by
    // length and written again over several lines, so the content stays the same JSON and only the
    // layout changes.
    const qsizetype last = doc.lastIndexOf("\n{\"n\":");
    QByteArray spread = doc.left(last + 1) + "{\n  \"n\": \"z.txt\",\n"
                        + doc.mid(last + 1 + QByteArray("{\"n\":\"z.txt\",").size());

    QTemporaryDir dir;
    for (const QByteArray& bytes : {lines, doc, spread})
    {
        SCOPED_TRACE(bytes.size());
        RecordSet whole, read;
        QString error;
        // Reading all bytes at once gives the reference; the file read in pieces is held against
        // it.
        ASSERT_TRUE(ReadRecordBytes(bytes, QStringLiteral("b"), &whole, &error))
            << error.toStdString();
        ASSERT_TRUE(ReadRecordFile(WriteFile(dir, "r", bytes), &read, &error))
            << error.toStdString();
        ASSERT_EQ(read.Records.size(), whole.Records.size());
        for (std::size_t i = 0; i < whole.Records.size(); ++i)
        {
            EXPECT_EQ(read.Records[i].Path, whole.Records[i].Path);
            EXPECT_EQ(read.Records[i].Size, whole.Records[i].Size);
        }
        EXPECT_EQ(read.Root, whole.Root);
    }
    RecordSet spreadSet;
    QString error;
    ASSERT_TRUE(ReadRecordBytes(spread, QStringLiteral("s"), &spreadSet, &error));
    // Checked against the tree and not against another reading, since two readings that both took
    // records twice would still agree with each other.
    EXPECT_EQ(spreadSet.Records.size(), Tree().size());

    RecordSet whole;
    ASSERT_TRUE(ReadRecordBytes(lines, QStringLiteral("b"), &whole, &error));
    // Pieces of one byte split every token and every two-byte character; the larger ones put the
    // edges elsewhere.
    for (const qsizetype piece : {1, 7, 4096, 1 << 20})
    {
        SCOPED_TRACE(piece);
        // The stream fills this through a pointer and the sink adds to paths, so both are declared
        // before the stream and outlive it. The records go to the sink.
        RecordSet header;
        std::vector<QString> paths;
        RecordStream stream(QStringLiteral("b"), &header,
                            {[&paths](ReadRecord&& r)
                             {
                                 paths.push_back(r.Path);
                                 // An empty string accepts the record; a text would be the reason
                                 // for refusing it.
                                 return QString();
                             },
                             [] {}});
        for (qsizetype at = 0; at < lines.size(); at += piece)
            ASSERT_TRUE(
                stream.Push(QByteArrayView(lines).sliced(at, qMin(piece, lines.size() - at))));
        // Asked only after the last piece, since only then can the stream tell whether the end
        // mark came.
        ASSERT_TRUE(stream.Finish()) << stream.Error().toStdString();
        ASSERT_EQ(paths.size(), whole.Records.size());
        // The count is compared in full and the paths by sample: of 12001 records every 997th, 13
        // in all.
        for (std::size_t i = 0; i < paths.size(); i += 997)
            EXPECT_EQ(paths[i], whole.Records[i].Path);
        EXPECT_EQ(header.Root, QStringLiteral("/big"));
    }
}

TEST(RecordReader, RefusesWhatIsNotAWholeRecordFile)
{
    const QByteArray lines = Write(RecordWriter::Format::JsonLines, false);
    const QByteArray doc = Write(RecordWriter::Format::Json, false);
    // The header line with its line break, so that a case can add its own records and fail for
    // those and not for a missing header.
    const QByteArray header = lines.left(lines.indexOf('\n') + 1);
    const auto withHeader = [&](const char* rest) { return header + rest; };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        // Part of the expected message, not all of it.
        const char* reason;
    };
    // Each case breaks one rule, and the reason shows which one was met first: "climbs out" has no
    // end mark either, yet it must be refused for its path. The folder's digest is 64 valid hex
    // digits, so only its being a folder can be at fault. Cutting at the end mark leaves whole
    // records, which still must not pass as a complete file.
    const Case cases[] = {
        {"empty", "", "not a record file"},
        {"text", "Below contents were made by Ornivo\n", "not a record file"},
        {"another format", "{\"format\":\"other\",\"version\":2}\n", "not a record file"},
        {"newer", QByteArray(header).replace("\"version\":2", "\"version\":3"),
         "version 3, newer than this program reads (2)"},
        {"lines cut at a line", lines.left(lines.lastIndexOf("{\"end\"")), "cut short"},
        {"lines cut mid-record", lines.left(lines.size() / 2), "not a record"},
        {"document cut", doc.left(doc.size() - 30), "cut short"},
        {"end counts otherwise", withHeader("{\"p\":\"a\"}\n{\"end\":\"complete\",\"count\":2}\n"),
         "counts 2 records, the file holds 1"},
        {"name before a path", withHeader("{\"n\":\"a\"}\n{\"end\":\"complete\",\"count\":1}\n"),
         "not a record"},
        {"climbs out", withHeader("{\"p\":\"a/../../etc\"}\n"), "not a path below the root"},
        {"absolute", withHeader("{\"p\":\"/etc/passwd\"}\n"), "not a path below the root"},
        {"slash in a name", withHeader("{\"p\":\".\",\"k\":\"d\"}\n{\"n\":\"a/b\"}\n"),
         "not a record"},
        {"twice", withHeader("{\"p\":\"a\"}\n{\"p\":\"a\"}\n"), "a second record of one path"},
        {"short digest", withHeader("{\"p\":\"a\",\"h\":\"00ff\"}\n"), "not a digest"},
        {"digest not hex",
         withHeader(QByteArray("{\"p\":\"a\",\"h\":\"") + QByteArray(64, 'g') + "\"}\n"),
         "not a digest"},
        {"folder's digest",
         withHeader(QByteArray("{\"p\":\"a\",\"k\":\"d\",\"h\":\"") + QByteArray(64, '0')
                    + "\"}\n"),
         "not a digest"},
        {"after the end", withHeader("{\"end\":\"complete\",\"count\":0}\n{\"p\":\"a\"}\n"),
         "a record after the end mark"},
        {"array of junk", "[1, \"x\", null]\n", "not a record"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The file's name has a line break in it, so the one-line check below also covers a
        // message that quotes the name.
        const QString path = WriteFile(dir, "bad\nname", c.bytes);
        RecordSet set;
        QString error;
        EXPECT_FALSE(ReadRecordFile(path, &set, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << "one line";
        // Nothing may be left behind on failure, even where good records came first, as in
        // "twice", whose first record is in order.
        EXPECT_TRUE(set.Records.empty());
    }
}

} // namespace
} // namespace ornivo::output

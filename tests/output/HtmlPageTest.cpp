// The web page's data: hostile names stay inside their JSON string and come back as they were
// (invalid bytes as U+FFFD with their hex), and the columns give back the tree.
#include "output/HtmlPage.h"
#include "engine/WalkRecord.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using ornivo::RecordFacts;
using ornivo::WalkRecord;
using ornivo::output::PageData;
using ornivo::output::PageHeader;

// Record times count in ticks from an epoch before 1970. Seconds since 1970 are moved by kTo1970
// and then multiplied by kTicks, so both constants belong to the same formula in Feed.
constexpr std::uint64_t kTicks = 10000000;
constexpr std::uint64_t kTo1970 = 11644473600ULL;

// Only the date choice differs between tests: with 0, the columns test expects "created" as the
// page's other date.
PageHeader Header(int otherDate = -1)
{
    PageHeader h;
    h.Root = QStringLiteral("/r");
    h.Version = QStringLiteral("1.2.3");
    h.Written = QStringLiteral("2030-01-01 00:00 UTC");
    h.OtherDate = otherDate;
    return h;
}

// A folder given by its path below /r ("" for /r), a file by its folder and name.
struct Entry
{
    bool Folder;
    QString Path; // a folder's path, a file's folder
    QString Name; // a file's name
    std::uint64_t Size = 0;
    std::uint64_t Secs = 0; // since 1970; 0: not known
};

// Passes the entries on in the order given, so a test decides itself where a folder's record
// stands. The tests here give each folder after everything below it and the root last.
void Feed(PageData& data, const std::vector<Entry>& entries)
{
    for (const Entry& e : entries)
    {
        RecordFacts facts;
        facts.Attributes = e.Folder ? std::uint32_t(ornivo::platform::kAttrDirectory) : 0u;
        facts.Size = e.Size;
        facts.LastWriteTime = e.Secs ? (e.Secs + kTo1970) * kTicks : ornivo::platform::kUnknownTime;
        // Five seconds before the write time, so that mixing up the two dates shows: a file
        // written at 1000 is created at 995, which is the otimeBase expected below.
        facts.CreationTime = facts.LastWriteTime - 5 * kTicks;
        const QString folder = e.Path.isEmpty() ? QStringLiteral("/r") : "/r/" + e.Path;
        // A folder's own Name is ignored and the last part of its path is used: "a/b" becomes
        // "/r/a/b" and then "b", and the root becomes "r".
        const QString name = e.Folder ? folder.mid(folder.lastIndexOf('/') + 1) : e.Name;
        // The size goes in twice, in the facts and as the total counted for a folder, because a
        // folder's size is taken from the latter.
        data.Add(WalkRecord{e.Folder, folder, name, facts, 0, e.Folder, 0, 0, e.Size, 0, 0});
    }
}

// The column text back into numbers, as the page reads it.
std::vector<std::uint64_t> Column(const QString& text)
{
    // A character's place here is its value. Values from 32 up carry five bits and say that more
    // follow; values below 32 end a number, highest bits first. So "iB" is 34 then 1, which gives
    // 2 * 32 + 1 = 65, and "A" alone is 0.
    static const QString digits =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    std::vector<std::uint64_t> out;
    std::uint64_t v = 0;
    for (const QChar c : text)
    {
        // A character outside the alphabet has index -1, which becomes a huge unsigned value and
        // fails the check below.
        const auto d = std::uint64_t(digits.indexOf(c));
        EXPECT_LT(d, 64u) << "not a digit: " << int(c.unicode());
        if (d >= 32)
            v = v * 32 + (d - 32);
        else
        {
            out.push_back(v * 32 + d);
            v = 0;
        }
    }
    EXPECT_EQ(v, 0u) << "a number left open";
    return out;
}

struct Decoded
{
    QJsonObject Json;
    std::vector<QString> Paths; // each entry's path below the root, in the page's order
    std::vector<std::uint64_t> Sizes, Times, Shape;
};

// Rebuilds every path from the names and the shape alone, so a wrong child count or a wrong order
// shows up as wrong paths. The checks do not stop the test, which is why the loop further down
// keeps its own bounds.
Decoded Decode(const std::string& json)
{
    Decoded d;
    QJsonParseError error;
    d.Json = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QStringList names = d.Json["names"].toString().split('/');
    const auto count = std::size_t(d.Json["count"].toInt());
    // A text without any slash still splits into one name, so a missing count, which reads as 0,
    // fails here.
    EXPECT_EQ(std::size_t(names.size()), count);
    d.Shape = Column(d.Json["shape"].toString());
    d.Sizes = Column(d.Json["sizes"].toString());
    d.Times = Column(d.Json["mtimes"].toString());
    EXPECT_EQ(d.Shape.size(), count);
    EXPECT_EQ(d.Sizes.size(), count);
    EXPECT_EQ(d.Times.size(), count);
    d.Paths.assign(count, QString());
    // Entry 0 is the root, which is nobody's child and keeps the empty path.
    std::size_t next = 1;
    // A shape of 0 is a file, and 2 + n is a folder whose n children take the next n free places.
    // With 5, 4, 2, 0, 3, 0, 0 the root takes entries 1 to 3, entry 1 takes 4 and 5, and entry 4
    // takes 6. Testing for at least 2 first keeps the unsigned subtraction from wrapping.
    for (std::size_t i = 0; i < count && i < d.Shape.size(); ++i)
        for (std::uint64_t k = 0; d.Shape[i] >= 2 && k < d.Shape[i] - 2 && next < count;
             ++k, ++next)
            d.Paths[next] = (i ? d.Paths[i] + '/' : QString()) + names[qsizetype(next)];
    EXPECT_EQ(next, count) << "the shape column does not cover every entry";
    return d;
}

TEST(HtmlPageData, HostileNamesStayInTheirStringAndComeBackAsTheyWere)
{
    // The length is given by hand and counts the two invalid bytes: three letters, two bytes and
    // ".bin" make 9.
    const QString bad = ornivo::platform::DecodeName("bad\xff\xfe.bin", 9);
    struct Case
    {
        QString Name;
        // Left empty where the name must come back unchanged. Only the name with invalid bytes
        // differs.
        QString Shown; // as the page gets it
    };
    const std::vector<Case> cases = {
        {"</script><script>alert(1)</script>", {}}, // as a name cannot be on disk, but as text
        {"<img src=x onerror=alert(1)>", {}},
        {"<!--<script>", {}},
        {"q\"'\\b`${x}", {}},
        {"\\u003c", {}},
        {"&lt;&amp;", {}},
        {QString::fromUtf8("ls\u2028ps\u2029end"), {}},
        {QString::fromUtf8("c\x01\x1b\x7f\nx\t"), {}},
        {QString::fromUtf8("\u200f\u202ertl\u202c"), {}},
        {QString::fromUtf8("文件 résumé"), {}},
        {bad, QString::fromUtf8("bad\uFFFD\uFFFD.bin")},
    };
    PageData data(Header());
    std::vector<Entry> entries;
    for (const Case& c : cases)
        entries.push_back(
            {false, "", c.Name.contains('/') ? QString(c.Name).replace('/', '|') : c.Name, 1, 1});
    entries.push_back({true, "", {}, 0, 1});
    Feed(data, entries);
    const std::string json = data.Json();
    // Nothing in it can end the element or the script reading it.
    for (const char* bad_ : {"<", ">", "&", "\xe2\x80\xa8", "\xe2\x80\xa9"})
        EXPECT_EQ(json.find(bad_), std::string::npos) << bad_;
    // This covers line breaks too, so the whole JSON has to be a single line.
    for (const char c : json)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a raw control character";
    const Decoded d = Decode(json);
    // The page puts entries in its own order, so the names are compared as a multiset. The root at
    // the front is not one of the cases and is left out.
    std::multiset<QString> got(d.Paths.begin() + 1, d.Paths.end());
    std::multiset<QString> want;
    for (const Case& c : cases)
        want.insert(c.Shown.isEmpty() ? QString(c.Name).replace('/', '|') : c.Shown);
    EXPECT_EQ(got, want);
    const QJsonObject raw = d.Json["raw"].toObject();
    // Only the name with invalid bytes may have a raw entry. The check stops the test on failure
    // because the lines below read the first entry.
    ASSERT_EQ(raw.size(), 1);
    // The key is the entry's place in the page's order, which ties the hex to the name it belongs
    // to.
    const std::size_t at = std::size_t(raw.begin().key().toInt());
    EXPECT_EQ(d.Paths[at], QString::fromUtf8("bad\uFFFD\uFFFD.bin"));
    EXPECT_EQ(raw.begin().value().toString(), QStringLiteral("626164fffe2e62696e"));
}

TEST(HtmlPageData, ColumnsGiveBackTheTreeFoldersFirst)
{
    // As the walk sends them: a folder's record after everything below it.
    PageData data(Header(0));
    Feed(data, {
                   {false, "a/b", "deep.txt", 7, 1000},
                   {true, "a/b", {}, 7, 2000},
                   {false, "a", "z.txt", 0, 3000},
                   {true, "a", {}, 7, 4000},
                   {true, "empty", {}, 0, 0},
                   {false, "", "top.txt", 1ULL << 40, 5000},
                   {true, "", {}, (1ULL << 40) + 7, 6000},
               });
    const Decoded d = Decode(data.Json());
    // Level by level, and within one folder the subfolders before the files: "empty" comes before
    // "top.txt", and "a/b" before "a/z.txt".
    const std::vector<QString> order = {"",    "a",       "empty",       "top.txt",
                                        "a/b", "a/z.txt", "a/b/deep.txt"};
    EXPECT_EQ(d.Paths, order);
    EXPECT_EQ(d.Shape, (std::vector<std::uint64_t>{2 + 3, 2 + 2, 2, 0, 2 + 1, 0, 0}));
    // Sizes one up (0: not known), times in seconds after the earliest, one up.
    EXPECT_EQ(d.Sizes,
              (std::vector<std::uint64_t>{(1ULL << 40) + 8, 8, 1, (1ULL << 40) + 1, 8, 1, 8}));
    // The earliest known time is the base. The folder "empty" has no time and does not pull it
    // down; it stays 0 in the column, while deep.txt at 1000 becomes 1 and the root at 6000
    // becomes 5001.
    EXPECT_EQ(d.Json["mtimeBase"].toInteger(), 1000);
    EXPECT_EQ(d.Times, (std::vector<std::uint64_t>{5001, 3001, 0, 4001, 1001, 2001, 1}));
    EXPECT_EQ(d.Json["otherDate"].toString(), QStringLiteral("created"));
    EXPECT_EQ(d.Json["otimeBase"].toInteger(), 995);
    EXPECT_EQ(d.Json["root"].toString(), QStringLiteral("/r"));
}

TEST(HtmlPageText, PolicyHashesTheScriptAndStyleAsWritten)
{
    PageData data(Header());
    // The page's names are joined by slashes, so the folder "<" followed by its file would spell a
    // closing script tag across two names if they were written unescaped.
    Feed(data, {{false, "<", "script><script>alert(1)<!--", 1, 1},
                {true, "<", {}, 1, 1},
                {true, "", {}, 1, 1}});
    const std::string page = ornivo::output::PageText(data.Json());
    EXPECT_EQ(page.find("@ORNIVO_"), std::string::npos);
    const auto between = [&page](const std::string& open, const std::string& close)
    {
        const std::size_t from = page.find(open);
        EXPECT_NE(from, std::string::npos) << open;
        const std::size_t begin = from + open.size();
        return page.substr(begin, page.find(close, begin) - begin);
    };
    // The form a content security policy wants: the base64 of the digest, in single quotes.
    // Browsers hash the exact text between the tags, so a single changed space would block the
    // script or the style.
    const auto hash = [](const std::string& text)
    {
        return "'sha256-"
               + QCryptographicHash::hash(QByteArray::fromStdString(text),
                                          QCryptographicHash::Sha256)
                     .toBase64()
                     .toStdString()
               + "'";
    };
    const std::string policy = between("Content-Security-Policy\" content=\"", "\"");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    // The bare tag finds the page's code and not the data element, whose tag carries an id.
    EXPECT_NE(policy.find("script-src " + hash(between("<script>", "</script>"))),
              std::string::npos);
    EXPECT_NE(policy.find("style-src " + hash(between("<style>", "</style>"))), std::string::npos);
    // Two script elements and no more: the data's one ends where it should.
    std::size_t ends = 0;
    // Searched without the closing bracket, since an end tag may have spaces before it.
    for (std::size_t at = page.find("</script"); at != std::string::npos;
         at = page.find("</script", at + 1))
        ++ends;
    EXPECT_EQ(ends, 2u);
    EXPECT_EQ(between("id=\"ornivo-data\">", "</script>"), data.Json());
}

} // namespace

#pragma once
// --html: one self-contained web page of the listing (tree, search, treemap) made from the
// walk's records, written into a temporary file beside the target and put in place only by
// Commit, like the record files.
#include "platform/AtomicFile.h"
#include "platform/GrowArray.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringEncoder>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ornivo
{
struct WalkRecord;
}

namespace ornivo::output
{

// What the page's header tells besides the tree.
struct PageHeader
{
    QString Root;       // the target folder as the walk was given it
    QString Options;    // the flags of the run, as given
    QString Version;    // Ornivo's
    QString Written;    // when the page was made, as shown
    int OtherDate = -1; // a second time shown beside the write time: 0 creation, 1 access
};

// The entries of one walk, kept for the page's data block: the block lists them as columns,
// each folder's entries one after another in the order of the folders (so the tree needs no
// number per file), with the names as one text, "/" between them (no name holds one).
class PageData
{
public:
    explicit PageData(const PageHeader& header);

    void Add(const WalkRecord& record);
    std::size_t Count() const { return m_nodes.size(); }
    // The data block's JSON; no name can end the element early: "<", ">", "&", U+2028 and
    // U+2029 are written as \u escapes.
    std::string Json() const;
    // The same JSON handed to `put` in pieces of about a megabyte, so that a large page is
    // never held whole; false as soon as `put` fails.
    bool WriteJson(const std::function<bool(std::string_view)>& put) const;

private:
    struct Node // 32 bytes: a million of them are kept
    {
        std::uint32_t Parent;
        std::uint32_t NameAt;   // in m_names
        std::uint16_t NameLen;  // a name has at most 255 bytes on disk, 765 in UTF-8 with U+FFFD
        std::uint8_t Kind;      // 0 file, 1 other, 2 folder
        std::uint64_t Size = 0; // + 1; 0: not known
        std::uint64_t Time = ~std::uint64_t(0); // the last write
    };
    static_assert(sizeof(Node) == 32);
    std::uint64_t TimeOf(std::size_t node, int k) const
    {
        return k == 0 ? m_nodes[node].Time : m_otherTimes[node];
    }
    std::uint32_t FolderNode(const QString& path);
    std::uint32_t NewNode(std::uint32_t parent, QStringView name, std::uint8_t kind);

    PageHeader m_header;
    QString m_root; // with a trailing "/"
    platform::GrowArray<Node> m_nodes;
    platform::GrowArray<std::uint64_t> m_otherTimes; // by node, with OtherDate: the other kind
    platform::GrowArray<char> m_names;               // UTF-8, U+FFFD for bytes that are not
    std::map<std::uint32_t, QByteArray> m_raw; // node -> its name's bytes in hex, when not UTF-8
    QHash<QString, std::uint32_t> m_folders;
    QString m_lastFolder;
    std::uint32_t m_lastNode = 0;
    QStringEncoder m_toUtf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

// The page: the template with its policy, style, data and script put in.
std::string PageText(std::string_view dataJson);
// The page of `data` handed to `put` in pieces; false as soon as `put` fails.
bool WritePage(const PageData& data, const std::function<bool(std::string_view)>& put);

class HtmlPage
{
public:
    HtmlPage(const QString& path, const PageHeader& header);
    ~HtmlPage();

    bool Open(QString* error); // creates the temporary file; nothing is written yet
    void Write(const WalkRecord& record) { m_data.Add(record); }
    // Writes the page into the temporary file; false: it failed, and `path` is left as it was.
    bool Finish(QString* error);
    bool Commit(QString* error); // false: the file at `path` was left as it was
    void Cancel();
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    PageData m_data;
    std::unique_ptr<platform::AtomicFile> m_file;
    bool m_finished = false;
};

} // namespace ornivo::output

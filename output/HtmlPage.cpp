/*
 * Collects a walk's records as compact nodes and writes them out as one HTML page. Records enter
 * through PageData::Add, which gives files and folders a node in the order they are first heard
 * of. WriteJson then works out the page's own order, parents before children, and writes names,
 * kinds, sizes and times as columns in that order. PutPage cuts the template at its markers and
 * puts policy, style, data and script in between. HtmlPage sends the result to a temporary file or
 * to standard output. The calls go Open, Write for the records, Finish, Commit; the whole tree has
 * to be in before Finish, as the columns need the final node count.
 */
#include "output/HtmlPage.h"

#include "engine/BuildOptions.h"
#include "engine/WalkRecord.h"
#include "output/html/PageTemplate.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ornivo::output
{

namespace
{

// These numbers go into the page's "shape" column, where a folder is written as kFolder plus its
// number of entries. kFolder must therefore stay the greatest of them, or a folder could be read
// as another kind.
constexpr std::uint8_t kFile = 0;
constexpr std::uint8_t kOther = 1;
constexpr std::uint8_t kFolder = 2;
// Record times count ticks of 100 nanoseconds from 1601, the page holds seconds from 1970:
// 116444736000000000 ticks become second 0.
constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

// Invalid UTF-8 in a name was decoded to U+DC80..U+DCFF, one a byte.
bool HasRawBytes(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    return false;
}

// Text for a JSON string inside the page's data element: besides what JSON needs escaped,
// whatever could end the element or the script reading it.
void PutScriptJson(std::string& out, std::string_view s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto u = [&out](unsigned code)
    {
        out += "\\u";
        out += kHex[(code >> 12) & 15];
        out += kHex[(code >> 8) & 15];
        out += kHex[(code >> 4) & 15];
        out += kHex[code & 15];
    };
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(s[i]);
        // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9 in UTF-8. The length test keeps a
        // text ending in E2 from being read past its end.
        const bool lineSep = c == 0xE2 && i + 2 < s.size() && s[i + 1] == '\x80'
                             && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9');
        if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&' && !lineSep)
            continue;
        out.append(s.data() + run, i - run);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (lineSep)
        {
            u(s[i + 2] == '\xA8' ? 0x2028 : 0x2029);
            // Steps over the two other bytes of the separator, so that the next stretch starts
            // after all three.
            i += 2;
        }
        else
            u(c);
        run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
}

void PutString(std::string& out, const char* key, const QString& text)
{
    QString shown = text;
    for (QChar& c : shown)
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            c = QChar(0xFFFD);
    const QByteArray utf8 = shown.toUtf8();
    // The comma comes first, so a member must already stand before this one in the object. The key
    // is written as it is and must need no escaping.
    out += ",\"";
    out += key;
    out += "\":\"";
    PutScriptJson(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    out += '"';
}

// Numbers in base 32, big end first, with digits the data can hold unescaped: the upper half
// of the alphabet marks a digit that another follows.
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Digits are made from the last to the first: the last one comes from the lower half of the
// alphabet, those before it from the upper. So numbers can follow one another with no separator: 0
// is "A", and 37 = 1 * 32 + 5 is "hF". A 64-bit value takes at most 13 digits, within the 16 there
// is room for.
void PutNumber(std::string& out, std::uint64_t v)
{
    char digits[16];
    char* p = digits + sizeof digits;
    *--p = kDigits[v & 31];
    for (v >>= 5; v != 0; v >>= 5)
        *--p = kDigits[32 + (v & 31)];
    out.append(p, std::size_t(digits + sizeof digits - p));
}

// The form a content security policy names a script or style by: the hash must be of exactly the
// bytes that stand inside the element.
std::string Base64Sha256(std::string_view text)
{
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Sha256);
    return hash.toBase64().toStdString();
}

} // namespace

PageData::PageData(const PageHeader& header)
    : m_header(header)
    , m_root(header.Root.endsWith(QLatin1Char('/')) ? header.Root : header.Root + '/')
{
    // Node 0 is the root and its own parent; loops over children start at 1 to leave it out.
    m_nodes.push_back({0, 0, 0, kFolder});
    // From here on, m_otherTimes not being empty means that a second time is kept. It must then
    // have one entry a node, which NewNode sees to.
    if (m_header.OtherDate == 0 || m_header.OtherDate == 1)
        m_otherTimes.push_back(platform::kUnknownTime);
}

std::uint32_t PageData::NewNode(std::uint32_t parent, QStringView name, std::uint8_t kind)
{
    const auto index = std::uint32_t(m_nodes.size());
    const std::size_t at = m_names.size();
    // Room for the longest the name can become in UTF-8, cut back below to what the encoder really
    // wrote.
    m_names.resize(at + std::size_t(m_toUtf8.requiredSpace(name.size())));
    char* const end = m_toUtf8.appendToBuffer(m_names.data() + at, name);
    m_names.resize(std::size_t(end - m_names.data()));
    m_nodes.push_back({parent, std::uint32_t(at), std::uint16_t(m_names.size() - at), kind});
    if (!m_otherTimes.empty())
        m_otherTimes.push_back(platform::kUnknownTime);
    // m_names holds U+FFFD for such bytes, from which the real name cannot be had again, so its
    // bytes are kept beside it in hex.
    if (HasRawBytes(name))
        m_raw.emplace(index, platform::EncodePath(name.toString()).toHex());
    return index;
}

// A folder's node by its path, made (with those of the folders above it) when first seen:
// a folder's own record comes after everything below it.
std::uint32_t PageData::FolderNode(const QString& path)
{
    // Files of one folder mostly come one after another, and this spares them the lookup.
    if (path == m_lastFolder)
        return m_lastNode;
    // The root's node, and also the answer for a path that is not below the root.
    std::uint32_t node = 0;
    QStringView key(path);
    // Trailing slashes go, so that one folder has one key, but the path is never cut shorter than
    // the root: "/" stays "/".
    while (key.size() > m_root.size() && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    if (key.size() > m_root.size() && key.startsWith(m_root))
    {
        const QString plain = key.toString();
        const auto found = m_folders.constFind(plain);
        if (found != m_folders.constEnd())
            node = *found;
        else
        {
            const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
            // Goes up until a known folder or the root. With the root /srv, a first sight of
            // /srv/a/b asks for /srv/a, which asks for /srv and gets node 0; then "a" and "b" are
            // made in that order. A parent thus has a lower index than its children.
            const std::uint32_t parent = FolderNode(key.left(slash).toString());
            node = NewNode(parent, key.mid(slash + 1), kFolder);
            m_folders.insert(plain, node);
        }
    }
    // Set after the call for the parent, which leaves its own path here.
    m_lastFolder = path;
    m_lastNode = node;
    return node;
}

void PageData::Add(const WalkRecord& r)
{
    const RecordFacts& e = r.Entry;
    std::uint32_t index;
    if (r.IsFolder)
    {
        // Finds the node made earlier for an entry below it, or makes one for a folder with
        // nothing below. Until this record comes, the folder's size stays 0, not known.
        index = FolderNode(r.Folder);
        // Sizes are kept one up so that 0 can mean not known: a counted folder of 0 bytes gets 1.
        m_nodes[index].Size = r.Counted ? r.Total + 1 : 0;
    }
    else
    {
        const std::uint8_t kind = (e.Attributes & platform::kAttrSystem) ? kOther : kFile;
        index = NewNode(FolderNode(r.Folder), r.Name, kind);
        m_nodes[index].Size = e.Size == platform::kUnknownSize ? 0 : e.Size + 1;
    }
    // Taken only now that the record's nodes are made, as adding nodes may move the array.
    Node& n = m_nodes[index];
    n.Time = e.LastWriteTime;
    if (!m_otherTimes.empty())
        m_otherTimes[index] = m_header.OtherDate == 0 ? e.CreationTime : e.LastAccessTime;
}

std::string PageData::Json() const
{
    std::string out;
    // This receiver never fails, so the result needs no look.
    WriteJson(
        [&out](std::string_view piece)
        {
            out += piece;
            return true;
        });
    return out;
}

// Sorts the nodes into page order by counting, without moving them, then writes the columns
// through one buffer. The columns must all follow `order`, since a reader matches them by position
// alone.
bool PageData::WriteJson(const std::function<bool(std::string_view)>& put) const
{
    const std::size_t n = m_nodes.size();
    // Each folder's entries: its folders first, then its files, each in the walk's order.
    // (Large arrays for one use each: kept where their pages cost least, see GrowArray.)
    platform::GrowArray<std::uint32_t> start;
    start.resize(n + 1);
    std::fill(start.data(), start.data() + n + 1, 0);
    // Counts a folder's entries one place up, so that the sums below turn them into ranges: the
    // entries of f stand in children from start[f] up to start[f + 1]. For a root holding file 1
    // and folder 2, with file 3 in folder 2, start becomes 0, 2, 2, 3, 3.
    for (std::size_t i = 1; i < n; ++i)
        ++start[m_nodes[i].Parent + 1];
    for (std::size_t i = 0; i < n; ++i)
        start[i + 1] += start[i];
    platform::GrowArray<std::uint32_t> children;
    children.resize(n > 0 ? n - 1 : 0);
    {
        // The next free place for each folder's entries; `start` itself must stay whole for the
        // page order and the shape column.
        platform::GrowArray<std::uint32_t> fill;
        fill.resize(n);
        std::copy(start.data(), start.data() + n, fill.data());
        // Two passes put folders before files and keep the walk's order within both. In the
        // example above children becomes 2, 1, 3.
        for (const bool folders : {true, false})
            for (std::size_t i = 1; i < n; ++i)
                if ((m_nodes[i].Kind == kFolder) == folders)
                    children[fill[m_nodes[i].Parent]++] = std::uint32_t(i);
    }
    // The page's order: the root, then each folder's entries in the order of the folders.
    platform::GrowArray<std::uint32_t> order;
    order.resize(n);
    order[0] = 0;
    std::size_t ordered = 1;
    // The array is its own queue: entries are appended while it is read, and files add none. The
    // example gives 0, 2, 1, 3. The loop ends once every node is placed, as each one but the root
    // has a parent.
    for (std::size_t k = 0; k < ordered; ++k)
    {
        const std::uint32_t f = order[k];
        std::copy(children.data() + start[f], children.data() + start[f + 1],
                  order.data() + ordered);
        ordered += start[f + 1] - start[f];
    }

    // The earliest known second of either kind of time; the columns hold distances from it, which
    // take fewer digits.
    std::int64_t base[2] = {INT64_MAX, INT64_MAX};
    const auto secs = [](std::uint64_t t)
    { return std::int64_t(t / kTicksPerSecond) - kSecondsFrom1601To1970; };
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < (m_otherTimes.empty() ? 1 : 2); ++k)
            if (TimeOf(i, k) != platform::kUnknownTime)
                base[k] = std::min(base[k], secs(TimeOf(i, k)));
    // With no known time at all the base is written as 0.
    for (std::int64_t& b : base)
        if (b == INT64_MAX)
            b = 0;

    // Written out a megabyte at a time: the buffer stays in the cache, and a page of a
    // million entries is never another twenty megabytes of fresh memory.
    constexpr std::size_t kPiece = 1 << 20;
    std::string out;
    // The size is looked at only between entries, so the buffer can run past a piece; the extra
    // room takes that up.
    out.reserve(kPiece + 64 * 1024);
    bool ok = true;
    // A failure of `put` is remembered in `ok`: nothing more is handed on after it, and every
    // later call returns false.
    const auto flush = [&](bool always)
    {
        if (ok && (always || out.size() >= kPiece))
        {
            ok = put(out);
            out.clear();
        }
        return ok;
    };
    out += "{\"format\":1,\"count\":";
    out += std::to_string(n);
    PutString(out, "root", m_header.Root);
    PutString(out, "options", m_header.Options);
    PutString(out, "version", m_header.Version);
    PutString(out, "written", m_header.Written);
    out += ",\"groups\":[";
    const std::pair<const char*, const char*> groups[] = {{"media", kMediaTypes},
                                                          {"image", kImageTypes},
                                                          {"document", kDocumentTypes},
                                                          {"program", kProgramTypes}};
    for (const auto& [name, types] : groups)
    {
        // Compares pointers, not texts, which is enough to tell the first group from the rest.
        if (name != groups[0].first)
            out += ',';
        out += "[\"";
        out += name;
        out += "\",\"";
        out += types;
        out += "\"]";
    }
    out += "],\"names\":\"";
    // The root is left out, its path being in "root" already, so names are one fewer than the
    // entries in the other columns.
    for (std::size_t k = 1; k < n; ++k)
    {
        const Node& node = m_nodes[order[k]];
        out += '/';
        PutScriptJson(out, std::string_view(m_names.data() + node.NameAt, node.NameLen));
        if ((k & 1023) == 0 && !flush(false))
            return false;
    }
    // Each column in turn, the buffer handed on every 1,024 entries when full.
    const auto column = [&](const auto& putOne)
    {
        for (std::size_t k = 0; k < n; ++k)
        {
            putOne(order[k]);
            if ((k & 1023) == 1023 && !flush(false))
                return false;
        }
        return true;
    };
    out += "\",\"shape\":\"";
    if (!column(
            [&](std::uint32_t i)
            {
                // Numbers of entries are enough to rebuild the tree, as the order is known. The
                // example above has 2 + 2, 2 + 1, 0 and 0, written "EDAA".
                PutNumber(out, m_nodes[i].Kind == kFolder ? kFolder + (start[i + 1] - start[i])
                                                          : m_nodes[i].Kind);
            }))
        return false;
    out += "\",\"sizes\":\"";
    if (!column([&](std::uint32_t i) { PutNumber(out, m_nodes[i].Size); }))
        return false;
    const auto putTimes = [&](int k)
    {
        return column(
            [&](std::uint32_t i)
            {
                // One up again, 0 being not known: with a base of 1000, second 1005 is written as
                // 6. The base is the smallest, so the difference is never negative.
                const std::uint64_t t = TimeOf(i, k);
                PutNumber(out,
                          t == platform::kUnknownTime ? 0 : std::uint64_t(secs(t) - base[k]) + 1);
            });
    };
    out += "\",\"mtimeBase\":";
    out += std::to_string(base[0]);
    out += ",\"mtimes\":\"";
    if (!putTimes(0))
        return false;
    out += '"';
    // The same test as in the constructor, so the second times exist whenever they are read here.
    if (m_header.OtherDate == 0 || m_header.OtherDate == 1)
    {
        out +=
            m_header.OtherDate == 0 ? ",\"otherDate\":\"created\"" : ",\"otherDate\":\"accessed\"";
        out += ",\"otimeBase\":";
        out += std::to_string(base[1]);
        out += ",\"otimes\":\"";
        if (!putTimes(1))
            return false;
        out += '"';
    }
    out += ",\"raw\":{";
    if (!m_raw.empty())
    {
        // Turns the order round, from node to place: the page knows entries by their place, not by
        // the node numbers m_raw is keyed with.
        std::vector<std::uint32_t> place(n);
        for (std::size_t k = 0; k < n; ++k)
            place[order[k]] = std::uint32_t(k);
        bool first = true;
        for (const auto& [node, hex] : m_raw)
        {
            out += first ? "\"" : ",\"";
            first = false;
            out += std::to_string(place[node]);
            out += "\":\"";
            out.append(hex.constData(), std::size_t(hex.size()));
            out += '"';
            if (!flush(false))
                return false;
        }
    }
    out += "}}";
    // Hands on what is left, however little.
    return flush(true);
}

namespace
{

// The template's parts in order, the data written by `data` where its marker stands.
bool PutPage(const std::function<bool(std::string_view)>& put, const std::function<bool()>& data)
{
    // Made once, from the same constants that are put into the page below, so the hashes follow a
    // change to the script or style. The browser refuses an inline script or style whose hash is
    // not named here.
    static const std::string csp = "default-src 'none'; script-src 'sha256-"
                                   + Base64Sha256(page::kScript) + "'; style-src 'sha256-"
                                   + Base64Sha256(page::kStyle)
                                   + "'; base-uri 'none'; form-action 'none'";
    // In the order the markers have in the template: the search only goes forward, and each marker
    // must be there.
    const std::pair<std::string_view, std::string_view> parts[] = {
        {"@ORNIVO_CSP@", csp},
        {"@ORNIVO_STYLE@", page::kStyle},
        {"@ORNIVO_DATA@", {}},
        {"@ORNIVO_SCRIPT@", page::kScript}};
    std::string_view rest = page::kHtml;
    for (const auto& [marker, text] : parts)
    {
        const std::size_t at = rest.find(marker);
        if (!put(rest.substr(0, at)))
            return false;
        // The data has no text here: it writes itself in pieces through `data`.
        if (marker == std::string_view("@ORNIVO_DATA@") ? !data() : !put(text))
            return false;
        rest.remove_prefix(at + marker.size());
    }
    return put(rest);
}

} // namespace

std::string PageText(std::string_view dataJson)
{
    std::string out;
    const auto append = [&out](std::string_view piece)
    {
        out += piece;
        return true;
    };
    PutPage(append, [&] { return append(dataJson); });
    return out;
}

// Template and data go through the same `put`, so the pieces arrive in page order.
bool WritePage(const PageData& data, const std::function<bool(std::string_view)>& put)
{
    return PutPage(put, [&] { return data.WriteJson(put); });
}

HtmlPage::HtmlPage(const QString& path, const PageHeader& header)
    : m_path(path)
    , m_data(header)
{
}

// A page that was not committed leaves no temporary file; after Commit there is nothing left to
// cancel.
HtmlPage::~HtmlPage()
{
    Cancel();
}

bool HtmlPage::Open(QString* error)
{
    if (m_path == QLatin1String("-"))
        return true; // standard output: written whole in Finish
    m_file = std::make_unique<platform::AtomicFile>(m_path);
    FileError why;
    if (!m_file->Open(&why))
    {
        *error = QStringLiteral("cannot write %1: %2").arg(m_path, why.Reason);
        m_file.reset();
        return false;
    }
    return true;
}

bool HtmlPage::Finish(QString* error)
{
    if (m_path == QLatin1String("-"))
    {
        // Set before writing, so that a later Commit does not print the page a second time.
        m_finished = true;
        const bool written = WritePage(
            m_data, [](std::string_view piece)
            { return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size(); });
        // fwrite may have only filled the buffer; a full disk or closed pipe can show first at the
        // flush.
        if (written && std::fflush(stdout) == 0)
            return true;
        *error = QStringLiteral("cannot write to standard output");
        return false;
    }
    // Not opened, failed to open, or cancelled.
    if (!m_file)
        return false;
    const bool ok = WritePage(m_data,
                              [this](std::string_view piece)
                              {
                                  // The device may take less than it is given, so the rest is
                                  // offered again until the piece is out.
                                  for (std::size_t done = 0; done < piece.size();)
                                  {
                                      const qint64 n = m_file->Device().write(
                                          piece.data() + done, qint64(piece.size() - done));
                                      if (n <= 0)
                                          return false;
                                      done += std::size_t(n);
                                  }
                                  return true;
                              });
    // The reason is read before Cancel, which drops the file and its device.
    if (!ok)
    {
        *error = m_file->Device().errorString();
        Cancel();
        return false;
    }
    m_finished = true;
    m_file->SyncInBackground(); // on the disk while the listing is written
    return true;
}

bool HtmlPage::Commit(QString* error)
{
    // Commit can be called without Finish, which is then done here; if it fails, the target is not
    // touched.
    if (!m_finished && !Finish(error))
        return false;
    if (!m_file)
        return true; // standard output: written in Finish
    FileError why;
    const bool ok = m_file->Commit(&why);
    if (!ok)
        *error = why.Reason;
    // Let go whether or not it worked, so that the destructor finds nothing to cancel.
    m_file.reset();
    return ok;
}

void HtmlPage::Cancel()
{
    // Makes a second call, or one after Commit or for standard output, do nothing.
    if (!m_file)
        return;
    m_file->Cancel(); // removes the temporary file, touches nothing else
    m_file.reset();
}

} // namespace ornivo::output

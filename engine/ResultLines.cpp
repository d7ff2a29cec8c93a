// Lines with open heading slots: a slot costs nothing to keep, filling it costs nothing, and
// the few open slots (one per folder on the current path) are skipped when indexing. A line's
// text never moves once stored: a replacement that fits is written over it, a longer one is
// stored anew (the repairs only swap characters of the same length).
#include "engine/ResultLines.h"

#include "platform/Memory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ornivo
{

// Blocks of the usual size come from the system's large-block allocation (few page faults);
// small ones, as tests make, from the heap.
struct TResultLines::Block
{
    struct Free
    {
        std::size_t Bytes;
        void operator()(char16_t* data) const
        {
            if (Bytes >= platform::LargeBlockGrain())
                platform::FreeLargeBlock(data, Bytes);
            else
                delete[] data;
        }
    };
    std::unique_ptr<char16_t[], Free> Data;
    std::size_t Capacity = 0;
    std::size_t Used = 0;

    explicit Block(std::size_t capacity)
        : Data(nullptr, Free{capacity * sizeof(char16_t)})
        , Capacity(capacity)
    {
        const std::size_t bytes = capacity * sizeof(char16_t);
        if (bytes >= platform::LargeBlockGrain())
            Data.reset(static_cast<char16_t*>(platform::AllocateLargeBlock(bytes)));
        if (!Data)
        {
            Data = std::unique_ptr<char16_t[], Free>(new char16_t[capacity], Free{0});
        }
    }
};

TResultLines::TResultLines(std::size_t blockUnits)
    : m_blockUnits(std::max<std::size_t>(1, blockUnits))
{
}

TResultLines::~TResultLines() = default;

int TResultLines::Count() const
{
    return int(m_lines.size() - m_slots.size());
}

void TResultLines::Clear()
{
    m_lines.clear();
    m_slots.clear();
    m_blocks.clear();
}

std::size_t TResultLines::Physical(int index) const
{
    std::size_t p = std::size_t(index);
    for (std::size_t slot : m_slots)
    {
        if (slot > p)
            break;
        ++p;
    }
    return p;
}

TResultLines::Line TResultLines::Reserve(std::size_t units)
{
    if (units > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("listing line too long");
    if (units == 0)
        return {0, 0, 0};
    if (m_blocks.empty() || m_blocks.back().Capacity - m_blocks.back().Used < units)
    {
        // Memory is only touched as lines are written, so a large block costs what it holds.
        m_blocks.emplace_back(std::max(units, m_blockUnits));
    }
    Block& b = m_blocks.back();
    const Line line{std::uint32_t(m_blocks.size() - 1), std::uint32_t(b.Used),
                    std::uint32_t(units)};
    b.Used += units;
    return line;
}

char16_t* TResultLines::Data(const Line& line) const
{
    return line.Length == 0 ? nullptr : m_blocks[line.Block].Data.get() + line.Offset;
}

TResultLines::Line TResultLines::Store(QStringView prefix, QStringView text)
{
    const Line line = Reserve(std::size_t(prefix.size()) + std::size_t(text.size()));
    if (char16_t* to = Data(line))
    {
        // An empty view may have no data pointer at all, which memcpy must never be given.
        std::copy_n(prefix.utf16(), prefix.size(), to);
        std::copy_n(text.utf16(), text.size(), to + prefix.size());
    }
    return line;
}

void TResultLines::Append(QStringView line)
{
    m_lines.push_back(Store({}, line));
}

void TResultLines::Append(QStringView prefix, QStringView text)
{
    m_lines.push_back(Store(prefix, text));
}

void TResultLines::Insert(int index, QStringView line)
{
    const std::size_t p = index >= Count() ? m_lines.size() : Physical(index);
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(p), Store({}, line));
    for (std::size_t& slot : m_slots)
        if (slot >= p)
            ++slot;
}

void TResultLines::Replace(int index, QStringView line)
{
    Line& at = m_lines[Physical(index)];
    if (std::size_t(line.size()) <= at.Length)
    {
        if (!line.isEmpty())
            std::memmove(Data(at), line.utf16(), std::size_t(line.size()) * sizeof(char16_t));
        at.Length = std::uint32_t(line.size());
        return;
    }
    at = Store({}, line);
}

QStringView TResultLines::View(int index) const
{
    const Line& line = m_lines[Physical(index)];
    return QStringView(Data(line), qsizetype(line.Length));
}

QString TResultLines::At(int index) const
{
    return View(index).toString();
}

QStringList TResultLines::ToStringList() const
{
    QStringList out;
    out.reserve(Count());
    std::size_t next = 0;
    for (std::size_t p = 0; p < m_lines.size(); ++p)
    {
        if (next < m_slots.size() && m_slots[next] == p)
        {
            ++next;
            continue;
        }
        out.append(QStringView(Data(m_lines[p]), qsizetype(m_lines[p].Length)).toString());
    }
    return out;
}

QString TResultLines::Joined(QChar separator) const
{
    const int count = Count();
    qsizetype size = count > 0 ? count - 1 : 0;
    for (int i = 0; i < count; ++i)
        size += View(i).size();
    QString out;
    out.reserve(size);
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            out += separator;
        out += View(i);
    }
    return out;
}

void TResultLines::Assign(const QStringList& lines)
{
    Clear();
    for (const QString& line : lines)
        Append(line);
}

int TResultLines::OpenSlot()
{
    const int index = Count();
    m_slots.push_back(m_lines.size());
    m_lines.push_back({0, 0, 0});
    return index;
}

void TResultLines::FillSlot(QStringView line)
{
    m_lines[m_slots.back()] = Store({}, line);
    m_slots.pop_back();
}

void TResultLines::DropSlot()
{
    const std::size_t p = m_slots.back();
    m_slots.pop_back();
    // Usually nothing but dropped slots follow it: then the end is simply cut off.
    const bool onlySlotsAfter =
        std::none_of(m_slots.begin(), m_slots.end(), [p](std::size_t s) { return s > p; });
    if (onlySlotsAfter && p + 1 == m_lines.size())
    {
        m_lines.pop_back();
        return;
    }
    m_lines.erase(m_lines.begin() + std::ptrdiff_t(p));
    for (std::size_t& slot : m_slots)
        if (slot > p)
            --slot;
}

void TResultLines::ReorderRuns(int first, const std::vector<int>& lengths,
                               const std::vector<std::uint32_t>& order)
{
    const std::size_t begin = Physical(first);
    std::vector<std::size_t> starts(lengths.size());
    std::size_t at = begin;
    for (std::size_t i = 0; i < lengths.size(); ++i)
    {
        starts[i] = at;
        at += std::size_t(lengths[i]);
    }
    std::vector<Line> moved;
    moved.reserve(at - begin);
    for (std::uint32_t k : order)
        for (std::size_t p = starts[k]; p < starts[k] + std::size_t(lengths[k]); ++p)
            moved.push_back(m_lines[p]);
    std::copy(moved.begin(), moved.end(), m_lines.begin() + std::ptrdiff_t(begin));
}

} // namespace ornivo

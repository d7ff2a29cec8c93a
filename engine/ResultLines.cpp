// Lines with open heading slots: a slot costs nothing to keep, filling it costs nothing, and
// the few open slots (one per folder on the current path) are skipped when indexing.
#include "engine/ResultLines.h"

#include <algorithm>

namespace ornivo
{

int TResultLines::Count() const
{
    return int(m_lines.size() - m_slots.size());
}

void TResultLines::Clear()
{
    m_lines.clear();
    m_slots.clear();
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

void TResultLines::Append(const QString& line)
{
    m_lines.push_back(line);
}

void TResultLines::Insert(int index, const QString& line)
{
    const std::size_t p = index >= Count() ? m_lines.size() : Physical(index);
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(p), line);
    for (std::size_t& slot : m_slots)
        if (slot >= p)
            ++slot;
}

void TResultLines::Replace(int index, const QString& line)
{
    m_lines[Physical(index)] = line;
}

QString TResultLines::At(int index) const
{
    return m_lines[Physical(index)];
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
        out.append(m_lines[p]);
    }
    return out;
}

void TResultLines::Assign(const QStringList& lines)
{
    m_slots.clear();
    m_lines.assign(lines.begin(), lines.end());
}

int TResultLines::OpenSlot()
{
    const int index = Count();
    m_slots.push_back(m_lines.size());
    m_lines.emplace_back();
    return index;
}

void TResultLines::FillSlot(const QString& line)
{
    m_lines[m_slots.back()] = line;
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

} // namespace ornivo

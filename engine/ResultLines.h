#pragma once
// The ordered lines of the current build. The walk inserts each folder heading in front of its
// subtree after the subtree is written, so inserts in the middle must not cost O(n) each.
#include <QString>
#include <QStringList>
#include <vector>

namespace ornivo
{

class TResultLines
{
public:
    int Count() const;
    void Clear();
    void Append(const QString& line);
    void Insert(int index, const QString& line);
    void Replace(int index, const QString& line);
    QString At(int index) const;
    QStringList ToStringList() const;
    void Assign(const QStringList& lines);

    // Cheap form of "remember Count() now, Insert(thatIndex, heading) later": a hidden slot is
    // kept at the end, lines appended afterwards come after it, and the slot is later filled
    // (it becomes a line at the remembered index) or dropped. Slots nest: the latest open slot
    // is the one filled or dropped. Returns the remembered index.
    int OpenSlot();
    void FillSlot(const QString& line);
    void DropSlot();

private:
    // Physical position of the line with the given index (open slots are skipped).
    std::size_t Physical(int index) const;

    std::vector<QString> m_lines;     // lines and open slots, in order
    std::vector<std::size_t> m_slots; // physical positions of open slots, ascending
};

} // namespace ornivo

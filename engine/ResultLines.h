#pragma once
// The ordered lines of the current build. The walk inserts each folder heading in front of its
// subtree after the subtree is written, so inserts in the middle must not cost O(n) each.
// The texts live in a few large blocks with a small index entry per line: a listing has one
// line per entry, and a string object per line would cost an allocation and its overhead each.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace ornivo
{

class TResultLines
{
public:
    // Texts are kept in blocks of this many UTF-16 units (tests pass tiny ones); a longer
    // line gets a block of its own.
    static constexpr std::size_t kDefaultBlockUnits = std::size_t(1) << 20;
    explicit TResultLines(std::size_t blockUnits = kDefaultBlockUnits);
    ~TResultLines();
    TResultLines(const TResultLines&) = delete;
    TResultLines& operator=(const TResultLines&) = delete;

    int Count() const;
    void Clear();
    void Append(const QString& line) { Append(QStringView(line)); }
    void Append(QStringView line);
    // prefix + text as one line, without making the joined string first.
    void Append(QStringView prefix, QStringView text);
    void Insert(int index, const QString& line) { Insert(index, QStringView(line)); }
    void Insert(int index, QStringView line);
    void Replace(int index, const QString& line) { Replace(index, QStringView(line)); }
    void Replace(int index, QStringView line);
    QString At(int index) const;
    // The line's text where it is stored: valid until the next Clear or Assign, and for a
    // replaced line until it is replaced again.
    QStringView View(int index) const;
    QStringList ToStringList() const;
    // All lines in one string, `separator` between each two (one allocation, no copy per line).
    QString Joined(QChar separator) const;
    void Assign(const QStringList& lines);

    // Cheap form of "remember Count() now, Insert(thatIndex, heading) later": a hidden slot is
    // kept at the end, lines appended afterwards come after it, and the slot is later filled
    // (it becomes a line at the remembered index) or dropped. Slots nest: the latest open slot
    // is the one filled or dropped. Returns the remembered index.
    int OpenSlot();
    void FillSlot(const QString& line) { FillSlot(QStringView(line)); }
    void FillSlot(QStringView line);
    void DropSlot();

    // The lines from `first` to the end, taken as consecutive runs of `lengths` lines, are put
    // in the order `order` gives (positions of runs). Moves index entries only, never texts. No
    // slot may be open at or after `first`.
    void ReorderRuns(int first, const std::vector<int>& lengths,
                     const std::vector<std::uint32_t>& order);

private:
    struct Line
    {
        std::uint32_t Block;
        std::uint32_t Offset;
        std::uint32_t Length;
    };
    struct Block;

    // Physical position of the line with the given index (open slots are skipped).
    std::size_t Physical(int index) const;
    // Room for `units` contiguous units at the end of the store.
    Line Reserve(std::size_t units);
    char16_t* Data(const Line& line) const;
    Line Store(QStringView prefix, QStringView text);

    std::size_t m_blockUnits;
    std::vector<Block> m_blocks;
    // Lines and open slots, in order; in fixed pieces: growing never copies the whole index.
    std::deque<Line> m_lines;
    std::vector<std::size_t> m_slots; // physical positions of open slots, ascending
};

} // namespace ornivo

#pragma once
// The listing's sort order: ascending, case-insensitive and locale-aware, with hyphens and
// apostrophes of little weight. ICU at secondary strength with punctuation kept significant,
// compared on the text with hyphens and apostrophes removed; ties go to the whole text.
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ornivo::platform
{

class SortCollator
{
public:
    SortCollator(); // the user's locale (QLocale::system(); "C" means the root rules)
    explicit SortCollator(const QString& localeName);
    ~SortCollator();
    SortCollator(const SortCollator&) = delete;
    SortCollator& operator=(const SortCollator&) = delete;

    // The positions of the texts in sorted order (lets callers sort data that rides along).
    // Each text's key is made once; the comparator only compares bytes.
    std::vector<std::uint32_t> SortedOrder(const std::vector<QString>& texts);
    std::vector<std::uint32_t> SortedOrder(const std::vector<QStringView>& texts);

    // Sibling folders share their parent's path; comparing "P/a" with "P/b" gives the same
    // order as "a" with "b", so keys can leave the shared "P/" out. On by default; off for
    // the locales that weigh accents from the end, where the shared part can matter.
    void SetSkipSharedFolder(bool on) { m_skipShared = on && m_prefixSafe; }

    // Digits compared as numbers by value ("file2" before "file10"), by ICU's own numeric
    // collation. Off by default. On, the ASCII table below is not used (it knows no numbers).
    void SetNumeric(bool on);

    // Lists of plain ASCII names are keyed by a table of the collator's own weights per
    // character instead of asking the collator, when this collator's rules allow that
    // (checked once at construction; the order is the same). Off: the collator keys all.
    bool AsciiTableUsable() const { return m_asciiUsable; }
    void SetAsciiTable(bool on) { m_asciiTable = on && m_asciiUsable; }

    // A list of at least this many texts is sorted in two halves on two threads, then merged
    // (the same order: texts that compare equal keep their positions' order).
    static constexpr std::size_t kParallelSortAt = std::size_t(1) << 15;
    void SetParallelSortAt(std::size_t count)
    {
        m_parallelSortAt = std::max<std::size_t>(count, 2);
    }

    // Lists of up to this many texts that the table cannot key are sorted by comparing texts
    // instead of keys (the same order).
    static constexpr std::size_t kCompareUpTo = 128;
    void SetCompareUpTo(std::size_t count) { m_compareUpTo = count; }

private:
    void SortByComparing(const std::vector<QStringView>& texts, std::size_t skip,
                         std::vector<std::uint32_t>& order);
    std::size_t AppendKey(QStringView text, std::string& arena, std::size_t skip = 0);
    std::size_t AppendAsciiKey(QStringView text, std::string& arena, std::size_t skip) const;
    bool AllInTable(const std::vector<QStringView>& texts) const;
    void BuildAsciiTable();

    struct Rules; // the system collator behind it
    std::unique_ptr<Rules> m_rules;
    bool m_prefixSafe = true;
    bool m_numeric = false;
    bool m_skipShared = true;
    // Per ASCII character: its rank in the collator's order (1 up; equal for characters the
    // collator does not tell apart), 0 for one the table cannot stand for.
    std::uint8_t m_asciiRank[128] = {};
    bool m_asciiUsable = false;
    bool m_asciiTable = false;
    std::size_t m_parallelSortAt = kParallelSortAt;
    std::size_t m_compareUpTo = kCompareUpTo;
    std::string m_arena; // reused between sorts: no per-entry allocation
    std::vector<std::size_t> m_offsets;
    struct Span
    {
        std::uint32_t Begin;
        std::uint32_t Length;
    };
    std::u16string m_stripped; // a short list's texts as compared, for SortByComparing
    std::vector<Span> m_spans;
};

} // namespace ornivo::platform

#pragma once
// The listing's sort order: ascending, case-insensitive and locale-aware, with hyphens and
// apostrophes of little weight. ICU at secondary strength with punctuation kept significant,
// compared on the text with hyphens and apostrophes removed; ties go to the whole text.
#include <QString>
#include <QStringView>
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

    // Sorts in place. Each text's key is made once; the comparator only compares bytes.
    void Sort(std::vector<QString>& texts);
    // The positions of the texts in sorted order (lets callers sort data that rides along).
    std::vector<std::uint32_t> SortedOrder(const std::vector<QString>& texts);
    std::vector<std::uint32_t> SortedOrder(const std::vector<QStringView>& texts);
    // <0, 0, >0 in the same order as Sort (for single comparisons, e.g. history look-ups).
    int Compare(const QString& a, const QString& b);

    // Sibling folders share their parent's path; comparing "P/a" with "P/b" gives the same
    // order as "a" with "b", so keys can leave the shared "P/" out. On by default; off for
    // the locales that weigh accents from the end, where the shared part can matter.
    void SetSkipSharedFolder(bool on) { m_skipShared = on && m_prefixSafe; }

private:
    std::size_t AppendKey(QStringView text, std::string& arena, std::size_t skip = 0);

    struct Rules; // the system collator behind it
    std::unique_ptr<Rules> m_rules;
    bool m_prefixSafe = true;
    bool m_skipShared = true;
    std::string m_arena; // reused between sorts: no per-entry allocation
    std::vector<std::size_t> m_offsets;
};

} // namespace ornivo::platform

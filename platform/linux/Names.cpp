// Reversible decoding of raw file-name bytes, and the one-line display form of a name.
#include "platform/FileSystem.h"

namespace ornivo::platform
{

namespace
{

// A byte that is not part of valid UTF-8 is kept as this base plus the byte. Such a byte is at
// least 0x80, so 0xFF becomes U+DCFF, and EncodePath subtracts the base to get 0xFF back.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
// This range lies inside that of IsLow, so the second half of a real pair can match too; callers
// must test for a pair first.
bool IsEscape(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}
bool IsCont(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at p (0 when invalid) and its code point.
int DecodeOne(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    const unsigned char b = p[0];
    int n;
    char32_t min;
    if (b < 0x80)
    {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0)
    {
        n = 2;
        cp = b & 0x1F;
        min = 0x80;
    }
    else if ((b & 0xF0) == 0xE0)
    {
        n = 3;
        cp = b & 0x0F;
        min = 0x800;
    }
    else if ((b & 0xF8) == 0xF0)
    {
        n = 4;
        cp = b & 0x07;
        min = 0x10000;
    }
    else
        return 0;
    // A sequence cut off by the end of the name counts as invalid, and this check keeps the loop
    // below from reading past end.
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i)
    {
        if (!IsCont(p[i]))
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms are refused because they would not encode back to the same bytes: C0 AF gives
    // 0x2F, which is below min 0x80. Encoded surrogates are refused because ED B2 80 would give
    // U+DC80, the same unit as the escape for a lone byte 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

namespace
{

// Decodes into out, which has room for `length` units (no byte yields more than one unit);
// returns the number written.
qsizetype DecodeTo(char16_t* out, const char* bytes, std::size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + length;
    char16_t* const start = out;
    while (p < end)
    {
        if (*p < 0x80)
        {
            *out++ = *p++;
            continue;
        }
        char32_t cp;
        const int n = DecodeOne(p, end, cp);
        // Only the one bad byte is consumed, and decoding starts again at the next. A truncated E2
        // 82 therefore gives two units, U+DCE2 and U+DC82.
        if (n == 0)
        {
            *out++ = char16_t(kEscapeBase + *p);
            ++p;
            continue;
        }
        if (cp >= 0x10000)
        {
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
        {
            *out++ = char16_t(cp);
        }
        p += n;
    }
    return out - start;
}

} // namespace

QString DecodeName(const char* bytes, std::size_t length)
{
    QString out;
    DecodeNameInto(out, bytes, length);
    out.squeeze();
    return out;
}

void DecodeNameInto(QString& out, const char* bytes, std::size_t length)
{
    // The byte count is the largest possible result; the second resize cuts it to what was
    // written. Shrinking this way keeps the capacity, which is why DecodeName squeezes its result.
    out.resize(qsizetype(length));
    out.resize(DecodeTo(reinterpret_cast<char16_t*>(out.data()), bytes, length));
}

QByteArray EncodePath(const QString& path)
{
    QByteArray out;
    // Three bytes per unit is the upper bound: a pair takes four bytes for its two units.
    out.reserve(path.size() * 3);
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i)
    {
        char16_t c = path.at(i).unicode();
        char32_t cp = c;
        // Pairs go before escapes: U+1F480 is D83D DC80, and its second half alone would be taken
        // for the raw byte 0x80.
        if (IsHigh(c) && i + 1 < n && IsLow(path.at(i + 1).unicode()))
        {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (path.at(i + 1).unicode() - 0xDC00);
            ++i;
        }
        else if (IsEscape(c))
        {
            out.append(char(c - kEscapeBase));
            continue;
        }
        else if (IsHigh(c) || IsLow(c))
        {
            // A lone surrogate outside the escape range stands for no byte, so it is written as
            // the replacement character and does not survive a round trip.
            cp = 0xFFFD;
        }
        if (cp < 0x80)
        {
            out.append(char(cp));
        }
        else if (cp < 0x800)
        {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Real surrogate pairs also give true here; DisplayName tells them from lone halves and leaves
// them unchanged.
bool NeedsDisplayFix(const QString& name)
{
    for (QChar ch : name)
    {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF))
            return true;
    }
    return false;
}

QString DisplayName(const QString& name)
{
    if (!NeedsDisplayFix(name))
        return name;
    QString out = name;
    const qsizetype n = out.size();
    // Each replacement is one unit for one unit, so n and the indexes stay valid. A line feed,
    // 0x0A, becomes the visible symbol U+240A.
    for (qsizetype i = 0; i < n; ++i)
    {
        const char16_t c = out.at(i).unicode();
        if (c < 0x20)
            out[i] = QChar(char16_t(0x2400 + c));
        else if (c == 0x7F)
            out[i] = QChar(char16_t(0x2421));
        else if (IsHigh(c) && i + 1 < n && IsLow(out.at(i + 1).unicode()))
            ++i; // a real pair stays
        else if (IsHigh(c) || IsLow(c))
            out[i] = QChar(char16_t(0xFFFD));
    }
    return out;
}

} // namespace ornivo::platform

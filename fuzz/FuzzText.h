#pragma once
// Shared by the fuzz targets: fuzz bytes as text, and a check that stops the run on a broken
// property (libFuzzer then keeps the input that broke it).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ornivo::fuzz
{

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Parts of the input separated by a zero byte, each decoded as UTF-8.
inline QStringList Parts(const std::uint8_t* data, std::size_t size)
{
    QStringList parts;
    for (const QByteArray& part : Bytes(data, size).split('\0'))
        parts << QString::fromUtf8(part);
    return parts;
}

inline void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace ornivo::fuzz

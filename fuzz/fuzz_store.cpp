// The settings store's file text: whatever parses, written back and read again, gives the same
// values (names, kinds, texts, numbers, kept raw data).
#include "FuzzText.h"
#include "platform/linux/RegistryFileKey.h"

using namespace ornivo;
using Values = std::vector<std::pair<QString, RegistryFileKey::Value>>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Values first;
    if (!RegistryFileKey::parse(QString::fromUtf8(fuzz::Bytes(data, size)), first, nullptr))
        return 0;
    // As the store writes it: UTF-8 bytes, read back as UTF-8.
    const QString written = QString::fromUtf8(RegistryFileKey::compose(first).toUtf8());
    Values second;
    fuzz::Require(RegistryFileKey::parse(written, second, nullptr), "written text parses");
    fuzz::Require(first.size() == second.size(), "same number of values");
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        const auto& [name1, v1] = first[i];
        const auto& [name2, v2] = second[i];
        fuzz::Require(name1 == name2, "same name");
        fuzz::Require(v1.kind == v2.kind, "same kind");
        fuzz::Require(v1.text == v2.text, "same text");
        fuzz::Require(v1.number == v2.number, "same number");
        fuzz::Require(v1.raw == v2.raw, "same raw data");
    }
    return 0;
}

#pragma once
// One per-user key of typed values (string, expandable string, integer; anything else is kept
// but is of no readable kind). The settings store talks only to this interface: on Linux a
// file in the registry's text-export syntax, on Windows the real key.
#include <QString>
#include <functional>
#include <memory>

namespace ornivo
{

class RegistryKey
{
public:
    virtual ~RegistryKey() = default;

    // Each call returns false and sets error() when it fails; a value of another kind than the
    // one asked for is a failure, as with the registry.
    virtual bool valueExists(const QString& name) const = 0;
    virtual bool readString(const QString& name, QString& out) = 0; // string or expandable
    virtual bool readInteger(const QString& name, qint32& out) = 0; // 32-bit integer
    virtual bool writeString(const QString& name, const QString& value) = 0;
    virtual bool writeInteger(const QString& name, qint32 value) = 0;
    virtual bool deleteValue(const QString& name) = 0;
    // Makes the changes lasting and lets others open the key. Idempotent.
    virtual bool close() = 0;
    virtual QString error() const = 0;

    // Flags are integers: written 0 or 1, any non-zero number reads as on.
    bool readFlag(const QString& name, bool& out)
    {
        qint32 v = 0;
        if (!readInteger(name, v))
            return false;
        out = v != 0;
        return true;
    }
    bool writeFlag(const QString& name, bool on) { return writeInteger(name, on ? 1 : 0); }
};

// What opening the key may ask of its caller and tell it beside the key.
struct KeyOpening
{
    // Called every few hundredths of a second while another running instance holds the key
    // (it is waited for a few seconds): a window keeps serving its events meanwhile.
    std::function<void()> Waiting;
    // Set when the stored file could not be read and was moved aside: the words for the user,
    // naming where it went. The key then starts empty.
    QString Notice;
};

// This system's per-user key of the program: where it lives unless told otherwise, and opening
// it (created when missing); null with *error set when it cannot be opened.
QString UserKeyDefaultLocation();
std::unique_ptr<RegistryKey> OpenUserKey(const QString& location, QString* error,
                                         KeyOpening* opening = nullptr);

} // namespace ornivo

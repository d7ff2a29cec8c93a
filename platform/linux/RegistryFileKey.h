#pragma once
// The per-user key as one text file in the registry's export syntax:
//   "Folder0"="/home/me/Music"      string (backslash and quote escaped with a backslash)
//   "SavePath"=dword:00000002       32-bit integer
//   "x"=hex(2):41,00,00,00          expandable string (UTF-16LE bytes); hex(1) a string
// Other hex kinds are kept as they are but cannot be read as a string or an integer.
// Opening takes a lock file beside the store, so a second running instance waits or fails
// instead of losing writes; closing writes the whole file atomically when anything changed.
// A file that cannot be parsed is moved aside (name + ".bad-<time>") and the key starts empty.
#include "platform/RegistryKey.h"
#include <QLockFile>
#include <QString>
#include <memory>
#include <vector>

namespace ornivo
{

class RegistryFileKey : public RegistryKey
{
public:
    static std::unique_ptr<RegistryKey> open(const QString& filePath, QString* error,
                                             KeyOpening* opening = nullptr);
    ~RegistryFileKey() override;

    bool valueExists(const QString& name) const override;
    bool readString(const QString& name, QString& out) override;
    bool readInteger(const QString& name, qint32& out) override;
    bool writeString(const QString& name, const QString& value) override;
    bool writeInteger(const QString& name, qint32 value) override;
    bool deleteValue(const QString& name) override;
    bool close() override;
    QString error() const override { return m_error; }

    struct Value
    {
        enum Kind
        {
            String,
            ExpandString,
            Integer,
            Other
        } kind = String;
        QString text;       // String, ExpandString
        quint32 number = 0; // Integer
        QString raw;        // Other: the data as found after "="
    };
    // The file text <-> values; exposed for tests. parse() returns false on a syntax error.
    static bool parse(const QString& text, std::vector<std::pair<QString, Value>>& out,
                      QString* error);
    static QString compose(const std::vector<std::pair<QString, Value>>& values);

private:
    explicit RegistryFileKey(QString filePath);
    bool load(QString* error, KeyOpening* opening);
    Value* find(const QString& name);
    const Value* find(const QString& name) const;
    void put(const QString& name, const Value& v);
    bool fail(const QString& text);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::vector<std::pair<QString, Value>> m_values; // file order kept
    bool m_dirty = false;
    bool m_closed = false;
    QString m_error;
};

} // namespace ornivo

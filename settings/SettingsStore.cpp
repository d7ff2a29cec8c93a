/*
 * Loads and saves the settings through a RegistryKey that is opened for one call and closed at its
 * end. The table in optionValues() drives both directions of the build options, so loading and
 * saving share the names and the order. The histories come first, then, on loading, the
 * application's own settings, and last the build options. A failing step stops the ones after it,
 * but the key is still closed. What an opening has to tell the user waits in m_notice until
 * TakeNotice collects it.
 */
#include "settings/SettingsStore.h"

#include "base/PathTerms.h"

#include <QCoreApplication>
#include <QDir>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ornivo
{
namespace
{

// The build options in their load and save order; each maps a value name to a field.
struct FlagValue
{
    const char* name;
    bool TBuildOptions::*field;
};
struct TextValue
{
    const char* name;
    QString TBuildOptions::*field;
};
struct IndexValue
{
    const char* name;
    int TBuildOptions::*field;
};
using OptionValue = std::variant<FlagValue, TextValue, IndexValue>;

const std::vector<OptionValue>& optionValues()
{
    // The order decides what survives a load that fails half-way: a wrong kind in "Case" leaves
    // "Wholeword" loaded and "Filesize" as it was.
    static const std::vector<OptionValue> v = {
        FlagValue{"Imagefile", &TBuildOptions::ImageFiles},
        FlagValue{"Mediafile", &TBuildOptions::MediaFiles},
        FlagValue{"Documentfile", &TBuildOptions::DocumentFiles},
        FlagValue{"Programfile", &TBuildOptions::ProgramFiles},
        TextValue{"Inputtype", &TBuildOptions::OtherTypes},
        TextValue{"Inputname", &TBuildOptions::NamePatterns},
        FlagValue{"Wholeword", &TBuildOptions::WholeWord},
        FlagValue{"Case", &TBuildOptions::CaseSensitive},
        FlagValue{"Filesize", &TBuildOptions::ShowSize},
        FlagValue{"Filedate", &TBuildOptions::ShowDate},
        IndexValue{"Filedatetype", &TBuildOptions::DateKind},
        IndexValue{"Foldermark", &TBuildOptions::FolderMark},
        FlagValue{"Folderinfo", &TBuildOptions::FolderInfo},
        FlagValue{"Iefolder", &TBuildOptions::IncludeWebFolders},
        FlagValue{"Emptyfolder", &TBuildOptions::SkipEmptyFolders},
        FlagValue{"Readonlyfile", &TBuildOptions::SkipReadOnly},
        FlagValue{"Systemfile", &TBuildOptions::SkipSystem},
        FlagValue{"Hiddenfile", &TBuildOptions::SkipHidden},
    };
    return v;
}

// "Folder0", "Folder1", ... up to the first missing index; 10 and above are deleted.
bool readHistory(RegistryKey& key, const QString& prefix, QStringList& list)
{
    // Cleared first, so an empty store gives an empty list and a failing read leaves just the
    // entries read before it.
    list.clear();
    // A gap ends the scan: with Folder0 and Folder2 stored, Folder0 alone is loaded.
    for (int i = 0; key.valueExists(prefix + QString::number(i)); ++i)
    {
        const QString name = prefix + QString::number(i);
        if (i >= kStoredHistoryDepth)
        {
            if (!key.deleteValue(name))
                return false;
            continue;
        }
        QString text;
        if (!key.readString(name, text))
            return false;
        list << text;
    }
    return true;
}

// With three entries in the list and indexes 0 to 5 stored, the first loop overwrites 0 to 2 and
// the second deletes 3 to 5. Without the second loop, removed entries would come back at the next
// load.
bool writeHistory(RegistryKey& key, const QString& prefix, const QStringList& list)
{
    const int n = std::min<int>(int(list.size()), kStoredHistoryDepth);
    for (int i = 0; i < n; ++i)
        if (!key.writeString(prefix + QString::number(i), list[i]))
            return false;
    for (int j = n; key.valueExists(prefix + QString::number(j)); ++j)
        if (!key.deleteValue(prefix + QString::number(j)))
            return false;
    return true;
}

bool readAppSettings(RegistryKey& key, TAppSettings& app)
{
    QString path;
    if (key.valueExists(QStringLiteral("DefaultSavePath")))
    {
        if (!key.readString(QStringLiteral("DefaultSavePath"), path))
            return false;
        // An empty stored path leaves the caller's value in place; any other gets its closing
        // slash here.
        if (!path.isEmpty())
            app.DefaultSavePath = WithTrailingSlash(path);
    }
    const std::pair<const char*, bool*> flags[] = {{"Setname", &app.AutoResultsName},
                                                   {"ContextMenu", &app.ExplorerMenu},
                                                   {"Skin", &app.UseSkin}};
    // A missing flag keeps the value the caller passed in; a flag that exists but cannot be read
    // ends the load.
    for (const auto& [name, field] : flags)
        if (key.valueExists(QLatin1String(name)) && !key.readFlag(QLatin1String(name), *field))
            return false;
    if (key.valueExists(QStringLiteral("SavePath")))
    {
        qint32 mode = 0;
        if (!key.readInteger(QStringLiteral("SavePath"), mode))
            return false;
        // 1 and 2 choose their modes; another number, such as 0 or 9, falls back to the default
        // save path.
        app.SavePathMode = mode == 1   ? AlwaysLastSavePath
                           : mode == 2 ? FollowTargetFolder
                                       : AlwaysDefaultSavePath;
    }
    return true;
}

bool readOption(RegistryKey& key, const OptionValue& ov, TBuildOptions& o)
{
    // The lambda is compiled for each type in the variant, so the kind of RegistryKey call is
    // fixed at compile time and o.*v.field reaches the field named in the table.
    return std::visit(
        [&](const auto& v) -> bool
        {
            const QString name = QLatin1String(v.name);
            if (!key.valueExists(name))
                return true;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, FlagValue>)
                return key.readFlag(name, o.*v.field);
            else if constexpr (std::is_same_v<T, TextValue>)
                return key.readString(name, o.*v.field);
            else
            {
                // Read into a local number, so a failed read leaves the option unchanged.
                qint32 n = 0;
                if (!key.readInteger(name, n))
                    return false;
                o.*v.field = n;
                return true;
            }
        },
        ov);
}

// Unlike readOption there is no test for existence: options at their defaults are written too, so
// a finished save holds the whole table.
bool writeOption(RegistryKey& key, const OptionValue& ov, const TBuildOptions& o)
{
    return std::visit(
        [&](const auto& v) -> bool
        {
            const QString name = QLatin1String(v.name);
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, FlagValue>)
                return key.writeFlag(name, o.*v.field);
            else if constexpr (std::is_same_v<T, TextValue>)
                return key.writeString(name, o.*v.field);
            else
                return key.writeInteger(name, o.*v.field);
        },
        ov);
}

} // namespace

TSettingsStore::TSettingsStore(QString filePath)
    : m_path(std::move(filePath))
{
}

QString TSettingsStore::DefaultPath()
{
    return UserKeyDefaultLocation();
}

std::unique_ptr<RegistryKey> TSettingsStore::OpenKey(QString* error)
{
    KeyOpening opening;
    opening.Waiting = Waiting;
    std::unique_ptr<RegistryKey> key = OpenUserKey(m_path, error, &opening);
    // Replaced by a newer notice but not by an empty one; otherwise the next opening would wipe
    // words the user has not seen yet.
    if (!opening.Notice.isEmpty())
        m_notice = opening.Notice;
    return key;
}

QString TSettingsStore::TakeNotice()
{
    return std::exchange(m_notice, QString());
}

QString TSettingsStore::ReadInstallFolder()
{
    // Without a stored value the executable's own folder, not the working directory: the
    // folder entry of the file managers must name the program wherever it was started from.
    QString folder = QCoreApplication::applicationDirPath();
    // Not passed on: when the key cannot be opened, the executable's folder stands.
    QString error;
    if (auto key = OpenKey(&error))
    {
        QString stored;
        if (key->valueExists(QStringLiteral("Installdir"))
            && key->readString(QStringLiteral("Installdir"), stored))
            folder = stored;
        key->close();
    }
    return WithTrailingSlash(folder);
}

bool TSettingsStore::WriteAppSettings(const TAppSettings& s)
{
    QString error;
    auto key = OpenKey(&error);
    if (!key)
        return false;
    // The chain ends at the first failing write, so the values after it keep what the store held.
    const bool ok = key->writeFlag(QStringLiteral("Setname"), s.AutoResultsName)
                    && key->writeFlag(QStringLiteral("ContextMenu"), s.ExplorerMenu)
                    && key->writeFlag(QStringLiteral("Skin"), s.UseSkin)
                    && key->writeString(QStringLiteral("DefaultSavePath"), s.DefaultSavePath)
                    && key->writeInteger(QStringLiteral("SavePath"), s.SavePathMode);
    // close() stands on the left so that it runs after a failed write as well; with the operands
    // swapped the key would not be closed here.
    return key->close() && ok;
}

bool TSettingsStore::ReadSettings(TAppSettings& app, TStoredSettings& stored,
                                  const std::function<void()>& historiesLoaded)
{
    QString error;
    auto key = OpenKey(&error);
    if (!key)
        return false;
    // A failure in the folder list leaves the results list unread, and its old contents stay in
    // stored.
    const bool lists = readHistory(*key, QStringLiteral("Folder"), stored.TargetFolderHistory)
                       && readHistory(*key, QStringLiteral("File"), stored.ResultsFileHistory);
    if (lists && historiesLoaded)
        historiesLoaded(); // a failed list skips the selection and the pause
    bool ok = lists && readAppSettings(*key, app);
    for (const OptionValue& v : optionValues())
    {
        if (!ok)
            break;
        ok = readOption(*key, v, stored.Options);
    }
    return key->close() && ok;
}

bool TSettingsStore::WriteSettings(const TStoredSettings& stored, QString* error)
{
    auto key = OpenKey(error);
    if (!key)
        return false;
    bool ok = writeHistory(*key, QStringLiteral("Folder"), stored.TargetFolderHistory)
              && writeHistory(*key, QStringLiteral("File"), stored.ResultsFileHistory);
    for (const OptionValue& v : optionValues())
    {
        if (!ok)
            break;
        ok = writeOption(*key, v, stored.Options);
    }
    // Taken before close(), so the caller gets the error of the write that failed first. An error
    // from close() is passed on when the writes themselves succeeded.
    if (!ok && error)
        *error = key->error();
    const bool closed = key->close();
    if (ok && !closed && error)
        *error = key->error();
    return ok && closed;
}

} // namespace ornivo

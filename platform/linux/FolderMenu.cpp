#include "platform/FolderMenu.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <iterator>
#include <memory>

namespace ornivo
{
namespace
{

const QString kMenuText = QStringLiteral("Build File List...");
const QString kMenuComment = QStringLiteral("Lists the contents of this folder");
const QString kEntryName = QStringLiteral("ornivo-build-file-list.desktop");

// Quotes a program path for an Exec key: inside double quotes, '"', '`', '$' and '\' take a
// backslash, and '%' is doubled so it is not read as a field code.
QString quoteExecArgument(const QString& arg)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : arg)
    {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    return out + u'"';
}

// A desktop-entry string value: backslashes doubled, line breaks and tabs escaped.
QString escapeValue(const QString& value)
{
    QString out;
    for (const QChar c : value)
    {
        switch (c.unicode())
        {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A literal for a POSIX shell and for GLib's shell-style splitting: single quotes, each ' written
// as '\''. A '%' becomes percentText, for the file managers that read field codes in the line.
QString shellLiteral(const QString& s, const QString& percentText = QStringLiteral("%"))
{
    QString out = QStringLiteral("'");
    for (const QChar c : s)
    {
        if (c == u'\'')
            out += QStringLiteral("'\\''");
        else if (c == u'%')
            out += percentText;
        else
            out += c;
    }
    return out + u'\'';
}

// One file of the entry, written beside its final name; nothing replaces the old file until
// every file of the entry has been written (see Write).
struct PendingFile
{
    QString path;
    std::unique_ptr<platform::AtomicFile> file;
};

bool prepareFile(const QString& path, const QString& text, bool executable, PendingFile& pending,
                 QString& error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    {
        error =
            QStringLiteral("Cannot create the folder \"%1\".").arg(QFileInfo(path).absolutePath());
        return false;
    }
    pending.path = path;
    pending.file = std::make_unique<platform::AtomicFile>(path);
    platform::AtomicFile& f = *pending.file;
    FileError why;
    if (!f.Open(&why))
    {
        error = QStringLiteral("Cannot create \"%1\". %2").arg(path, why.Reason);
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (f.Device().write(bytes) != bytes.size())
        why.Reason = f.Device().errorString();
    else
        f.SetPermissions(executable ? 0755 : 0644, &why);
    if (!why.IsEmpty())
    {
        error = QStringLiteral("Cannot write \"%1\". %2").arg(path, why.Reason);
        return false;
    }
    return true;
}

} // namespace

QString FolderMenu::SettingCaption()
{
    return QStringLiteral("Integrated with file manager context menu");
}

QString FolderMenu::DataFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString FolderMenu::OldDesktopEntryPath()
{
    return DataFolder() + QStringLiteral("/applications/") + kEntryName;
}

QString FolderMenu::ServiceMenuPath()
{
    return DataFolder() + QStringLiteral("/kio/servicemenus/") + kEntryName;
}

QString FolderMenu::NautilusScriptPath()
{
    return DataFolder() + QStringLiteral("/nautilus/scripts/") + kMenuText;
}

QString FolderMenu::NemoActionPath()
{
    return DataFolder() + QStringLiteral("/nemo/actions/ornivo-build-file-list.nemo_action");
}

QString FolderMenu::FileManagerActionPath()
{
    return DataFolder() + QStringLiteral("/file-manager/actions/") + kEntryName;
}

QStringList FolderMenu::Paths()
{
    return {ServiceMenuPath(), NautilusScriptPath(), NemoActionPath(), FileManagerActionPath()};
}

QString FolderMenu::ExecLine(const QString& executable)
{
    return escapeValue(quoteExecArgument(executable) + QStringLiteral(" %f"));
}

QString FolderMenu::ServiceMenuText(const QString& executable)
{
    // Folders only, without naming the folder type: "all/all" less "all/allfiles" (every
    // file that is not a folder) are the menu's own pseudo-types, which no MIME association
    // reads, so nothing here can be taken for a handler of folders.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "Name=%1\n"
                          "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                          "MimeType=all/all;\n"
                          "ExcludeServiceTypes=all/allfiles;\n"
                          "Actions=buildFileList;\n"
                          "X-KDE-Priority=TopLevel\n"
                          "\n"
                          "[Desktop Action buildFileList]\n"
                          "Name=%1\n"
                          "Exec=%2\n")
        .arg(kMenuText, ExecLine(executable));
}

QString FolderMenu::NautilusScriptText(const QString& executable)
{
    // The folder comes as the first argument (relative to the current folder) or as the first
    // line of NAUTILUS_SCRIPT_SELECTED_FILE_PATHS; it is only ever passed on as one argument.
    return QStringLiteral("#!/bin/sh\n"
                          "# Build File List...: starts Ornivo on the selected folder.\n"
                          "nl='\n"
                          "'\n"
                          "if [ \"$#\" -gt 0 ]; then\n"
                          "    target=$1\n"
                          "    case $target in\n"
                          "        /*) ;;\n"
                          "        *) target=$PWD/$target ;;\n"
                          "    esac\n"
                          "else\n"
                          "    target=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS%%\"$nl\"*}\n"
                          "fi\n"
                          "exec %1 \"$target\"\n")
        .arg(shellLiteral(executable));
}

QString FolderMenu::NemoActionText(const QString& executable)
{
    // Nemo puts a path into the command line with only its double quotes escaped, so a folder
    // named with a backslash or a quote would be split wrongly; its URI (%U, in the double
    // quotes that Quote=double adds) holds none of those, and ornivo takes a file: URI.
    // Nemo also expands its codes anywhere in the line, hence no "%" directly before a letter
    // in the program path.
    return QStringLiteral("[Nemo Action]\n"
                          "Active=true\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Exec=%3\n"
                          "Selection=s\n"
                          "Extensions=dir;\n"
                          "Quote=double\n")
        .arg(kMenuText, kMenuComment,
             escapeValue(shellLiteral(executable, QStringLiteral("%''")) + QStringLiteral(" %U")));
}

QString FolderMenu::FileManagerActionText(const QString& executable)
{
    // %f arrives shell-quoted; "%%" is a percent sign. Folders only: everything but what
    // "all/allfiles" (files that are not folders) matches; the folder type itself is not named.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Action\n"
                          "Name=%1\n"
                          "Tooltip=%2\n"
                          "Profiles=folder;\n"
                          "\n"
                          "[X-Action-Profile folder]\n"
                          "Name=%1\n"
                          "MimeTypes=all/all;!all/allfiles;\n"
                          "SelectionCount==1\n"
                          "Exec=%3\n")
        .arg(kMenuText, kMenuComment,
             escapeValue(shellLiteral(executable, QStringLiteral("%%")) + QStringLiteral(" %f")));
}

QString FolderMenu::FolderFromArgument(const QString& argument)
{
    if (!argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return argument;
    const QUrl url(argument, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return argument;
    // The path's bytes as they were percent-encoded, decoded as names are: a folder whose name
    // is not valid UTF-8 keeps its bytes.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return platform::DecodeName(bytes.constData(), std::size_t(bytes.size()));
}

bool FolderMenu::Write(const QString& installFolder, QString& error)
{
    QString folder = installFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString exe = folder + QStringLiteral("ornivo");
    // Every file is written first and only then put in place: a failure leaves no half entry
    // and keeps an entry that was already there as it was.
    const struct
    {
        QString path, text;
        bool executable;
    } files[] = {
        {ServiceMenuPath(), ServiceMenuText(exe), true},
        {NautilusScriptPath(), NautilusScriptText(exe), true},
        {NemoActionPath(), NemoActionText(exe), false},
        {FileManagerActionPath(), FileManagerActionText(exe), false},
    };
    constexpr int kCount = int(std::size(files));
    PendingFile pending[kCount];
    bool written = true;
    for (int i = 0; i < kCount && written; ++i)
        written = prepareFile(files[i].path, files[i].text, files[i].executable, pending[i], error);
    if (!written)
    {
        for (PendingFile& p : pending)
            if (p.file)
                p.file->Cancel();
        return false;
    }
    for (PendingFile& p : pending)
    {
        FileError why;
        if (!p.file->Commit(&why))
        {
            error = QStringLiteral("Cannot write \"%1\". %2").arg(p.path, why.Reason);
            return false;
        }
    }
    // The old application entry offered itself for every folder and could become the
    // desktop's default for opening folders.
    QFile::remove(OldDesktopEntryPath());
    return true;
}

void FolderMenu::Remove()
{
    const QStringList paths = Paths() << OldDesktopEntryPath();
    for (const QString& path : paths)
        QFile::remove(path);
}

} // namespace ornivo

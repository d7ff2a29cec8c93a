#include "platform/FolderMenu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace ornivo
{
namespace
{

const QString kMenuText = QStringLiteral("Build File List...");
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

// A literal for a POSIX shell: single quotes, each ' written as '\''.
QString shellLiteral(const QString& s)
{
    QString out = QStringLiteral("'");
    for (const QChar c : s)
    {
        if (c == u'\'')
        {
            out += QStringLiteral("'\\''");
        }
        else
        {
            out += c;
        }
    }
    return out + u'\'';
}

// One file of the entry, written beside its final name; nothing replaces the old file until
// every file of the entry has been written (see Write).
struct PendingFile
{
    QString path;
    std::unique_ptr<QSaveFile> file;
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
    pending.file = std::make_unique<QSaveFile>(path);
    QSaveFile& f = *pending.file;
    // Unbuffered: commit() does not count a failure of a buffered write it flushes.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    {
        error = QStringLiteral("Cannot create \"%1\". %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                     | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable)
        perms |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (f.write(bytes) != bytes.size() || !f.setPermissions(perms))
    {
        error = QStringLiteral("Cannot write \"%1\". %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace

QString FolderMenu::DataFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString FolderMenu::DesktopEntryPath()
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

QStringList FolderMenu::Paths()
{
    return {DesktopEntryPath(), ServiceMenuPath(), NautilusScriptPath()};
}

QString FolderMenu::ExecLine(const QString& executable)
{
    return escapeValue(quoteExecArgument(executable) + QStringLiteral(" %f"));
}

QString FolderMenu::DesktopEntryText(const QString& executable)
{
    // NoDisplay keeps it out of the application menus; the folder type still offers it.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Lists the contents of this folder\n"
                          "Exec=%2\n"
                          "MimeType=inode/directory;\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n")
        .arg(kMenuText, ExecLine(executable));
}

QString FolderMenu::ServiceMenuText(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                          "MimeType=inode/directory;\n"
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

bool FolderMenu::Write(const QString& installFolder, QString& error)
{
    QString folder = installFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString exe = folder + QStringLiteral("ornivo");
    // All three are written first and only then put in place: a failure leaves no half entry
    // and keeps an entry that was already there as it was.
    PendingFile pending[3];
    const bool written =
        prepareFile(DesktopEntryPath(), DesktopEntryText(exe), false, pending[0], error)
        && prepareFile(ServiceMenuPath(), ServiceMenuText(exe), true, pending[1], error)
        && prepareFile(NautilusScriptPath(), NautilusScriptText(exe), true, pending[2], error);
    if (!written)
    {
        for (PendingFile& p : pending)
            if (p.file)
                p.file->cancelWriting();
        return false;
    }
    for (PendingFile& p : pending)
    {
        if (!p.file->commit())
        {
            error = QStringLiteral("Cannot write \"%1\". %2").arg(p.path, p.file->errorString());
            return false;
        }
    }
    return true;
}

void FolderMenu::Remove()
{
    for (const QString& path : Paths())
        QFile::remove(path);
}

} // namespace ornivo

#include "cli/CliUi.h"

#include "engine/ResultLines.h"
#include "platform/FileSystem.h"
#include "platform/Terminal.h"

#include <cerrno>
#include <cstring>

namespace ornivo::cli
{

namespace
{

void WriteUtf8(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
}

QString ReadErrorText(int error)
{
    switch (error)
    {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("vanished");
    case ENAMETOOLONG:
        return QStringLiteral("path too long");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

CliUi::CliUi(const CliArgs& args)
    : m_args(args)
    , m_target(args.Folder)
    , m_results(args.Output)
    , m_progress(!args.Progress && platform::ErrorStreamIsTerminal())
    , m_progressLines(args.Progress)
{
}

void CliUi::setText(Field f, const QString& text)
{
    (f == Field::TargetFolder ? m_target : m_results) = text;
}

TBuildOptions CliUi::options() const
{
    TBuildOptions o = m_args.Options;
    o.TargetFolder = m_target;
    o.ResultsFile = m_results;
    return o;
}

// Questions are answered by the flags; a declined one is the refusal, named on stderr.
bool CliUi::ask(Question id, const QString&, const QString&, bool)
{
    switch (id)
    {
    case Question::NoResultsFile:
    case Question::NotText:
        return true;
    case Question::NoFileName:
        if (m_args.Output.isEmpty())
            return true; // no -o: the listing goes to stdout
        fail(QStringLiteral("the output path names no file: ") + m_results);
        return false;
    case Question::Replace:
        if (m_args.Replace)
            return true;
        fail(QStringLiteral("the output file exists (use --replace or --append): ") + m_results);
        return false;
    case Question::LowSpace:
        if (m_args.Force)
            return true;
        fail(QStringLiteral("less than 1 MiB free for the output (use --force): ") + m_results);
        return false;
    }
    return false;
}

void CliUi::inform(Notice id, const QString& text, const QString&)
{
    switch (id)
    {
    case Notice::TargetVoid:
        fail(QStringLiteral("the target folder is empty"));
        return;
    case Notice::TargetMissing:
        fail(QStringLiteral("the target folder does not exist: ") + m_target);
        return;
    case Notice::PathInvalid:
        fail(QStringLiteral("the output folder does not exist and cannot be created: ")
             + m_results);
        return;
    case Notice::OnCdDrive:
        fail(QStringLiteral("the output is on a CD or DVD: ") + m_results);
        return;
    case Notice::FailToSave:
        fail(QStringLiteral("failed to write the output file: ") + m_results);
        return;
    }
    fail(text);
}

void CliUi::reportError(const QString& text)
{
    fail(text);
}

void CliUi::fail(const QString& problem)
{
    if (m_progress && m_building)
        std::fputs("\r\033[K", stderr);
    // Paths and arguments in the text may hold line breaks: shown as pictures, one line stays.
    WriteUtf8(stderr,
              QStringLiteral("ornivo-list: ") + platform::DisplayName(problem) + QLatin1Char('\n'));
    m_failed = true;
}

void CliUi::setBuilding(bool building)
{
    m_building = building;
    if (m_progressLines && building)
        m_sinceDraw.start();
    if (!m_progress)
        return;
    if (building)
        m_sinceDraw.start();
    else
        std::fputs("\r\033[K", stderr);
}

void CliUi::showCurrentFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    ++m_folders;
    m_currentFolder = path;
}

void CliUi::processMessages()
{
    // Checking the clock every 256 entries keeps the per-entry cost at an increment.
    if ((m_entries & 255) == 0)
        showProgressIfDue();
}

void CliUi::waiting()
{
    showProgressIfDue();
}

void CliUi::showProgressIfDue()
{
    if (m_progress && m_building && m_sinceDraw.elapsed() >= 100)
        drawProgress();
    if (m_progressLines && m_building && m_sinceDraw.elapsed() >= 1000)
    {
        m_sinceDraw.restart();
        WriteUtf8(stderr, QStringLiteral("ornivo-list: %1 folders, %2 entries, in %3\n")
                              .arg(m_folders)
                              .arg(m_entries)
                              .arg(m_currentFolder));
        std::fflush(stderr);
    }
}

// Told when the trailer has been chosen: a Ctrl-C that comes after the walk changes nothing in
// the listing and does not count as a stop.
void CliUi::walkEnded(WalkEnd end)
{
    m_stopped = end == WalkEnd::Stopped;
}

void CliUi::drawProgress()
{
    m_sinceDraw.restart();
    QString folder = m_currentFolder;
    if (folder.size() > 60)
        folder = QStringLiteral("...") + folder.right(57);
    WriteUtf8(stderr, QStringLiteral("\r\033[K%1 folders, %2 entries  %3")
                          .arg(m_folders)
                          .arg(m_entries)
                          .arg(folder));
    std::fflush(stderr);
}

// The run shows the lines here when there is no output file (stdout is the viewer), after a
// file was written (nothing to do), and after a failed write (already reported).
void CliUi::showResultsInViewer(const TResultLines& lines)
{
    if (!m_args.Output.isEmpty() || m_failed)
        return;
    QString chunk;
    const int count = lines.Count();
    for (int i = 0; i < count; ++i)
    {
        chunk += lines.View(i);
        chunk += QLatin1Char('\n');
        if (chunk.size() >= 1 << 16)
        {
            WriteUtf8(stdout, chunk);
            chunk.clear();
        }
    }
    WriteUtf8(stdout, chunk);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail(QStringLiteral("cannot write to standard output"));
}

// No second chance without a person to pick a file: the failure was reported by inform().
QString CliUi::chooseResultsFile()
{
    return {};
}

void CliUi::noteReadError(const QString& path, int error, bool isFolder)
{
    m_readErrors.push_back({path, error, isFolder});
}

// One line for both kinds: "1 folder could not be read", "2 folders and 1 file could not be
// read", "3 files could not be read".
void CliUi::reportReadErrors()
{
    if (m_readErrors.empty())
        return;
    std::size_t folders = 0;
    for (const ReadError& e : m_readErrors)
    {
        folders += e.IsFolder ? 1 : 0;
        if (m_args.Verbose)
            WriteUtf8(stderr, QStringLiteral("ornivo-list: cannot read %1: %2\n")
                                  .arg(platform::DisplayName(e.Path), ReadErrorText(e.Error)));
    }
    const std::size_t files = m_readErrors.size() - folders;
    const auto count = [](std::size_t n, const char* one, const char* many)
    { return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many); };
    QString what;
    if (folders > 0)
        what = count(folders, "folder", "folders");
    if (folders > 0 && files > 0)
        what += QLatin1String(" and ");
    if (files > 0)
        what += count(files, "file", "files");
    WriteUtf8(stderr, QStringLiteral("ornivo-list: %1 could not be read\n").arg(what));
}

} // namespace ornivo::cli

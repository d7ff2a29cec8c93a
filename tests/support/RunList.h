#pragma once
// A program of the build run as a user runs it, in a process of its own: its exit status and
// everything it wrote.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ornivo::test
{

struct Outcome
{
    int exitCode = -1; // -1 when it did not end by itself (crashed, killed, timed out)
    QByteArray out, err;
};

struct RunLimits
{
    QString workDir;              // empty: the test's own
    int fileSizeLimit = 0;        // > 0: no file larger than that can be made, as on a full volume
    bool permissionsHold = false; // file permissions refuse the child even when it runs as root
};

Outcome RunProgram(const QString& program, const QStringList& args, const RunLimits& limits = {});

#ifdef ORNIVO_LIST_PATH
// ornivo-list of this build (a test using it gets its path as ORNIVO_LIST_PATH).
inline Outcome RunList(const QStringList& args, const QString& workDir = {}, int fileSizeLimit = 0,
                       bool permissionsHold = false)
{
    return RunProgram(QStringLiteral(ORNIVO_LIST_PATH), args,
                      {workDir, fileSizeLimit, permissionsHold});
}
#endif

} // namespace ornivo::test

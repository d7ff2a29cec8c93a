/*
 * Starts a program in a child process, puts the requested limits on that child alone, and hands
 * its exit code and both output streams back to the calling test.
 */
#include "tests/support/RunList.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/NoPermissionOverride.h"

#include <QProcess>

namespace ornivo::test
{

Outcome RunProgram(const QString& program, const QStringList& args, const RunLimits& limits)
{
    QProcess p;
    if (!limits.workDir.isEmpty())
        p.setWorkingDirectory(limits.workDir);
    if (limits.fileSizeLimit > 0 || limits.permissionsHold)
        p.setChildProcessModifier(
            [fileSizeLimit = limits.fileSizeLimit, permissionsHold = limits.permissionsHold]
            {
                // Runs in the child between fork and exec, so the test process keeps its own file
                // size limit and its powers.
                if (fileSizeLimit > 0)
                    FileSizeLimit::ApplyInChild(rlim_t(fileSizeLimit));
                if (permissionsHold)
                    DropPermissionOverrideInChild();
            });
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace ornivo::test

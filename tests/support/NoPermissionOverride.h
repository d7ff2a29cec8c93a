#pragma once
// Root without its power over file permissions, for a child process: a folder without read or
// search permission then refuses root as it refuses anyone, so the tests of what could not be
// read mean the same for every user. The powers are dropped from the bounding set before the
// child's exec, which needs CAP_SETPCAP (root has it); for other users nothing changes.
#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ornivo::test
{

// For QProcess::setChildProcessModifier.
inline void DropPermissionOverrideInChild()
{
    if (::geteuid() != 0)
        return;
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

} // namespace ornivo::test

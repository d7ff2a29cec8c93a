#pragma once
// The volume that holds a path: its file-system type, the space left on it, its label.
// Each question is answered for the nearest existing folder on the way up from the path, so
// a results file (or folder) that does not exist yet still finds the volume it will go on.
#include <QString>
#include <cstdint>
#include <optional>

namespace ornivo::platform
{

// The path itself when it exists, else its nearest existing ancestor (absolute, cleaned).
// Relative paths are taken relative to the current directory. Empty for an empty path.
QString NearestExistingPath(const QString& path);

// The volume's file-system type as the kernel names it ("ext4", "tmpfs", "iso9660", "udf"),
// empty when it cannot be found.
QString FileSystemType(const QString& path);

// Bytes available to the calling user (f_bavail * f_frsize); nothing when unknown.
std::optional<std::uint64_t> AvailableBytes(const QString& path);

// The volume's label, empty when it has none or it cannot be read.
QString VolumeLabel(const QString& path);

// The one place the program asks about the volume that holds a path: the Build run, the results
// naming and the Settings window all ask through it. These are the system's answers; tests
// derive from it to fake CD/DVD volumes, mount points and labels.
class VolumeQuery
{
public:
    virtual ~VolumeQuery() = default;
    // True when the path lies on a CD or DVD (file-system type iso9660 or udf); false for an
    // empty path.
    virtual bool isOnCd(const QString& path) const;
    // The mount point that holds the folder ("/" included), without a trailing "/" except "/".
    virtual QString mountRoot(const QString& folder) const;
    // The volume's label; false when the volume cannot be asked.
    virtual bool volumeLabel(const QString& mountPoint, QString& label) const;
};

} // namespace ornivo::platform

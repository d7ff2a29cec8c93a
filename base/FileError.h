#pragma once
// Why an operation on a file failed: the reason in words and the path it concerns. Returned by
// the platform layer's file services instead of a number left in errno.
#include <QString>

namespace ornivo
{

struct FileError
{
    QString Reason; // the system's words ("No space left on device") or ours
    QString Path;   // as the caller named it; empty when no one path is concerned

    bool IsEmpty() const { return Reason.isEmpty(); }
    // "PATH: REASON", or the reason alone without a path.
    QString Text() const { return Path.isEmpty() ? Reason : Path + QStringLiteral(": ") + Reason; }
};

} // namespace ornivo

#pragma once
// Path terms of the Build run on Linux: "/" is the only separator (":" and "\" are ordinary
// name characters here), so a path's folder part ends at its last "/".
#include <QString>

namespace ornivo
{

QString ExtractFilePath(const QString& path);     // up to and including the last "/"; else empty
QString ExtractFileName(const QString& path);     // the text after the last "/"
QString ExtractFileExt(const QString& path);      // from the name's last dot; empty without one
QString WithTrailingSlash(const QString& folder); // the folder ending with exactly its own "/"
bool DirectoryExists(const QString& path);        // an existing folder; a trailing "/" is allowed
bool FileExists(const QString& path);             // an existing file, never a folder
bool CreateDir(const QString& path);              // one folder level; false when it fails

} // namespace ornivo

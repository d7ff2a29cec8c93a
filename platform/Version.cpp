/*
 * Returns the compiled-in version text, which callers must not free.
 */
#include "platform/Version.h"
namespace ornivo
{
const char* VersionText()
{
    return kVersion;
}
} // namespace ornivo

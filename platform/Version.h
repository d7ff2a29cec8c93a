/*
 * Takes the version text from ORNIVO_VERSION, which must be defined wherever this is included.
 */
#pragma once
namespace ornivo
{
inline constexpr const char* kVersion = ORNIVO_VERSION;
const char* VersionText();
} // namespace ornivo

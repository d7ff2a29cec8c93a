#pragma once
// Fixed contact values of the product, shown in the About and Help windows.
namespace ornivo
{
inline constexpr const char* kProductName = "Ornivo 3.5";
inline constexpr const char* kContactEmail = "support@ornivo.example";
// Shown in the About window; the page it opens lies under it.
inline constexpr const char* kProductWebAddress = "https://www.ornivo.example/";
inline constexpr const char* kProductWebPage = "https://www.ornivo.example/ornivo/index.html";
// The last line of the help text.
inline constexpr const char* kHelpWebAddress = "https://www.velmorant.example/";
} // namespace ornivo

#pragma once
// The maker's home page, which "Visit website" opens.
inline constexpr char WebsiteAddress[] = "https://vintorel.example.com/index.html?yurai=vintorel";

#pragma once
// Program version and build texts shown in the title bar, the about dialog, crash reports and
// the update check.

inline constexpr char kProgramVersion[] = "V2.03.005.2";
inline constexpr char kProgramBuild[] = "Build260423";

// The texts of the About box, decided here so that the window only shows them.
#pragma once

#include "app/version_block.h"

#include <cstdint>
#include <string>

// The machine-wide, read-only setting file. Its key ExeFile names the executable (in the program's
// folder) whose version the About box shows.
inline constexpr const char* kMachineSettingPath = "/etc/tovanix/tovanix.conf";
// The executable shown when there is no setting file.
inline constexpr const char* kDefaultExeFile = "tovanix";
// ExeFile values longer than this (in UTF-16 code units) are not used, as a value that did not fit
// the reading buffer never was.
inline constexpr size_t kMaxExeFileLength = 129;

// The copyright line of the About box.
inline constexpr const char16_t* kAboutCopyright = u"Copyright (C) The Tovanix developers";

// The executable's file name from the setting file: kDefaultExeFile when the file cannot be read,
// the value of ExeFile (top-level key, before any section) when it is present, and the empty name
// (so no version is found) when the file lacks the key or the value is too long.
std::string ExeFileFromSetting(const std::string& settingPath);

// "v%d.%d.%d.%d" from the high and low halves of dwFileVersionMS and dwFileVersionLS.
std::u16string VersionBuildText(const VS_FIXEDFILEINFO& info);

// The file whose version the About box shows: programFolder (ending in '/') followed by the name from
// the setting file; empty when the folder is unknown.
std::string AboutProgramPath(const std::string& programFolder, const std::string& settingPath);
// The same for the running program and the real setting file.
std::string AboutProgramPath();

// "Tovanix, Version %s %s" with the build text and the special-build text of the executable named
// by the setting, in programFolder (which ends in '/'); both texts are empty when its version
// cannot be read.
std::u16string AboutVersionLine(const std::string& programFolder, const std::string& settingPath,
                                uint16_t userLanguage);
// The same for the running program, the real setting file and the user's language.
std::u16string AboutVersionLine();

/*
 * Builds the version line of the About box from a program file that a setting chooses. The setting
 * yields a file name, the program folder goes in front of it, and the version information of the
 * resulting path supplies the build and special-build texts. A failed read does not stop the line:
 * it is then built with both texts empty.
 */
#include "app/about_text.h"

#include "app/CFileVersionInfo.h"
#include "app/ini_reader.h"
#include "app/module_folder.h"
#include "app/user_language.h"
#include "base/text.h"

#include <string_view>

std::string ExeFileFromSetting(const std::string& settingPath) {
    IniData setting;
    if (!LoadIniFile(settingPath, setting))
        return kDefaultExeFile;
    const std::optional<std::u16string> value = FindIniValue(setting, u"", u"ExeFile");
    // A missing key and a value of 130 or more code units end alike; 129 units still pass.
    if (!value || value->size() > kMaxExeFileLength)
        return {};
    return Utf16ToUtf8(*value);
}

std::u16string VersionBuildText(const VS_FIXEDFILEINFO& info) {
    // Each 32-bit field packs two numbers, high half first: MS 0x00020005 with LS 0x0001000A gives
    // v2.5.1.10.
    const std::string text = "v" + std::to_string(info.dwFileVersionMS >> 16) + "." +
                             std::to_string(info.dwFileVersionMS & 0xFFFF) + "." +
                             std::to_string(info.dwFileVersionLS >> 16) + "." +
                             std::to_string(info.dwFileVersionLS & 0xFFFF);
    return AsciiToUtf16(text);
}

std::string AboutProgramPath(const std::string& programFolder, const std::string& settingPath) {
    // Without a folder there is no program file to read; a bare name would be looked up in the
    // current directory instead.
    if (programFolder.empty())
        return {};
    return programFolder + ExeFileFromSetting(settingPath);
}

std::string AboutProgramPath() {
    return AboutProgramPath(ModuleFolderPath(), kMachineSettingPath);
}

std::u16string AboutVersionLine(const std::string& programFolder, const std::string& settingPath,
                                uint16_t userLanguage) {
    std::u16string build;
    std::u16string special;
    CFileVersionInfo info;
    const std::string path = AboutProgramPath(programFolder, settingPath);
    if (!path.empty() && info.Create(path, userLanguage)) {
        build = VersionBuildText(info.m_FileInfo);
        special = info.GetSpecialBuild();
    }
    return u"Tovanix, Version " + build + u" " + special;
}

std::u16string AboutVersionLine() {
    return AboutVersionLine(ModuleFolderPath(), kMachineSettingPath, UserDefaultLangID());
}

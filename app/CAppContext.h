// The application context that every window and command shares: the brand list, the table of
// devices seen, the device being acted on and the key of the selected device. One exists for the
// life of the program.
#pragma once

#include "commands/ICommandContext.h"
#include "discovery/CDeviceTable.h"
#include "discovery/DEVICE_RECORD.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Drive and directory of the running executable, ending in '/'; set by CAppContext::LoadBrands().
extern std::u16string g_moduleFolder;

// The machine-wide brand list, read when there is no "Brand.ini" beside the program.
inline constexpr const char* kMachineBrandPath = "/etc/tovanix/Brand.ini";
// The brands used when "Brand.ini" is missing or names none, in this order.
inline constexpr const char16_t* kBuiltInBrands[] = {u"Halvorn", u"Morvane", u"Zentro"};
// A brand value keeps at most this many UTF-16 code units; the rest of a longer value is cut.
inline constexpr size_t kMaxBrandLength = 259;

class CAppContext : public ICommandContext {
public:
    // Starts the web browser on a URL; replaced by tests so that nothing is started.
    using BrowserLauncher = std::function<void(const std::u16string& url)>;

    CAppContext();
    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    // Reads "Brand.ini" beside the running executable (a portable copy), else kMachineBrandPath,
    // and sets g_moduleFolder.
    void LoadBrands();
    // Reads the brand list from the given INI file: section "SearchBrand", keys Brand1, Brand2, ...
    // up to the first one that is missing or empty; the built-in brands when none was read.
    void LoadBrands(const std::string& iniPath);
    // The same from the first of the files that can be read. That file decides alone: when it names
    // no brand the list is the built-in one, and the files after it are not looked at.
    void LoadBrands(const std::vector<std::string>& iniPaths);
    void AddBrand(const std::u16string& brand);

    // Opens the web page of the device with this MAC key in the browser. A key that the table does
    // not hold, or a record whose address is not a dotted IPv4 address, opens nothing.
    void OpenWebPage(std::u16string key);

    void SetBrowserLauncher(BrowserLauncher launcher);

    const DEVICE_RECORD* CurrentDevice() const override { return m_pCurrentDevice; }

    std::vector<std::u16string> m_brands;
    DEVICE_RECORD* m_pCurrentDevice = nullptr; // the device the dialogs and commands act on
    CDeviceTable* m_pDeviceTable = nullptr;
    std::u16string m_selectedKey; // MAC text of the device selected in the list

private:
    std::unique_ptr<CDeviceTable> m_ownTable;
    std::unique_ptr<DEVICE_RECORD> m_ownBlankRecord; // where m_pCurrentDevice points at start
    BrowserLauncher m_launcher;
};

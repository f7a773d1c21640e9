#include "app/CAppContext.h"

#include "app/browser.h"
#include "app/ini_reader.h"
#include "app/module_folder.h"
#include "base/ipv4_address.h"
#include "base/text.h"

std::u16string g_moduleFolder;

namespace {

void LaunchDefaultBrowser(const std::u16string& url) {
    LaunchBrowser(Utf16ToUtf8(url));
}

// The address comes from the device's own reply; only a plain dotted IPv4 address may form the
// URL, so that no reply can send the browser to a host name or a path of its choosing.
bool IsDottedIPv4(const std::u16string& text) {
    Octets unused{};
    return ParseStrictOctets(std::u16string_view(text), unused);
}

} // namespace

CAppContext::CAppContext()
    : m_ownTable(std::make_unique<CDeviceTable>()), m_ownBlankRecord(std::make_unique<DEVICE_RECORD>()),
      m_launcher(LaunchDefaultBrowser) {
    m_pDeviceTable = m_ownTable.get();
    m_pCurrentDevice = m_ownBlankRecord.get();
}

void CAppContext::LoadBrands() {
    const std::string folder = ModuleFolderPath();
    g_moduleFolder = Utf8ToUtf16(folder);
    // Without a known folder there is no file beside the executable to read.
    LoadBrands({folder.empty() ? std::string() : folder + "Brand.ini", kMachineBrandPath});
}

void CAppContext::LoadBrands(const std::string& iniPath) {
    LoadBrands(std::vector<std::string>{iniPath});
}

void CAppContext::LoadBrands(const std::vector<std::string>& iniPaths) {
    size_t added = 0;
    IniData ini;
    bool loaded = false;
    for (const std::string& path : iniPaths) {
        if (!path.empty() && LoadIniFile(path, ini)) {
            loaded = true;
            break;
        }
    }
    if (loaded) {
        for (int n = 1;; ++n) {
            const std::optional<std::u16string> value =
                FindIniValue(ini, u"SearchBrand", u"Brand" + AsciiToUtf16(std::to_string(n)));
            if (!value || value->empty())
                break;
            AddBrand(value->substr(0, kMaxBrandLength));
            ++added;
        }
    }
    if (added == 0) {
        for (const char16_t* brand : kBuiltInBrands)
            AddBrand(brand);
    }
}

void CAppContext::AddBrand(const std::u16string& brand) {
    m_brands.push_back(brand);
}

void CAppContext::OpenWebPage(std::u16string key) {
    if (m_pDeviceTable == nullptr)
        return;
    DEVICE_RECORD* record = nullptr;
    if (!m_pDeviceTable->Find(key, record))
        return;
    if (!IsDottedIPv4(record->strIp))
        return;
    if (m_launcher)
        m_launcher(record->MakeWebUrl());
}

void CAppContext::SetBrowserLauncher(BrowserLauncher launcher) {
    m_launcher = std::move(launcher);
}

// tovanix-dialog-shots DIR [LANGUAGE...]: saves the Login dialog and the Setting dialog's two pages
// as PNG pictures in DIR, for each language code of the language menu given (default: 9 English and
// 7 German), named login-<tag>.png, setting-upnp-<tag>.png and setting-network-<tag>.png (tags
// such as en, de, zh). The dialogs show a made-up device in a foreign subnet with the proposal from
// a made-up adapter: nothing is searched and nothing is sent. Run it with QT_QPA_PLATFORM=offscreen
// where there is no display.
#include "app/CAppContext.h"
#include "app/strings.h"
#include "discovery/packets.h"
#include "ui/common/app_icon.h"
#include "ui/login/CLoginDlg.h"
#include "ui/main/CMainWindow.h"
#include "ui/settings/CNetworkDlg.h"
#include "ui/settings/CSettingDlg.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>

namespace {

DEVICE_RECORD ShownDevice() {
    namespace L = wipcf::search_reply;
    std::array<uint8_t, L::kSize> reply{};
    wipcf::WriteText(reply, L::Name, "Branch NVR");
    wipcf::WriteU16(reply, L::Type, wipcf::kTypeSearchReply);
    wipcf::WriteText(reply, L::Mac, "02:00:5e:10:00:04");
    wipcf::WriteText(reply, L::Ip, "198.51.100.20");
    wipcf::WriteText(reply, L::Brand, "Halvorn");
    wipcf::WriteText(reply, L::Model, "HN-0800");
    wipcf::WriteText(reply, L::PortText, "80");
    DEVICE_RECORD record;
    record.FillFromReply(reply);
    return record;
}

bool Save(QWidget& widget, const QString& path) {
    QApplication::processEvents();
    if (!widget.grab().save(path, "PNG")) {
        std::fprintf(stderr, "tovanix-dialog-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The file-name tag of a language code of the language menu; other codes go by their number.
QString Tag(int language) {
    static const std::map<int, const char*> tags = {{9, "en"},  {1028, "zh-TW"}, {17, "ja"},   {7, "de"},
                                                    {19, "nl"}, {2070, "pt"},    {1036, "fr"}, {16, "it"},
                                                    {21, "pl"}, {10, "es"},      {2052, "zh"}, {30, "th"}};
    const auto found = tags.find(language);
    return found != tags.end() ? QString::fromLatin1(found->second) : QString::number(language);
}

bool Shoot(const QDir& dir, int language) {
    SelectLanguage(language);
    const QString suffix = QStringLiteral("-%1.png").arg(Tag(language));

    CAppContext context;
    CMainWindow window(&context);
    window.Seams().makeSearch = [] { return std::unique_ptr<ISearch>(); }; // never searches
    window.Seams().readLocalAddress = [](Octets& octets) { octets = {192, 0, 2, 1}; };
    const DEVICE_RECORD device = ShownDevice();
    window.Notify(device);
    window.List().SelectRow(0);
    window.OnListClick();

    CSettingFlow::SETUP setup;
    setup.device = device;
    setup.sameSubnet = window.SettingFlow().SameSubnet();
    setup.readAdapters = [] {
        RAW_ADAPTER adapter;
        adapter.address = "192.0.2.1";
        adapter.subnetMask = "255.255.255.0";
        adapter.dnsKnown = true;
        adapter.dns = {"192.0.2.53"};
        return std::vector<RAW_ADAPTER>{adapter};
    };
    setup.post = [&window](std::function<void()> call) {
        QMetaObject::invokeMethod(&window, std::move(call), Qt::QueuedConnection);
    };
    CSettingFlow flow(std::move(setup));

    CLoginDlg login(&window);
    login.SetFlow(&flow);
    login.show();
    login.UserEdit()->setText(QStringLiteral("admin"));
    login.PasswordEdit()->setText(QStringLiteral("password"));
    bool ok = Save(login, dir.filePath(QStringLiteral("login") + suffix));
    login.hide();

    CSettingDlg setting(&window);
    setting.SetInitialPage(CSettingDlg::kPageUpnp);
    setting.SetFlow(&flow);
    setting.SetUpnpName(device.GetName());
    setting.show();
    ok = Save(setting, dir.filePath(QStringLiteral("setting-upnp") + suffix)) && ok;
    setting.Tabs()->setCurrentIndex(CSettingDlg::kPageNetwork);
    setting.NetworkPage()->StaticButton()->click();
    ok = Save(setting, dir.filePath(QStringLiteral("setting-network") + suffix)) && ok;
    setting.hide();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    const QStringList args = QApplication::arguments();
    if (args.size() < 2 || args.at(1).startsWith(u'-')) {
        std::fprintf(stderr, "usage: tovanix-dialog-shots DIR [LANGUAGE...]\n");
        return 64;
    }
    const QDir dir(args.at(1));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "tovanix-dialog-shots: cannot make %s\n", qPrintable(dir.path()));
        return 1;
    }
    QList<int> languages;
    for (qsizetype i = 2; i < args.size(); ++i) {
        languages << args.at(i).toInt();
    }
    if (languages.isEmpty()) {
        languages = {9, 7};
    }
    bool ok = true;
    for (const int language : languages) {
        ok = Shoot(dir, language) && ok;
    }
    return ok ? 0 : 1;
}

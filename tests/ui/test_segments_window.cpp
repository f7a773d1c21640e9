// The main window on a machine with several segments, on the offscreen platform with a fake search:
// View > Adapters (the choice, what the search is told, the status field, an adapter that has gone,
// the choice remembered), each device judged by the adapter its reply came in on, the Adapter
// column's kind, and a MAC that several devices answered with.
#include "app/CAppContext.h"
#include "app/strings.h"
#include "main_window_fixture.h"
#include "support/find_named.h"
#include "support/sim_device.h"
#include "ui/main/CAdapterChoice.h"
#include "ui/main/CMainWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

RAW_ADAPTER Adapter(const std::string& name, const std::string& address) {
    RAW_ADAPTER adapter;
    adapter.name = name;
    adapter.address = address;
    adapter.subnetMask = "255.255.255.0";
    adapter.up = true;
    adapter.multicast = true;
    return adapter;
}

DEVICE_RECORD Device(const std::string& name, const std::string& ip, const std::string& mac,
                     const std::string& adapter, int32_t round = 1) {
    DEVICE_RECORD record = sim_device::ReplyRecord(name, ip, mac);
    record.strArrivalAdapter = std::u16string(adapter.begin(), adapter.end());
    record.nArrivalRound = round;
    return record;
}

QString Shown(const QLabel* label) {
    return label->isVisible() ? label->text() : QString();
}

} // namespace

class TestSegmentsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aChoiceLimitsTheSearchAndIsRemembered();
    void anAdapterThatHasGoneLeavesTheChoice();
    void eachDeviceIsJudgedByItsOwnAdapter();
    void aMacAnsweredFromTwoAddressesGetsACue();

private:
    void Open();
    template <typename T> T* Find(const char* name) const { return FindNamed<T>(*m_window, name); }

    QTemporaryDir m_dir;
    std::vector<RAW_ADAPTER> m_adapters;
    std::unique_ptr<CAppContext> m_context;
    std::unique_ptr<CMainWindow> m_window;
    CFakeSearch* m_search = nullptr;
};

void TestSegmentsWindow::init() {
    SelectLanguage(9);
    m_adapters = {Adapter("eth0", "192.0.2.1"), Adapter("eth1", "203.0.113.1")};
    m_context = std::make_unique<CAppContext>();
    m_context->AddBrand(u"Halvorn");
}

void TestSegmentsWindow::cleanup() {
    m_window.reset();
    m_context.reset();
}

// A window as a start of the program makes it, with the settings file of the test.
void TestSegmentsWindow::Open() {
    m_window.reset();
    m_window = std::make_unique<CMainWindow>(m_context.get());
    window_test::UseFakeNetwork(*m_window, m_search);
    m_window->SetAdapterReader([this] { return m_adapters; });
    m_window->UseSettings(m_dir.filePath(QStringLiteral("tovanix.ini")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_search != nullptr && m_search->starts == 1);
}

void TestSegmentsWindow::aChoiceLimitsTheSearchAndIsRemembered() {
    Open();
    QMenu* menu = Find<QMenu>("adaptersMenu");
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items << action->text();
        }
    }
    QCOMPARE(items, (QStringList{QStringLiteral("All adapters"), QStringLiteral("eth0  192.0.2.1"),
                                 QStringLiteral("eth1  203.0.113.1")}));
    QVERIFY(Find<QAction>("adapterAll")->isChecked());
    QVERIFY(m_search->adapters.empty());
    QCOMPARE(Shown(Find<QLabel>("adapterCount")), QString());

    // A choice searches again at once, on that adapter only.
    Find<QAction>("adapter:eth1")->trigger();
    QTRY_COMPARE(m_search->starts, 2);
    QCOMPARE(m_search->adapters, (std::vector<std::string>{"eth1"}));
    QCOMPARE(Shown(Find<QLabel>("adapterCount")), QStringLiteral("Adapters: 1 of 2"));
    QVERIFY(!Find<QAction>("adapterAll")->isChecked());

    m_window->close();
    Open();
    QCOMPARE(m_search->adapters, (std::vector<std::string>{"eth1"}));
    QVERIFY(Find<QAction>("adapter:eth1")->isChecked());
    QCOMPARE(Shown(Find<QLabel>("adapterCount")), QStringLiteral("Adapters: 1 of 2"));

    // Taking the last chosen adapter away is all adapters again.
    Find<QAction>("adapter:eth1")->trigger();
    QTRY_COMPARE(m_search->starts, 2);
    QVERIFY(m_search->adapters.empty());
    QVERIFY(Find<QAction>("adapterAll")->isChecked());
    QCOMPARE(Shown(Find<QLabel>("adapterCount")), QString());
}

void TestSegmentsWindow::anAdapterThatHasGoneLeavesTheChoice() {
    Open();
    Find<QAction>("adapter:eth1")->trigger();
    QTRY_COMPARE(m_search->starts, 2);
    m_window->close();

    m_adapters.pop_back(); // unplugged while the program was not running
    Open();
    QVERIFY(m_search->adapters.empty()); // every usable adapter, never a search on nothing
    QCOMPARE(Shown(Find<QLabel>("adapterNote")),
             QStringLiteral("No longer usable, left out of the search: eth1"));
    QCOMPARE(Shown(Find<QLabel>("adapterCount")), QString());
    QVERIFY(Find<QAction>("adapterAll")->isChecked());

    // A choice edited down to nothing in the settings file is no adapter that has gone.
    m_window->close();
    QSettings(m_dir.filePath(QStringLiteral("tovanix.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("search/adapters"), QString());
    Open();
    QCOMPARE(Shown(Find<QLabel>("adapterNote")), QString());
    QVERIFY(Find<QAction>("adapterAll")->isChecked());
}

void TestSegmentsWindow::eachDeviceIsJudgedByItsOwnAdapter() {
    m_adapters[1].linkKind = "vlan";
    m_adapters[1].vlanId = 20;
    m_adapters[1].vlanParent = "eth0";
    Open();
    for (DEVICE_RECORD device : {Device("Lobby", "192.0.2.10", "02:00:5e:40:00:01", "eth0"),
                                 Device("Yard", "203.0.113.10", "02:00:5e:40:00:02", "eth1"),
                                 Device("Branch", "198.51.100.20", "02:00:5e:40:00:03", "eth1")}) {
        m_window->Notify(device);
    }
    const CDeviceListModel& model = m_window->List().Model();
    QCOMPARE(model.RowCount(), 3);
    const bool foreign[] = {false, false, true};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(model.Row(row)->foreign, foreign[row]);
    }
    const int adapter = ColumnOf(ColumnKind::Adapter);
    QCOMPARE(model.data(model.index(0, adapter), Qt::ToolTipRole).toString(), QStringLiteral("Wired"));
    QCOMPARE(model.data(model.index(1, adapter), Qt::ToolTipRole).toString(),
             QStringLiteral("VLAN 20 on eth0"));
    // The kind's words are made once for an adapter's rows, and again in a new language.
    m_window->OnLanguage(7);
    m_window->Notify(Device("Gate", "192.0.2.11", "02:00:5e:40:00:04", "eth0"));
    QCOMPARE(model.data(model.index(3, adapter), Qt::ToolTipRole).toString(), QStringLiteral("Kabel"));
    m_window->OnLanguage(9); // the window remembers its language for the next test's window
}

void TestSegmentsWindow::aMacAnsweredFromTwoAddressesGetsACue() {
    Open();
    const char* shared = "02:00:5e:10:00:01";
    // Two devices with one MAC in one round; a third device that moved between rounds is one device.
    for (DEVICE_RECORD device :
         {Device("Cam", "192.0.2.10", shared, "eth0"), Device("Cam", "192.0.2.12", shared, "eth0"),
          Device("Cam", "192.0.2.10", shared, "eth0"),
          Device("Moved", "192.0.2.20", "02:00:5e:10:00:02", "eth0", 1),
          Device("Moved", "192.0.2.21", "02:00:5e:10:00:02", "eth0", 2)}) {
        m_window->Notify(device);
    }
    const CDeviceListModel& model = m_window->List().Model();
    QCOMPARE(model.RowCount(), 2); // one row per MAC
    const int mac = ColumnOf(ColumnKind::Mac);
    QVERIFY(!model.data(model.index(0, mac), Qt::DecorationRole).isNull());
    QCOMPARE(model.data(model.index(0, mac), Qt::ToolTipRole).toString(),
             QStringLiteral("Several devices answered with this MAC in the latest search, from:\n"
                            "192.0.2.10\n192.0.2.12"));
    QVERIFY(model.data(model.index(1, mac), Qt::DecorationRole).isNull());
    QCOMPARE(Shown(Find<QLabel>("duplicateMacCount")), QStringLiteral("Duplicate MAC: 1"));

    // A new pass starts counting again.
    m_window->StartSearch();
    QCOMPARE(Shown(Find<QLabel>("duplicateMacCount")), QString());
}

QTEST_MAIN(TestSegmentsWindow)
#include "test_segments_window.moc"

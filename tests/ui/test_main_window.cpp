// The main window on the offscreen platform, with a fake search that reports devices the way the
// real one does (from worker threads too): the button-state table, the row merge, clicks and
// double-clicks, the Setting flow's entry, languages, and closing while workers still call in.
#include "app/CAppContext.h"
#include "app/strings.h"
#include "base/text.h"
#include "support/fake_search.h"
#include "support/find_named.h"
#include "support/sim_device.h"
#include "ui/about/CAboutDlg.h"
#include "ui/common/message_box.h"
#include "ui/main/CMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Builds the record a device's search reply would give, through the simulator's ReplyRecord. Only
// the port has a default, so a device made without one is expected below under a URL ending in
// ":80", while one made with 8080 must carry 8080 into its URL, its Port cell and the export.
DEVICE_RECORD Device(const std::string& name, const std::string& ip, const std::string& mac,
                     const std::string& model, int port = 80) {
    return sim_device::ReplyRecord(name, ip, mac, port, 0, model);
}

// Reads the names through Model() in row order, so a test can compare the outcome of a sort with
// one list instead of checking cell by cell.
QStringList Names(CDeviceListView& list) {
    QStringList names;
    for (int row = 0; row < list.RowCount(); ++row) {
        names << list.Model().Text(row, ColumnKind::Name);
    }
    return names;
}

// The menu that holds the action.
QMenu* MenuOf(const QAction* action) {
    // An action can be attached to other objects besides a menu, such as a window, so holders that
    // fail the cast are passed over. The first menu found wins; an action that sits in no menu
    // gives null, which languageSwitchRelabelsTheWindow checks before using the result.
    for (QObject* holder : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(holder)) {
            return menu;
        }
    }
    return nullptr;
}

// One row of the button-state table, in the order Search, Setting, Connect. The defaulted
// comparison lets QCOMPARE check the three states together, so {true, true, false} means that
// Search and Setting can be pressed and Connect is greyed.
struct BUTTONS {
    bool search;
    bool setting;
    bool connect;
    bool operator==(const BUTTONS&) const = default;
};

} // namespace

namespace QTest {
// QCOMPARE calls this to print both sides when two button states differ; without it the failure
// would show no values. QTest frees the text with delete[], so it has to come from qstrdup and
// must not point into the temporary byte array. The specialization has to stand ahead of the first
// QCOMPARE on BUTTONS.
template <> char* toString(const BUTTONS& b) {
    return qstrdup(QStringLiteral("Search %1, Setting %2, Connect %3")
                       .arg(b.search ? "on" : "off", b.setting ? "on" : "off", b.connect ? "on" : "off")
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Qt Test runs the private slots as tests in the order of declaration, with init() before and
// cleanup() after each one, and for each data row of statusTexts. A test therefore starts with a
// new context and a window not yet shown, and calls ShowWindow() when it wants the start-up
// search. The fake search, the message box hook and the browser launcher record what the window
// does, and the tests compare those records with the list and the buttons.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUpSearchesOnceWithTheBrands();
    void searchClickDisablesUntilTheTimer();
    void notificationsMergeByMac();
    void rowsOfAPassTakeTheHeaderOrderWhenItEnds();
    void workersHandDevicesOverWithoutWaitingForTheWindow();
    void clickOnADeviceOfTheLocalNetwork();
    void clickOnADeviceOfAForeignNetwork();
    void clickOnEmptySpaceOrAnUnknownDevice();
    void keyboardSelectionMovesTheButtons();
    void buttonsActOnTheRowHighlightedByArrowKeys();
    void doubleClicks();
    void connectOpensTheSelectedDevice();
    void settingFlowEntry();
    void startSearchFromACommandWorker();
    void languageSwitchRelabelsTheWindow();
    void noCaptionIsCutInAnyLanguage();
    void aboutBoxShowsTheVersionLine();
    void enterAndEscapeEndTheWindow();
    void enterOnTheFocusedSearchButtonSearches();
    void closingWhileWorkersCallIn();
    void statusBarShowsThePassAndItsCounts();
    void statusTexts_data();
    void statusTexts();
    void filterBoxNarrowsTheList();
    void optionalCellsAndSortIndicator();
    void exportParsesBackToTheListedDevices();
    void copyGivesTheSelectedRowsAsTabSeparatedText();
    void watchModeGreysMissingDevicesAndKeepsThem();
    void columnChoiceIsRememberedAcrossStarts();
    void f5Searches();

private:
    // These helpers are plain private methods and not slots, because Qt Test would otherwise run
    // those without parameters as tests of their own.
    void ShowWindow();
    void Click(int row);
    void DoubleClick(QPoint point);
    QPoint RowCenter(int row);
    BUTTONS Buttons() const;
    // Searches the window that m_window holds at the time of the call. A pointer obtained here
    // dies with that window, so tests that call cleanup() and init() themselves have to look their
    // widgets up again.
    template <typename T> T* Find(const char* name) const { return FindNamed<T>(*m_window, name); }

    // The window is given a bare pointer to this context, so the context has to outlive it.
    // Declaring it first makes the implicit destruction order agree with the explicit one in
    // cleanup().
    std::unique_ptr<CAppContext> m_context;
    std::unique_ptr<CMainWindow> m_window;
    // Not owned: it points into the unique_ptr that the factory in init() hands to the window. It
    // is null until the window asks for a search, and it must not be used once closing the window
    // has destroyed the search.
    CFakeSearch* m_search = nullptr;
    // Ids of the message boxes the window asked for, in order; the hook set in init() adds them.
    // An empty vector is how a test states that the user was not interrupted.
    std::vector<uint16_t> m_messages;
    // URLs handed to the browser launcher, in order. Nothing is really opened.
    std::vector<std::u16string> m_opened;
};

void TestMainWindow::init() {
    // The language is shared state outside the window, and most captions are asserted in English,
    // so it has to be set before the window is built. cleanup() sets it back for the same reason.
    SelectLanguage(9);
    m_messages.clear();
    m_opened.clear();
    // Only the id is kept and the text is ignored, so tests that check messages do not depend on
    // the language.
    SetMessageBoxHook([this](uint16_t id, const QString&) { m_messages.push_back(id); });
    m_context = std::make_unique<CAppContext>();
    // The order of the two calls matters: startUpSearchesOnceWithTheBrands expects the search to
    // receive the brands in the same order.
    m_context->AddBrand(u"Halvorn");
    m_context->AddBrand(u"Zentro");
    m_context->SetBrowserLauncher([this](const std::u16string& url) { m_opened.push_back(url); });
    m_window = std::make_unique<CMainWindow>(m_context.get());
    m_search = nullptr;
    // The factory runs when the window first needs a search, not here, which is why m_search is
    // set to null beforehand. The raw pointer is taken before ownership passes to the window, so
    // the tests can drive and inspect the object the window uses.
    m_window->SetSearchFactory([this] {
        auto search = std::make_unique<CFakeSearch>();
        m_search = search.get();
        return search;
    });
    m_window->SetLocalAddressReader([](Octets& octets) { octets = {192, 0, 2, 1}; });
}

void TestMainWindow::cleanup() {
    // The window goes first because it holds a bare pointer to the context. Resetting an empty
    // pointer does nothing, so this also works after closingWhileWorkersCallIn, which has already
    // destroyed its window.
    m_window.reset();
    m_context.reset();
    // The hook captures this test object and writes to m_messages, so it is taken out once no
    // window is left to call it.
    SetMessageBoxHook({});
    SelectLanguage(9);
}

void TestMainWindow::ShowWindow() {
    // The start-up search is set off by showing the window and needs the event loop, so the helper
    // waits until the fake has counted one start. Tests count on from there: the first search they
    // cause themselves makes starts 2.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_search != nullptr && m_search->starts == 1);
}

QPoint TestMainWindow::RowCenter(int row) {
    CDeviceListView& list = m_window->List();
    // The point is in the coordinates of the list's viewport, which is also the widget Click() and
    // DoubleClick() send their events to.
    return list.RowRect(row).center();
}

void TestMainWindow::Click(int row) {
    // An item view takes its mouse input through the viewport, so the event goes there and not to
    // the list widget. Key events in the tests go to the list itself.
    QTest::mouseClick(m_window->List().viewport(), Qt::LeftButton, {}, RowCenter(row));
}

// What the mouse sends for a double-click: press, release, double-click, release.
void TestMainWindow::DoubleClick(QPoint point) {
    QWidget* viewport = m_window->List().viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
}

BUTTONS TestMainWindow::Buttons() const {
    return {Find<QPushButton>("search")->isEnabled(), Find<QPushButton>("setting")->isEnabled(),
            Find<QPushButton>("connect")->isEnabled()};
}

void TestMainWindow::startUpSearchesOnceWithTheBrands() {
    // init() has already built the window and set the factory, so a null pointer here shows that
    // building alone creates no search.
    QVERIFY(m_search == nullptr); // nothing searches before the window is up
    ShowWindow();
    QCOMPARE(m_search->brands, (std::vector<std::u16string>{u"Halvorn", u"Zentro"}));
    // One observer means that the window registered itself once; a second registration would
    // deliver each reply to it twice.
    QCOMPARE(m_search->observers.size(), size_t{1});
    QCOMPARE(Buttons(), (BUTTONS{true, false, false}));
    // Each button has its own access key.
    QCOMPARE(Find<QPushButton>("search")->text(), QStringLiteral("&Search"));
    // The access key is E because S already belongs to Search.
    QCOMPARE(Find<QPushButton>("setting")->text(), QStringLiteral("S&etting"));
    QCOMPARE(Find<QPushButton>("connect")->text(), QStringLiteral("&Connect"));
    QCOMPARE(Find<QLabel>("label")->text(), QStringLiteral("Stand-alone NVR List"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tovanix"));
    int shownColumns = 0; // the optional columns start hidden
    for (int column = 0; column < kListColumnCount; ++column) {
        shownColumns += m_window->List().IsShown(column) ? 1 : 0;
    }
    QCOMPARE(shownColumns, 5);
    QCOMPARE(m_window->List().Model().Caption(3), QStringLiteral("Mac Address"));
    // Only the shown columns reach the view, and so assistive technology.
    QCOMPARE(m_window->List().model()->columnCount(), 5);
    QCOMPARE(Find<QAction>("aboutItem")->text(), QStringLiteral("&About Tovanix..."));
    for (const QPushButton* button :
         {Find<QPushButton>("search"), Find<QPushButton>("setting"), Find<QPushButton>("connect")}) {
        // In a dialog, a default or auto-default button is pressed by Enter even when another
        // widget has the focus. Enter on the list has to reach the Setting flow instead, as
        // enterAndEscapeEndTheWindow checks.
        QVERIFY(!button->isDefault() && !button->autoDefault());
    }
}

void TestMainWindow::searchClickDisablesUntilTheTimer() {
    ShowWindow();
    // Called on the window's own thread, Notify() has to have added the row by the time it
    // returns: the click follows at once, with no event loop run in between. Calls from worker
    // threads are queued, and tests that use them wait with QTRY.
    m_window->Notify(Device("A", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));

    QTest::mouseClick(Find<QPushButton>("search"), Qt::LeftButton);
    // No events are awaited here, so the list has to be emptied and the three buttons disabled
    // within the click itself.
    QCOMPARE(m_window->List().RowCount(), 0);
    QCOMPARE(m_search->starts, 2);
    QCOMPARE(Buttons(), (BUTTONS{false, false, false}));
    QTest::mouseClick(Find<QPushButton>("search"), Qt::LeftButton); // disabled: nothing happens
    QCOMPARE(m_search->starts, 2);
    // The device table keeps what was found; the same search object is reused.
    QCOMPARE(m_context->m_pDeviceTable->Size(), size_t{1});

    // Halfway through the interval the button must still be off. The wait that follows allows one
    // more full interval, so the button has to come back no later than one and a half times
    // kSearchTimerMs after the click, plus the time the checks take.
    QTest::qWait(CMainWindow::kSearchTimerMs / 2);
    QVERIFY(!Find<QPushButton>("search")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(Find<QPushButton>("search")->isEnabled(), CMainWindow::kSearchTimerMs);
    // The timer brings back Search alone. The click emptied the list and the selection with it, so
    // Setting and Connect stay off until a row is chosen again.
    QCOMPARE(Buttons(), (BUTTONS{true, false, false}));
    QTest::mouseClick(Find<QPushButton>("search"), Qt::LeftButton);
    QCOMPARE(m_search->starts, 3);
}

void TestMainWindow::notificationsMergeByMac() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    m_window->Notify(Device("Lobby", "192.0.2.10", "02:00:00:00:00:01", "HN-1"));
    m_window->Notify(Device("Annex", "198.51.100.20", "02:00:00:00:00:02", "ZT-4"));
    // The same device again, renamed and moved: one row, changed in place, number and MAC kept.
    m_window->Notify(Device("Lobby 2", "192.0.2.99", "02:00:00:00:00:01", "HN-2"));
    // Three reports but two rows, because the MAC is the key. The address and the model are taken
    // from the latest report, while the position and the number stay those of the first.
    QCOMPARE(list.RowCount(), 2);
    QCOMPARE(list.Model().Text(0, ColumnKind::No), QStringLiteral("1"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Name), QStringLiteral("Lobby 2"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Ip), QStringLiteral("192.0.2.99"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Model), QStringLiteral("HN-2"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Mac), QStringLiteral("02:00:00:00:00:01"));
    QCOMPARE(list.ShownText(0, 2), QStringLiteral("192.0.2.99"));
    // The device table merges by the same key as the list, so both hold two entries. If they used
    // different keys, a row could name a device that the table cannot find.
    QCOMPARE(m_context->m_pDeviceTable->Size(), size_t{2});

    // A MAC differing only in letter case is another device.
    m_window->Notify(Device("Upper", "192.0.2.11", "02:00:00:00:00:0A", "X"));
    m_window->Notify(Device("Lower", "192.0.2.12", "02:00:00:00:00:0a", "X"));
    QCOMPARE(list.RowCount(), 4);

    // After a sort a new device is appended with number = rows + 1.
    list.OnHeaderItemClick(1); // Name, descending
    // Descending by name gives U before L; "Lower" and "Lobby 2" share "Lo", and "w" comes after
    // "b", so Lower stands ahead.
    QCOMPARE(Names(list), (QStringList{"Upper", "Lower", "Lobby 2", "Annex"}));
    m_window->Notify(Device("Zoo", "192.0.2.13", "02:00:00:00:00:05", "X"));
    // In descending order Zoo would belong at the top, yet it goes to the end as row 4 with number
    // 5, since four rows were there before it. New rows take their sorted place when the pass
    // ends, not when they arrive.
    QCOMPARE(list.Model().Text(4, ColumnKind::Name), QStringLiteral("Zoo"));
    QCOMPARE(list.Model().Text(4, ColumnKind::No), QStringLiteral("5"));
    // The sort moved Annex from row 1 to row 3. The update must find it by MAC at its present row;
    // an index remembered from before the sort would overwrite another device.
    m_window->Notify(Device("Annex", "198.51.100.21", "02:00:00:00:00:02", "ZT-4"));
    QCOMPARE(list.RowCount(), 5);
    QCOMPARE(list.Model().Text(3, ColumnKind::Ip), QStringLiteral("198.51.100.21"));
}

void TestMainWindow::rowsOfAPassTakeTheHeaderOrderWhenItEnds() {
    ShowWindow();
    // The start-up pass has to be over first. Otherwise its own end could sort the rows, and the
    // test could not tell which pass had done it.
    QTRY_VERIFY(!m_window->PassRunning());
    CDeviceListView& list = m_window->List();
    list.OnHeaderItemClick(1); // Name, descending

    // A device that keeps answering holds the next pass open while the others come.
    m_search->RunWorker(Device("Mid", "192.0.2.11", "02:00:00:00:00:11", "X"));
    // StartSearch() empties the list, but the worker keeps reporting Mid, so that device returns
    // as a row of the new pass. Annex and Zoo are added directly, which makes three rows in an
    // order that depends on timing; only the order after the pass is asserted.
    m_window->StartSearch();
    QVERIFY(m_window->PassRunning());
    m_window->Notify(Device("Annex", "192.0.2.12", "02:00:00:00:00:12", "X"));
    m_window->Notify(Device("Zoo", "192.0.2.13", "02:00:00:00:00:13", "X"));
    QTRY_COMPARE(list.RowCount(), 3);
    QVERIFY(m_window->PassRunning());
    m_search->StopWorker();

    // Once the pass has ended the rows are in the order the header shows, numbered in it.
    QTRY_VERIFY(!m_window->PassRunning());
    QCOMPARE(Names(list), (QStringList{"Zoo", "Mid", "Annex"}));
    QCOMPARE(list.Model().Text(0, ColumnKind::No), QStringLiteral("1"));
    QCOMPARE(list.Model().Text(2, ColumnKind::No), QStringLiteral("3"));
    // The lookup by MAC has to follow the rows when they are sorted and renumbered. Zoo was
    // reported last of the two added here and now stands in row 0.
    QCOMPARE(list.Model().FindRowByMac("02:00:00:00:00:13"), 0);
}

void TestMainWindow::workersHandDevicesOverWithoutWaitingForTheWindow() {
    ShowWindow();
    constexpr int kDevices = 300;
    // The window's thread runs no event loop while the worker reports: a worker that waited for the
    // window would never return.
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        for (int i = 0; i < kDevices; ++i) {
            char mac[18];
            // The buffer takes exactly 17 characters and the terminating zero. Two bytes are
            // needed to number 300 devices: 299 / 256 is 1 and 299 % 256 is 43, so the last MAC
            // ends in "01:2b".
            std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", i / 256, i % 256);
            m_window->Notify(Device("D" + std::to_string(i), "192.0.2.30", mac, "W"));
        }
        // This MAC is the one the loop formed for i = 0, so the report must change row 0 and not
        // add a row 301.
        m_window->Notify(Device("D0 again", "192.0.2.99", "02:00:00:00:00:00", "W"));
        returned.store(true);
    });
    QElapsedTimer clock;
    clock.start();
    // Sleeping runs no Qt events, which is the point of this loop: nothing queued to the window
    // can be handled while it waits. The 5 seconds only limit a failing run.
    while (!returned.load() && clock.elapsed() < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The result has to be saved before the next line, because QTRY_VERIFY runs the event loop and
    // would let even a blocked worker finish.
    const bool returnedAlone = returned.load();
    QTRY_VERIFY(returned.load()); // lets a waiting worker go, should the check above fail
    // The join comes before the check. A failing QVERIFY returns from the test at once, and
    // destroying a std::thread that is still joinable ends the whole program.
    worker.join();
    QVERIFY(returnedAlone);

    // Every device arrives once, in the order reported, numbered from 1; the second report of the
    // first device changed its row in place.
    QTRY_COMPARE(m_window->List().RowCount(), kDevices);
    QCOMPARE(m_context->m_pDeviceTable->Size(), size_t{kDevices});
    for (const int row : {0, 1, kDevices - 1}) {
        QCOMPARE(m_window->List().Model().Text(row, ColumnKind::No), QString::number(row + 1));
    }
    QTRY_COMPARE(m_window->List().Model().Text(0, ColumnKind::Name), QStringLiteral("D0 again"));
    QCOMPARE(m_window->List().Model().Text(0, ColumnKind::Ip), QStringLiteral("192.0.2.99"));
    QCOMPARE(m_window->List().Model().Text(kDevices - 1, ColumnKind::Name), QString("D%1").arg(kDevices - 1));
}

void TestMainWindow::clickOnADeviceOfTheLocalNetwork() {
    ShowWindow();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));
    QVERIFY(m_window->SettingFlow().SameSubnet());
    QCOMPARE(m_context->m_selectedKey, std::u16string(u"02:00:00:00:00:01"));
    DEVICE_RECORD* entry = nullptr;
    // Find() returns a pointer to the table's own entry, and the click must have made that same
    // entry the current device. The comparison is of addresses, so a copy with equal contents
    // would fail.
    QVERIFY(m_context->m_pDeviceTable->Find(u"02:00:00:00:00:01", entry));
    QCOMPARE(m_context->m_pCurrentDevice, entry);
}

void TestMainWindow::clickOnADeviceOfAForeignNetwork() {
    ShowWindow();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    m_window->Notify(Device("Foreign", "198.51.100.20", "02:00:00:00:00:02", "M"));
    m_window->Notify(Device("Third octet", "192.0.3.10", "02:00:00:00:00:03", "M"));
    Click(0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));
    Click(1);
    // A foreign device can still be configured, so Setting stays on, while Connect goes off
    // because the device is outside this computer's subnet. Choosing row 1 right after the local
    // row 0 shows that the state is worked out anew for the clicked row.
    QCOMPARE(Buttons(), (BUTTONS{true, true, false}));
    QVERIFY(!m_window->SettingFlow().SameSubnet());
    Click(2);
    QCOMPARE(Buttons(), (BUTTONS{true, true, false}));
}

void TestMainWindow::clickOnEmptySpaceOrAnUnknownDevice() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));

    // A row whose MAC the table does not hold: Setting on, Connect as it was, no current device.
    DEVICE_ROW ghost;
    ghost.name = QStringLiteral("Ghost");
    ghost.ip = QStringLiteral("198.51.100.9");
    ghost.mac = QStringLiteral("02:00:00:00:00:99");
    // AddRows() fills the list directly and bypasses Notify(), so the device table never hears of
    // this MAC.
    list.AddRows({ghost});
    Click(1);
    // The ghost's address is foreign, yet Connect stays on. With no table entry the subnet is not
    // judged again, and the state left by the click on row 0 remains.
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));
    QVERIFY(m_context->m_pCurrentDevice == nullptr);
    QCOMPARE(m_context->m_selectedKey, std::u16string(u"02:00:00:00:00:99"));

    // Five pixels above the lower edge of the viewport, well below the two rows, so the click hits
    // no item.
    const QPoint below(10, list.viewport()->height() - 5);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(list.GetFirstSelectedRow(), -1);
    // Clearing the selection turns off Setting and Connect together, unlike the ghost row, which
    // left Connect alone.
    QCOMPARE(Buttons(), (BUTTONS{true, false, false}));
}

void TestMainWindow::keyboardSelectionMovesTheButtons() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    m_window->Notify(Device("Foreign", "198.51.100.20", "02:00:00:00:00:02", "M"));
    Click(0);
    list.setFocus();
    // The key moves the highlight without a mouse click, so the buttons, the selected key and the
    // subnet answer have to follow the selection and not the click handler alone.
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.GetFirstSelectedRow(), 1);
    QCOMPARE(Buttons(), (BUTTONS{true, true, false}));
    QCOMPARE(m_context->m_selectedKey, std::u16string(u"02:00:00:00:00:02"));
    QVERIFY(!m_window->SettingFlow().SameSubnet());
    QTest::keyClick(&list, Qt::Key_Up);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));
    QVERIFY(m_window->SettingFlow().SameSubnet());
}

// Whichever way the highlight moved, Connect and Setting act on the highlighted device, with the
// web-or-multicast path chosen for that device.
void TestMainWindow::buttonsActOnTheRowHighlightedByArrowKeys() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    m_window->Notify(Device("Foreign", "198.51.100.20", "02:00:00:00:00:02", "M"));
    std::vector<std::pair<std::u16string, bool>> logins; // the flow's device URL and its path
    // The runner stands in for the Login dialog. It records what the flow would use, then returns
    // false as a cancelled dialog does, so the flow stops there and no device is contacted.
    m_window->SettingFlow().SetLoginDialogRunner([&](QWidget&, CSettingFlow& flow) {
        logins.emplace_back(flow.Url(), flow.SameSubnet());
        return false;
    });

    Click(1);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::mouseClick(Find<QPushButton>("setting"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("connect"), Qt::LeftButton);
    QCOMPARE(m_opened, (std::vector<std::u16string>{u"http://192.0.2.10:80"}));

    // The same in the other direction. Connect is not pressed this time, since it is off for the
    // foreign device.
    Click(0);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::mouseClick(Find<QPushButton>("setting"), Qt::LeftButton);
    QCOMPARE(logins, (std::vector<std::pair<std::u16string, bool>>{{u"http://192.0.2.10:80", true},
                                                                   {u"http://198.51.100.20:80", false}}));
    QVERIFY(m_messages.empty());
}

void TestMainWindow::doubleClicks() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M", 8080));
    m_window->Notify(Device("Foreign", "198.51.100.20", "02:00:00:00:00:02", "M"));

    DoubleClick(RowCenter(1));
    // A double-click on a foreign device asks the user to set its address first and opens no
    // browser, in line with Connect being off for such a row.
    QCOMPARE(m_messages, (std::vector<uint16_t>{IDS_SET_IP_FIRST}));
    QVERIFY(m_opened.empty());

    DoubleClick(RowCenter(0));
    // The URL takes its port from the device record, here 8080, and is not fixed to 80.
    QCOMPARE(m_opened, (std::vector<std::u16string>{u"http://192.0.2.10:8080"}));

    // Empty space: nothing at all.
    DoubleClick(QPoint(10, list.viewport()->height() - 5));
    QCOMPARE(m_messages.size(), size_t{1});
    QCOMPARE(m_opened.size(), size_t{1});
}

void TestMainWindow::connectOpensTheSelectedDevice() {
    ShowWindow();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    QTest::mouseClick(Find<QPushButton>("connect"), Qt::LeftButton);
    QCOMPARE(m_opened, (std::vector<std::u16string>{u"http://192.0.2.10:80"}));
    // A new search empties the list but Connect still opens the device last clicked.
    m_window->StartSearch();
    // StartSearch() is what the window runs without the Search button, so it empties the list but
    // leaves the buttons as they were. Connect can still work because the device table and the
    // selected key outlive the rows.
    QCOMPARE(m_window->List().RowCount(), 0);
    QVERIFY(Find<QPushButton>("connect")->isEnabled());
    m_window->OnConnect();
    QCOMPARE(m_opened.size(), size_t{2});
}

void TestMainWindow::settingFlowEntry() {
    ShowWindow();
    // No selection: IDS_SELECT_ITEM_FIRST, whichever entry.
    QTest::mouseClick(Find<QPushButton>("setting"), Qt::LeftButton); // disabled at start-up
    QVERIFY(m_messages.empty());
    // The button is disabled without a selection, so the handler is called directly. The two menu
    // actions are not greyed and reach the same check, which gives three messages in all.
    m_window->OnSetting();
    Find<QAction>("upnpAction")->trigger();
    Find<QAction>("networkAction")->trigger();
    QCOMPARE(m_messages,
             (std::vector<uint16_t>{IDS_SELECT_ITEM_FIRST, IDS_SELECT_ITEM_FIRST, IDS_SELECT_ITEM_FIRST}));

    // A selection: the flow selects the device and runs the Login dialog, here cancelled.
    int logins = 0;
    m_window->SettingFlow().SetLoginDialogRunner([&](QWidget&, CSettingFlow&) {
        ++logins;
        return false;
    });
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    // The current device is cleared on purpose after the click. The flow has to set it again from
    // the selection, which the check for a non-null pointer below confirms.
    m_context->m_pCurrentDevice = nullptr;
    QTest::mouseClick(Find<QPushButton>("setting"), Qt::LeftButton);
    QCOMPARE(m_messages.size(), size_t{3});
    QCOMPARE(logins, 1);
    // The way in decides the page: the Setting button leads to page 1, and the UPnP action, tried
    // below, to page 0.
    QCOMPARE(m_window->SettingFlow().SettingPage(), 1);
    QVERIFY(m_context->m_pCurrentDevice != nullptr);
    Find<QAction>("upnpAction")->trigger();
    QCOMPARE(m_window->SettingFlow().SettingPage(), 0);
}

void TestMainWindow::startSearchFromACommandWorker() {
    ShowWindow();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // The call comes from a worker thread while the test thread runs the event loop inside
        // QTRY_VERIFY. That loop has to be running, or work passed on to the window's thread would
        // not be done.
        m_window->StartSearch();
        m_window->WaitProcessingEvents(50);
        m_window->StartSearch();
        returned.store(true);
    });
    QTRY_VERIFY(returned.load());
    worker.join();
    // One start from showing the window and two from the worker make three. The worker's pause of
    // 50 ms lies between its two.
    QCOMPARE(m_search->starts, 3);
    QCOMPARE(m_window->List().RowCount(), 0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true})); // a search without the button changes none
    QCOMPARE(m_context->m_selectedKey, std::u16string(u"02:00:00:00:00:01"));
}

void TestMainWindow::languageSwitchRelabelsTheWindow() {
    ShowWindow();
    QMenu* languages = MenuOf(Find<QAction>("language9"));
    QVERIFY(languages != nullptr);
    const QStringList captions{"English",  "繁體中文", "日本語", "Deutsch", "Nederlands", "Português",
                               "Français", "Italiano", "Polski", "Español", "简体中文",   "ภาษาไทย"};

    Find<QAction>("language7")->trigger(); // Deutsch
    // The action's number and the current language need not be equal: 7 selects 0x0407, which is
    // 1031.
    QCOMPARE(CurrentLanguage(), uint16_t{0x0407});
    QCOMPARE(Find<QPushButton>("search")->text(), QStringLiteral("&Suche"));
    QCOMPARE(m_window->List().Model().Caption(3), QStringLiteral("MAC-Adresse"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tovanix"));

    Find<QAction>("language2070")->trigger(); // Português: code 2070, table 1046
    // Here 2070 is mapped to 0x0416, which is 1046. The name of an action is therefore the code
    // the window is given, not the table in use afterwards.
    QCOMPARE(CurrentLanguage(), uint16_t{0x0416});
    QCOMPARE(m_window->menuBar()->actions().at(0)->text(), QStringLiteral("Arquivo"));

    Find<QAction>("language2052")->trigger(); // 简体中文
    QCOMPARE(CurrentLanguage(), uint16_t{0x0804});
    Find<QAction>("language1028")->trigger(); // 繁體中文
    // The two Chinese entries must stay apart: 2052 is 0x0804 and 1028 is 0x0404, so they share
    // the low byte and a choice made by that byte alone would mix them up.
    QCOMPARE(CurrentLanguage(), uint16_t{0x0404});
    QCOMPARE(Find<QLabel>("label")->text(), QString::fromStdU16String(UiString(IDS_LIST_TITLE)));

    // The language items keep their own names in every language, in the fixed order.
    const QList<QAction*> items = languages->actions();
    QCOMPARE(items.size(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(items.at(i)->text(), captions.at(i));
    }
    // The About item of the context menu stays as it was set at start.
    QCOMPARE(Find<QAction>("aboutItem")->text(), QStringLiteral("&About Tovanix..."));
}

void TestMainWindow::noCaptionIsCutInAnyLanguage() {
    ShowWindow();
    const QList<QAction*> languages = MenuOf(Find<QAction>("language9"))->actions();
    for (QAction* language : languages) {
        language->trigger();
        // A new caption only marks the layout as needing work, and the event loop would do that
        // work later. Activating it here gives the widgets their new sizes before they are
        // measured.
        m_window->layout()->activate();
        const QString name = language->text();
        for (const QPushButton* button :
             {Find<QPushButton>("search"), Find<QPushButton>("setting"), Find<QPushButton>("connect")}) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(name + ": " + button->text()));
        }
        QVERIFY2(Find<QLabel>("label")->width() >= Find<QLabel>("label")->sizeHint().width(),
                 qPrintable(name));
        const QHeaderView* header = m_window->List().horizontalHeader();
        // The header counts the shown columns only, so hidden optional columns are not measured.
        for (int column = 0; column < header->count(); ++column) {
            QVERIFY2(
                header->sectionSize(column) >= header->sectionSizeHint(column),
                qPrintable(name + ": " + header->model()->headerData(column, Qt::Horizontal).toString()));
        }
    }
}

void TestMainWindow::aboutBoxShowsTheVersionLine() {
    ShowWindow();
    QString version;
    QString path;
    QString ok;
    // Triggering the action does not return until the About box is closed, so the checks have to
    // be queued beforehand. The zero timer fires inside the box's own event loop, where the box is
    // the active modal widget.
    QTimer::singleShot(0, this, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        QVERIFY(about != nullptr);
        version = about->VersionLabel()->text();
        path = about->PathLabel()->text();
        ok = about->OkButton()->text();
        // Pressing OK ends the box and lets trigger() return. The texts were copied to the outer
        // variables first, because the labels are not to be used after the box has gone.
        QTest::mouseClick(about->OkButton(), Qt::LeftButton);
    });
    Find<QAction>("aboutAction")->trigger();
    QVERIFY(version.startsWith(QStringLiteral("Tovanix, Version ")));
    // The test program's own folder, and the file name the About box reads the version from.
    QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/tovanix"));
    QCOMPARE(ok, QStringLiteral("OK"));
}

void TestMainWindow::enterAndEscapeEndTheWindow() {
    ShowWindow();
    int logins = 0;
    m_window->SettingFlow().SetLoginDialogRunner([&](QWidget&, CSettingFlow&) {
        ++logins;
        return false;
    });
    // Enter on the list without a highlighted device does nothing; on a device it opens Setting.
    m_window->List().setFocus();
    QSignalSpy finished(m_window.get(), &CMainWindow::closed);
    // Neither the closing signal nor a login nor a message may result: with no highlighted device,
    // Enter is ignored instead of leading to the "select an item" message.
    QTest::keyClick(&m_window->List(), Qt::Key_Return);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(logins, 0);
    QVERIFY(m_messages.empty());
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    QTest::keyClick(&m_window->List(), Qt::Key_Return);
    QCOMPARE(logins, 1);
    QCOMPARE(finished.count(), 0);

    // Ctrl+Q quits; Escape closes.
    QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(finished.count(), 1);
    QVERIFY(m_window->Search() == nullptr); // closing let go of the search

    // The first window is closed, so Escape needs a new one. Calling cleanup() and init() by hand
    // gives it the same fresh state as a separate test, and a second spy is needed because the
    // first one watched the old window.
    cleanup();
    init();
    ShowWindow();
    QSignalSpy rejected(m_window.get(), &CMainWindow::closed);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
}

void TestMainWindow::enterOnTheFocusedSearchButtonSearches() {
    ShowWindow();
    QSignalSpy finished(m_window.get(), &CMainWindow::closed);
    QPushButton* search = Find<QPushButton>("search");
    // Focus cannot be given to a disabled button, so the test waits for it before setFocus() here
    // and again before the second key.
    QTRY_VERIFY(search->isEnabled());
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(m_search->starts, 2);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_window->isVisible());
    // The button gave up the focus while it was disabled; the keypad's Enter works the same way.
    QTRY_VERIFY(search->isEnabled());
    search->setFocus();
    // The keypad sends Key_Enter where the main key sends Key_Return, so a handler that looks for
    // one of them would miss the other.
    QTest::keyClick(search, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_search->starts, 3);
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::closingWhileWorkersCallIn() {
    ShowWindow();
    std::atomic<bool> searchGone{false};
    // The flag is a local variable because m_search itself dies on closing; asking the object
    // afterwards whether it was destroyed would read freed memory.
    m_search->destroyed = &searchGone;
    m_search->RunWorker(Device("Busy", "192.0.2.10", "02:00:00:00:00:01", "M"));
    // More than ten reports show that the worker is calling in continuously when the window
    // closes. They all carry one MAC, so the list stays at one row.
    QTRY_VERIFY(m_search->notified.load() > 10);
    QTRY_COMPARE(m_window->List().RowCount(), 1);

    // A command worker waiting out its pause between two searches when the window goes.
    std::atomic<bool> commandDone{false};
    std::thread command([&] {
        // The wait is a minute long while the test allows 2 seconds, so only the closing of the
        // window can have ended it. The two calls after it then reach a window that is already
        // closed.
        m_window->WaitProcessingEvents(60000);
        m_window->StartSearch();
        m_window->OnAuthResult(DEVICE_RECORD{}, 0);
        commandDone.store(true);
    });

    QElapsedTimer clock;
    clock.start();
    m_window->close();
    // Closing released the search worker (waiting for room in the inbox of a window that is no
    // longer taking it) and destroyed the search; the command's wait ended and its late calls changed
    // nothing.
    QVERIFY(searchGone.load());
    QVERIFY(m_window->Search() == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(commandDone.load(), 2000);
    // The thread uses m_window, so it has to be joined before the window is destroyed at the end
    // of the test.
    command.join();
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(m_messages.empty());
    // A late StartSearch() that still worked would have emptied the list. The row left over, the
    // null search and the lack of messages together show that the calls had no effect.
    QCOMPARE(m_window->List().RowCount(), 1);
    m_window.reset();
}

void TestMainWindow::statusBarShowsThePassAndItsCounts() {
    // The spy is attached before the window is shown, so the end of the start-up pass cannot be
    // missed and the count below is exact.
    QSignalSpy ended(m_window.get(), &CMainWindow::passEnded);
    ShowWindow();
    QVERIFY(m_window->PassRunning());
    QVERIFY(Find<QProgressBar>("progress")->isVisible());
    QCOMPARE(Find<QLabel>("statusMessage")->text(), QStringLiteral("Searching..."));
    QCOMPARE(Find<QLabel>("deviceCount")->text(), QStringLiteral("Devices: 0"));

    DEVICE_RECORD local = Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16");
    DEVICE_RECORD foreign = Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8");
    // These reports go through the fake's observers, the way the real search delivers them, and so
    // also test that the window registered itself.
    m_search->NotifyObservers(local);
    m_search->NotifyObservers(foreign);
    m_search->NotifyObservers(foreign); // the same device again is not counted twice
    QTRY_COMPARE(Find<QLabel>("deviceCount")->text(), QStringLiteral("Devices: 2"));
    QCOMPARE(Find<QLabel>("foreignCount")->text(), QStringLiteral("Foreign subnet: 1"));

    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!Find<QProgressBar>("progress")->isVisible());
    QVERIFY(Find<QLabel>("lastPass")->isVisible());
    QVERIFY(Find<QLabel>("lastPass")->text().startsWith(QStringLiteral("Last search: ")));
    // Devices have answered, so the message is cleared at the end of the pass. With no answer it
    // would read "No device answered.", as statusTexts shows.
    QCOMPARE(Find<QLabel>("statusMessage")->text(), QString());

    // A device that moves into this computer's subnet leaves the foreign count.
    DEVICE_RECORD moved = Device("Yard", "192.0.2.77", "00:11:22:33:44:02", "X-8");
    m_search->NotifyObservers(moved);
    QTRY_COMPARE(Find<QLabel>("foreignCount")->text(), QStringLiteral("Foreign subnet: 0"));

    // A new search empties the list and the counts with it.
    QTest::qWait(CMainWindow::kSearchTimerMs + 50);
    Find<QPushButton>("search")->click();
    QCOMPARE(Find<QLabel>("deviceCount")->text(), QStringLiteral("Devices: 0"));
    QCOMPARE(Find<QLabel>("foreignCount")->text(), QStringLiteral("Foreign subnet: 0"));
    // The progress bar is visible again without any wait, so the click itself has to start the new
    // pass.
    QVERIFY(Find<QProgressBar>("progress")->isVisible());
}

void TestMainWindow::statusTexts_data() {
    // The kind travels as an int, which the table can hold without registering the enumeration as
    // a meta type; statusTexts() casts it back. The holder matters only to the rows for a port in
    // use, where a known holder is named and an unknown one becomes "another program".
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("message");
    using P = PASS_PROBLEM;
    QTest::newRow("nothing answered")
        << 9 << int(P::None) << QString() << QStringLiteral("No device answered.");
    QTest::newRow("port held by a known program")
        << 9 << int(P::PortHeld) << QStringLiteral("avahi-daemon (pid 812)")
        << QStringLiteral("Cannot search: UDP port 14675 is in use by avahi-daemon (pid 812).");
    QTest::newRow("port held by a program that cannot be seen")
        << 9 << int(P::PortHeld) << QString()
        << QStringLiteral("Cannot search: UDP port 14675 is in use by another program.");
    QTest::newRow("no adapter joined")
        << 9 << int(P::NoAdapter) << QString()
        << QStringLiteral(
               "No network adapter could join the search group; the search may not reach the devices.");
    QTest::newRow("German, port held") << 7 << int(P::PortHeld) << QStringLiteral("avahi-daemon (pid 812)")
                                       << QStringLiteral("Suche nicht möglich: UDP-Port 14675 wird von "
                                                         "avahi-daemon (pid 812) belegt.");
}

void TestMainWindow::statusTexts() {
    QFETCH(int, language);
    QFETCH(int, kind);
    QFETCH(QString, holder);
    QFETCH(QString, message);
    // The reader has to be in place before the window is shown, because the start-up pass is the
    // one whose end is examined. It ignores its arguments and gives the problem of the current
    // data row.
    m_window->SetPassProblemReader([&](ISearch&, int32_t) {
        return PASS_PROBLEM{static_cast<PASS_PROBLEM::Kind>(kind), holder.toStdString()};
    });
    QSignalSpy ended(m_window.get(), &CMainWindow::passEnded);
    ShowWindow();
    // The language changes while the pass is still running, so the message that appears at its end
    // must be taken from the new language and not from the one the window started with.
    m_window->OnLanguage(language);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(Find<QLabel>("statusMessage")->text(), message);
    QVERIFY(Find<QLabel>("statusMessage")->isVisible());
}

void TestMainWindow::filterBoxNarrowsTheList() {
    ShowWindow();
    DEVICE_RECORD devices[] = {Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16"),
                               Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8"),
                               Device("Yard West", "192.0.2.12", "00:11:22:33:44:03", "X-8")};
    for (DEVICE_RECORD& device : devices) {
        m_search->NotifyObservers(device);
    }
    CDeviceListView& list = m_window->List();
    // The shortcut and the focus check need an active window, so the window is activated before
    // Ctrl+F is sent.
    m_window->activateWindow();
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(Find<QLineEdit>("filter")->hasFocus());
    QTest::keyClicks(Find<QLineEdit>("filter"), QStringLiteral("yard"));
    // The filter ignores letter case: "yard" matches "Yard" and "Yard West" and hides "Gate".
    QCOMPARE(list.VisibleRowCount(), 2);
    QCOMPARE(list.model()->index(0, 0).data().toString(), QStringLiteral("2")); // numbers stay with devices
    QTest::keyClicks(Find<QLineEdit>("filter"), QStringLiteral(" west"));
    QCOMPARE(list.VisibleRowCount(), 1);

    // Escape clears the filter and leaves the window open; a second Escape closes it.
    QSignalSpy finished(m_window.get(), &CMainWindow::closed);
    // Escape has two meanings that depend on the text in the box. With text it clears the filter
    // and all three rows return; on the empty box it goes on to close the window, which the spy
    // then counts.
    QTest::keyClick(Find<QLineEdit>("filter"), Qt::Key_Escape);
    QCOMPARE(Find<QLineEdit>("filter")->text(), QString());
    QCOMPARE(list.VisibleRowCount(), 3);
    QCOMPARE(finished.count(), 0);
    QTest::keyClick(Find<QLineEdit>("filter"), Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
}

void TestMainWindow::optionalCellsAndSortIndicator() {
    ShowWindow();
    DEVICE_RECORD devices[] = {Device("Gate", "192.0.2.20", "00:11:22:33:44:01", "X-16", 8080),
                               Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8"),
                               Device("Door", "192.0.2.3", "00:11:22:33:44:03", "X-8")};
    devices[1].strArrivalAdapter = u"eth7"; // where the reply came in, whatever its subnet says
    for (DEVICE_RECORD& device : devices) {
        m_search->NotifyObservers(device);
    }
    CDeviceListView& list = m_window->List();
    QCOMPARE(list.Model().Text(1, ColumnKind::Adapter), QStringLiteral("eth7"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Brand), QStringLiteral("Halvorn NVR"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Port), QStringLiteral("8080"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Subnet), QStringLiteral("Same"));
    QCOMPARE(list.Model().Text(1, ColumnKind::Subnet), QStringLiteral("Foreign"));
    QVERIFY(list.Model().Row(1)->foreign);
    const QString firstSeen = list.Model().Text(0, ColumnKind::FirstSeen);
    QCOMPARE(QDateTime::fromString(firstSeen, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(), true);
    // One report per device so far, so the first and the last time seen are the same.
    QCOMPARE(list.Model().Text(0, ColumnKind::LastSeen), firstSeen);
    m_window->OnLanguage(7);
    // The subnet text is translated, so cells already filled have to change with the language and
    // not only the header.
    QCOMPARE(list.Model().Text(1, ColumnKind::Subnet), QStringLiteral("Fremd"));

    // Address order by numbers, shown by the header's indicator (the first click is descending).
    const QHeaderView* header = list.horizontalHeader();
    list.OnHeaderItemClick(2);
    list.OnHeaderItemClick(2);
    QCOMPARE(list.Model().Text(0, ColumnKind::Ip), QStringLiteral("192.0.2.3"));
    QCOMPARE(list.Model().Text(1, ColumnKind::Ip), QStringLiteral("192.0.2.20"));
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Going to another column starts again with descending, even though the address column was
    // left ascending.
    list.OnHeaderItemClick(1);
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestMainWindow::exportParsesBackToTheListedDevices() {
    ShowWindow();
    DEVICE_RECORD devices[] = {Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16", 8080),
                               Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8"),
                               Device("Yard West", "192.0.2.12", "00:11:22:33:44:03", "X-8")};
    for (DEVICE_RECORD& device : devices) {
        m_search->NotifyObservers(device);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QString json = dir.filePath(QStringLiteral("all.json"));
    // The second argument selects JSON, with CSV otherwise, and the third limits the export to the
    // rows the filter shows. Here all three devices are written as JSON.
    QVERIFY(m_window->ExportTo(json, true, false));
    QFile jsonFile(json);
    QVERIFY(jsonFile.open(QIODevice::ReadOnly));
    const QJsonArray all = QJsonDocument::fromJson(jsonFile.readAll()).array();
    QCOMPARE(all.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject device = all.at(i).toObject();
        QCOMPARE(device.value(QStringLiteral("no")).toInt(), i + 1);
        QCOMPARE(device.value(QStringLiteral("name")).toString(),
                 m_window->List().Model().Text(i, ColumnKind::Name));
        QCOMPARE(device.value(QStringLiteral("ip")).toString(),
                 m_window->List().Model().Text(i, ColumnKind::Ip));
        QCOMPARE(device.value(QStringLiteral("mac")).toString(),
                 m_window->List().Model().Text(i, ColumnKind::Mac));
        QCOMPARE(device.value(QStringLiteral("brand")).toString(), QStringLiteral("Halvorn NVR"));
        QCOMPARE(device.value(QStringLiteral("tag")).toString().size(), 4);
        // The ending Z marks the time as UTC, unlike the list's own cells, which carry no zone.
        QVERIFY(device.value(QStringLiteral("last_seen")).toString().endsWith(QLatin1Char('Z')));
    }
    QCOMPARE(all.at(0).toObject().value(QStringLiteral("port")).toInt(), 8080);
    // The file uses the lower-case word "foreign", where the list shows the caption "Foreign" in
    // the user's language.
    QCOMPARE(all.at(1).toObject().value(QStringLiteral("subnet")).toString(), QStringLiteral("foreign"));
    QVERIFY(Find<QLabel>("statusMessage")->text().startsWith(QStringLiteral("Saved 3 devices to ")));

    // Only what the filter shows, in CSV.
    Find<QLineEdit>("filter")->setText(QStringLiteral("yard"));
    const QString csv = dir.filePath(QStringLiteral("shown.csv"));
    QVERIFY(m_window->ExportTo(csv, false, true));
    QFile csvFile(csv);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    // Lines end in a carriage return and a line feed. The last line has that ending too, so the
    // split leaves an empty piece after it, which is dropped; the heading and two devices remain.
    const QStringList lines =
        QString::fromUtf8(csvFile.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0),
             QStringLiteral("no,name,ip,mac,model,brand,port,tag,subnet,adapter,first_seen,last_seen"));
    // Yard is the first device in the file but keeps the number 2 it has in the list. Splitting at
    // commas is enough here because none of these values contains one.
    QCOMPARE(lines.at(1).split(QLatin1Char(',')).mid(0, 4),
             (QStringList{"2", "Yard", "198.51.100.7", "00:11:22:33:44:02"}));
    QCOMPARE(lines.at(2).split(QLatin1Char(',')).at(1), QStringLiteral("Yard West"));

    // A place that cannot be written says so and leaves nothing behind.
    const QString nowhere = dir.filePath(QStringLiteral("missing/folder/x.csv"));
    QVERIFY(!m_window->ExportTo(nowhere, false, false));
    QVERIFY(!QFile::exists(nowhere));
    QVERIFY(
        Find<QLabel>("statusMessage")->text().startsWith(QStringLiteral("The file could not be written")));
}

void TestMainWindow::copyGivesTheSelectedRowsAsTabSeparatedText() {
    ShowWindow();
    DEVICE_RECORD devices[] = {Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16"),
                               Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8")};
    for (DEVICE_RECORD& device : devices) {
        m_search->NotifyObservers(device);
    }
    m_window->List().SelectRow(1);
    Find<QAction>("copyAction")->trigger();
    // The copied cells are those of the five columns shown by default, so the optional ones are
    // left out, and the row ends with a line feed.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("2\tYard\t198.51.100.7\t00:11:22:33:44:02\tX-8\n"));
}

void TestMainWindow::watchModeGreysMissingDevicesAndKeepsThem() {
    ShowWindow();
    DEVICE_RECORD stays = Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16");
    DEVICE_RECORD leaves = Device("Yard", "192.0.2.11", "00:11:22:33:44:02", "X-8");
    m_search->NotifyObservers(stays);
    m_search->NotifyObservers(leaves);
    // The start-up pass, in which both devices answered, has to be over before the spy is
    // attached, so that the spy counts only passes in which Yard is silent.
    QTRY_VERIFY(!m_window->PassRunning());

    // Every pass after this one hears only the first device.
    QSignalSpy ended(m_window.get(), &CMainWindow::passEnded);
    int answered = m_search->starts;
    QTimer answer;
    answer.setInterval(5);
    // The timer looks every 5 ms whether a new search has started and, if so, answers once for
    // Gate alone. Comparing with the last start seen keeps it to one answer for each pass.
    connect(&answer, &QTimer::timeout, this, [&] {
        if (m_search->starts > answered) {
            answered = m_search->starts;
            m_search->NotifyObservers(stays);
        }
    });
    answer.start();
    // An interval of 20 ms keeps the three passes short enough for the test.
    m_window->SetWatchInterval(20);
    Find<QAction>("keepSearchingAction")->trigger();
    QVERIFY(m_window->WatchMode());
    CDeviceListView& list = m_window->List();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 5000);
    QVERIFY(!list.Model().Row(1)->stale); // two missed passes: not yet
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 5000);
    // Missing passes are counted per device: Yard has now been silent three times, while Gate
    // answered in each pass and must not be marked.
    QVERIFY(list.Model().Row(1)->stale); // three: greyed, with the time it was last seen
    QVERIFY(!list.Model().Row(0)->stale);
    QVERIFY(list.model()
                ->index(1, 0)
                .data(Qt::ToolTipRole)
                .toString()
                .startsWith(QStringLiteral("Not seen since ")));
    QCOMPARE(list.RowCount(), 2); // never removed
    QCOMPARE(list.Model().Text(1, ColumnKind::No), QStringLiteral("2"));

    // It answers again: back to normal.
    m_search->NotifyObservers(leaves);
    // One answer is enough to clear the mark, at once and without waiting for the pass to end.
    QVERIFY(!list.Model().Row(1)->stale);

    // Watch mode off: Search empties the list as before.
    answer.stop();
    Find<QAction>("keepSearchingAction")->trigger();
    QVERIFY(!m_window->WatchMode());
    // Both conditions are needed, because the button may still be disabled or a last pass may
    // still be running after watch mode is turned off, and a click on a disabled button would do
    // nothing.
    QTRY_VERIFY(Find<QPushButton>("search")->isEnabled() && !m_window->PassRunning());
    Find<QPushButton>("search")->click();
    QCOMPARE(list.RowCount(), 0);
}

void TestMainWindow::columnChoiceIsRememberedAcrossStarts() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The settings go to a file in a temporary folder, so the user's own settings are neither read
    // nor changed. The folder has to last through both windows of this test.
    const QString file = dir.filePath(QStringLiteral("tovanix.conf"));
    constexpr int kBrand = 5, kLastSeen = 10;
    m_window->UseSettings(file);
    QVERIFY(!m_window->List().IsShown(kBrand)); // the first start looks as the classic list
    ShowWindow();
    m_window->List().SetShown(kBrand, true);
    m_window->List().horizontalHeader()->resizeSection(1, 177);
    // The user drags Brand to the front.
    QHeaderView* header = m_window->List().horizontalHeader();
    // moveSection() takes positions on the screen, not column numbers, so the column is first
    // translated with visualIndex(). Afterwards Brand leads and the five default columns follow in
    // their old order.
    header->moveSection(header->visualIndex(5), 0);
    QCOMPARE(m_window->List().ShownColumns(), (std::vector<int>{kBrand, 0, 1, 2, 3, 4}));
    m_window->List().SortBy(2, true); // address, ascending
    m_window->OnLanguage(7);
    m_window->close(); // closing writes the settings

    // This stands for leaving the program and starting it again: a new context and a new window,
    // with the file as the only link between them.
    cleanup();
    init();
    m_window->UseSettings(file);
    CDeviceListView& list = m_window->List();
    // Read before the window is shown, so UseSettings() alone has to restore the columns, the
    // widths and the language. init() had set the language back to English, so "&Suche" can only
    // come from the file.
    QCOMPARE(list.ShownColumns(), (std::vector<int>{kBrand, 0, 1, 2, 3, 4}));
    QVERIFY(!list.IsShown(kLastSeen));
    QCOMPARE(list.ColumnWidth(1), 177);
    QCOMPARE(list.horizontalHeader()->sectionSize(1), 177);
    QCOMPARE(Find<QPushButton>("search")->text(), QStringLiteral("&Suche"));
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("language")).toInt(), 7);

    // The remembered order holds for the devices of a pass, by the address's numbers.
    ShowWindow();
    QTRY_VERIFY(!m_window->PassRunning());
    m_search->RunWorker(Device("D", "192.0.2.100", "02:00:00:00:00:64", "M")); // holds the pass open
    m_window->StartSearch();
    // The three addresses arrive out of order and are sorted when the pass ends. By number they
    // are 3, 20, 100; as text they would come out as 100, 20, 3.
    m_window->Notify(Device("D", "192.0.2.20", "02:00:00:00:00:14", "M"));
    m_window->Notify(Device("D", "192.0.2.3", "02:00:00:00:00:03", "M"));
    QTRY_COMPARE(list.RowCount(), 3);
    m_search->StopWorker();
    QTRY_VERIFY(!m_window->PassRunning());
    QCOMPARE(list.Model().Text(0, ColumnKind::Ip), QStringLiteral("192.0.2.3"));
    QCOMPARE(list.Model().Text(1, ColumnKind::Ip), QStringLiteral("192.0.2.20"));
    QCOMPARE(list.Model().Text(2, ColumnKind::Ip), QStringLiteral("192.0.2.100"));
}

void TestMainWindow::f5Searches() {
    ShowWindow();
    QTRY_VERIFY(Find<QPushButton>("search")->isEnabled());
    QTest::qWait(CMainWindow::kSearchTimerMs + 50);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    // One start from showing the window and one from the key. F5 must also disable the button, so
    // it takes the path of a Search click and not the bare StartSearch() used by the workers.
    QCOMPARE(m_search->starts, 2);
    QVERIFY(!Find<QPushButton>("search")->isEnabled());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because a class with Q_OBJECT that is declared in a source file needs its generated code in the
// same source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"

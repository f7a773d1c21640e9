// The main window's selection on the offscreen platform: the button-state table after clicks and
// arrow keys, double-clicks, Connect, the Setting flow's entry, and Enter and Escape.
#include "app/strings.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <utility>
#include <vector>

using namespace window_test;

// Drives the window through mouse and key events, and through direct calls where no event can get
// there, then compares three views of the selection: the enabled states of Search, Setting and
// Connect (in that order in BUTTONS), the key and record held in the context, and what the setting
// flow holds. Devices enter through Notify, which puts them in both the table and the list, so a
// row can be clicked right after it. Browser launches, message boxes and the Login dialog are
// recorded instead of shown. ShowWindow has to come first in a test, since it also starts the
// first search.
class TestMainWindowSelection : public CWindowTest {
    Q_OBJECT
private slots:
    // Qt Test treats the names init and cleanup specially: it calls them around each test function
    // instead of running them as tests, so each test starts with a fresh window and empty records.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void clickOnADeviceOfTheLocalNetwork();
    void clickOnADeviceOfAForeignNetwork();
    void clickOnEmptySpaceOrAnUnknownDevice();
    void keyboardSelectionMovesTheButtons();
    void buttonsActOnTheRowHighlightedByArrowKeys();
    void doubleClicks();
    void connectOpensTheSelectedDevice();
    void settingFlowEntry();
    void enterAndEscapeEndTheWindow();
};

void TestMainWindowSelection::clickOnADeviceOfTheLocalNetwork() {
    ShowWindow();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));
    // The flow takes over the subnet result at the click, before Setting is pressed.
    QVERIFY(m_window->SettingFlow().SameSubnet());
    QCOMPARE(m_context->m_selectedKey, std::u16string(u"02:00:00:00:00:01"));
    DEVICE_RECORD* entry = nullptr;
    QVERIFY(m_context->m_pDeviceTable->Find(u"02:00:00:00:00:01", entry));
    // Pointers are compared, not contents: the current device must be the table's own entry, not a
    // copy of it.
    QCOMPARE(m_context->m_pCurrentDevice, entry);
}

void TestMainWindowSelection::clickOnADeviceOfAForeignNetwork() {
    ShowWindow();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    m_window->Notify(Device("Foreign", "198.51.100.20", "02:00:00:00:00:02", "M"));
    m_window->Notify(Device("Third octet", "192.0.3.10", "02:00:00:00:00:03", "M"));
    // The local device is clicked first to switch Connect on; the foreign click then has to switch
    // it off, not merely leave it off.
    Click(0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));
    Click(1);
    QCOMPARE(Buttons(), (BUTTONS{true, true, false}));
    QVERIFY(!m_window->SettingFlow().SameSubnet());
    Click(2);
    QCOMPARE(Buttons(), (BUTTONS{true, true, false}));
}

void TestMainWindowSelection::clickOnEmptySpaceOrAnUnknownDevice() {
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
    // Goes straight into the list without Notify, so the device table knows nothing of this MAC.
    list.AddRows({ghost});
    Click(1);
    // The ghost's address is foreign, yet Connect stays on: without a table record the click
    // leaves it as the local device's click had set it.
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));
    QVERIFY(m_context->m_pCurrentDevice == nullptr);
    QCOMPARE(m_context->m_selectedKey, std::u16string(u"02:00:00:00:00:99"));

    // Five pixels above the bottom edge of the viewport, well below the two rows, so the click
    // lands on no row and clears the selection.
    const QPoint below(10, list.viewport()->height() - 5);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(list.GetFirstSelectedRow(), -1);
    QCOMPARE(Buttons(), (BUTTONS{true, false, false}));
}

// The arrow keys must have the same effect as a click: key, subnet result and buttons all follow
// the highlight, in both directions.
void TestMainWindowSelection::keyboardSelectionMovesTheButtons() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    m_window->Notify(Device("Foreign", "198.51.100.20", "02:00:00:00:00:02", "M"));
    Click(0);
    list.setFocus();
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
void TestMainWindowSelection::buttonsActOnTheRowHighlightedByArrowKeys() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    m_window->Notify(Device("Foreign", "198.51.100.20", "02:00:00:00:00:02", "M"));
    std::vector<std::pair<std::u16string, bool>> logins; // the flow's device URL and its path
    // Records what the flow holds when the login would open. Returning false counts as a cancelled
    // login, so the flow goes no further and no dialog blocks the test.
    m_window->SettingFlow().SetLoginDialogRunner([&](QWidget&, CSettingFlow& flow) {
        logins.emplace_back(flow.Url(), flow.SameSubnet());
        return false;
    });

    Click(1);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::mouseClick(Find<QPushButton>("setting"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("connect"), Qt::LeftButton);
    // One entry also proves that the key press enabled Connect, as a disabled button ignores the
    // mouse.
    QCOMPARE(m_opened, (std::vector<std::u16string>{u"http://192.0.2.10:80"}));

    // The same in the other direction: from the local device down to the foreign one, whose login
    // must take the path with SameSubnet false.
    Click(0);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::mouseClick(Find<QPushButton>("setting"), Qt::LeftButton);
    QCOMPARE(logins, (std::vector<std::pair<std::u16string, bool>>{{u"http://192.0.2.10:80", true},
                                                                   {u"http://198.51.100.20:80", false}}));
    QVERIFY(m_messages.empty());
}

void TestMainWindowSelection::doubleClicks() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    // A port other than 80 shows that the opened address takes the port from the device record.
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M", 8080));
    m_window->Notify(Device("Foreign", "198.51.100.20", "02:00:00:00:00:02", "M"));

    // A double-click on a foreign device gives the message that its IP must be set first, and
    // opens no browser.
    DoubleClick(RowCenter(1));
    QCOMPARE(m_messages, (std::vector<uint16_t>{IDS_SET_IP_FIRST}));
    QVERIFY(m_opened.empty());

    DoubleClick(RowCenter(0));
    QCOMPARE(m_opened, (std::vector<std::u16string>{u"http://192.0.2.10:8080"}));

    // Empty space: nothing at all.
    DoubleClick(QPoint(10, list.viewport()->height() - 5));
    // Both sizes are still those of the two double-clicks above, one message and one opened
    // address.
    QCOMPARE(m_messages.size(), size_t{1});
    QCOMPARE(m_opened.size(), size_t{1});
}

void TestMainWindowSelection::connectOpensTheSelectedDevice() {
    ShowWindow();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    QTest::mouseClick(Find<QPushButton>("connect"), Qt::LeftButton);
    QCOMPARE(m_opened, (std::vector<std::u16string>{u"http://192.0.2.10:80"}));
    // A new search empties the list but Connect still opens the device last clicked.
    m_window->StartSearch();
    QCOMPARE(m_window->List().RowCount(), 0);
    QVERIFY(Find<QPushButton>("connect")->isEnabled());
    // Called directly, with no row left to be highlighted: the address can only come from the
    // selection that outlived the list.
    m_window->OnConnect();
    QCOMPARE(m_opened.size(), size_t{2});
}

void TestMainWindowSelection::settingFlowEntry() {
    ShowWindow();
    // No selection: IDS_SELECT_ITEM_FIRST, whichever entry.
    QTest::mouseClick(Find<QPushButton>("setting"), Qt::LeftButton); // disabled at start-up
    QVERIFY(m_messages.empty());
    // The disabled button swallowed the click above, so the handler is called directly to reach
    // its check for a missing selection. The two menu actions go through the same check, which
    // makes three messages.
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
    // Dropping the pointer while the key stays selected forces the flow to look the device up
    // again; the test below for a non-null pointer shows that it did.
    m_context->m_pCurrentDevice = nullptr;
    QTest::mouseClick(Find<QPushButton>("setting"), Qt::LeftButton);
    // Still the three messages from before the selection, so this entry raised none.
    QCOMPARE(m_messages.size(), size_t{3});
    QCOMPARE(logins, 1);
    // The entry point chooses the page: the Setting button gives page 1, the UPnP action page 0.
    QCOMPARE(m_window->SettingFlow().SettingPage(), 1);
    QVERIFY(m_context->m_pCurrentDevice != nullptr);
    Find<QAction>("upnpAction")->trigger();
    QCOMPARE(m_window->SettingFlow().SettingPage(), 0);
}

void TestMainWindowSelection::enterAndEscapeEndTheWindow() {
    ShowWindow();
    int logins = 0;
    m_window->SettingFlow().SetLoginDialogRunner([&](QWidget&, CSettingFlow&) {
        ++logins;
        return false;
    });
    // Enter on the list without a highlighted device does nothing; on a device it opens Setting.
    m_window->List().setFocus();
    QSignalSpy finished(m_window.get(), &CMainWindow::closed);
    // The key goes to the list, which has the focus but no highlighted row; it must neither close
    // the window nor raise the message for a missing selection.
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

    // The first window is closed for good, so the fixture is torn down and built again by hand for
    // the Escape half. Qt Test's own cleanup at the end then takes down the second window.
    cleanup();
    init();
    ShowWindow();
    // A new spy is needed, as the first one watched the window that is gone.
    QSignalSpy rejected(m_window.get(), &CMainWindow::closed);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
}

QTEST_MAIN(TestMainWindowSelection)
#include "test_main_window_selection.moc"

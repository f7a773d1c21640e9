// The main window's search passes on the offscreen platform, with a fake search that reports devices
// the way the real one does (from worker threads too): the start-up pass, the Search button and F5,
// the row merge by MAC, the order of a pass's rows, the hand-over from workers, and closing while
// workers still call in.
#include "app/strings.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace window_test;

class TestMainWindowSearch : public CWindowTest {
    Q_OBJECT
private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void startUpSearchesOnceWithTheBrands();
    void searchClickDisablesUntilTheTimer();
    void enterOnTheFocusedSearchButtonSearches();
    void f5Searches();
    void notificationsMergeByMac();
    void rowsOfAPassTakeTheHeaderOrderWhenItEnds();
    void workersHandDevicesOverWithoutWaitingForTheWindow();
    void startSearchFromACommandWorker();
    void closingWhileWorkersCallIn();
};

void TestMainWindowSearch::startUpSearchesOnceWithTheBrands() {
    QVERIFY(m_search == nullptr); // nothing searches before the window is up
    ShowWindow();
    QCOMPARE(m_search->brands, (std::vector<std::u16string>{u"Halvorn", u"Zentro"}));
    QCOMPARE(m_search->observers.size(), size_t{1});
    QCOMPARE(Buttons(), (BUTTONS{true, false, false}));
    // Each button has its own access key.
    QCOMPARE(Find<QPushButton>("search")->text(), QStringLiteral("&Search"));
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
        QVERIFY(!button->isDefault() && !button->autoDefault());
    }
}

void TestMainWindowSearch::searchClickDisablesUntilTheTimer() {
    ShowWindow();
    m_window->Notify(Device("A", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true}));

    QTest::mouseClick(Find<QPushButton>("search"), Qt::LeftButton);
    QCOMPARE(m_window->List().RowCount(), 0);
    QCOMPARE(m_search->starts, 2);
    QCOMPARE(Buttons(), (BUTTONS{false, false, false}));
    QTest::mouseClick(Find<QPushButton>("search"), Qt::LeftButton); // disabled: nothing happens
    QCOMPARE(m_search->starts, 2);
    // The device table keeps what was found; the same search object is reused.
    QCOMPARE(m_context->m_pDeviceTable->Size(), size_t{1});

    QTest::qWait(CMainWindow::kSearchTimerMs / 2);
    QVERIFY(!Find<QPushButton>("search")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(Find<QPushButton>("search")->isEnabled(), CMainWindow::kSearchTimerMs);
    QCOMPARE(Buttons(), (BUTTONS{true, false, false}));
    QTest::mouseClick(Find<QPushButton>("search"), Qt::LeftButton);
    QCOMPARE(m_search->starts, 3);
}

void TestMainWindowSearch::enterOnTheFocusedSearchButtonSearches() {
    ShowWindow();
    QSignalSpy finished(m_window.get(), &CMainWindow::closed);
    QPushButton* search = Find<QPushButton>("search");
    QTRY_VERIFY(search->isEnabled());
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(m_search->starts, 2);
    QCOMPARE(finished.count(), 0);
    QVERIFY(m_window->isVisible());
    // The button gave up the focus while it was disabled; the keypad's Enter works the same way.
    QTRY_VERIFY(search->isEnabled());
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_search->starts, 3);
    QVERIFY(m_window->isVisible());
}

void TestMainWindowSearch::f5Searches() {
    ShowWindow();
    QTRY_VERIFY(Find<QPushButton>("search")->isEnabled());
    QTest::qWait(CMainWindow::kSearchTimerMs + 50);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QCOMPARE(m_search->starts, 2);
    QVERIFY(!Find<QPushButton>("search")->isEnabled());
}

void TestMainWindowSearch::notificationsMergeByMac() {
    ShowWindow();
    CDeviceListView& list = m_window->List();
    m_window->Notify(Device("Lobby", "192.0.2.10", "02:00:00:00:00:01", "HN-1"));
    m_window->Notify(Device("Annex", "198.51.100.20", "02:00:00:00:00:02", "ZT-4"));
    // The same device again, renamed and moved: one row, changed in place, number and MAC kept.
    m_window->Notify(Device("Lobby 2", "192.0.2.99", "02:00:00:00:00:01", "HN-2"));
    QCOMPARE(list.RowCount(), 2);
    QCOMPARE(list.Model().Text(0, ColumnKind::No), QStringLiteral("1"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Name), QStringLiteral("Lobby 2"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Ip), QStringLiteral("192.0.2.99"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Model), QStringLiteral("HN-2"));
    QCOMPARE(list.Model().Text(0, ColumnKind::Mac), QStringLiteral("02:00:00:00:00:01"));
    QCOMPARE(list.ShownText(0, 2), QStringLiteral("192.0.2.99"));
    QCOMPARE(m_context->m_pDeviceTable->Size(), size_t{2});

    // A MAC differing only in letter case is another device.
    m_window->Notify(Device("Upper", "192.0.2.11", "02:00:00:00:00:0A", "X"));
    m_window->Notify(Device("Lower", "192.0.2.12", "02:00:00:00:00:0a", "X"));
    QCOMPARE(list.RowCount(), 4);

    // After a sort a new device is appended with number = rows + 1.
    list.OnHeaderItemClick(1); // Name, descending
    QCOMPARE(Names(list), (QStringList{"Upper", "Lower", "Lobby 2", "Annex"}));
    m_window->Notify(Device("Zoo", "192.0.2.13", "02:00:00:00:00:05", "X"));
    QCOMPARE(list.Model().Text(4, ColumnKind::Name), QStringLiteral("Zoo"));
    QCOMPARE(list.Model().Text(4, ColumnKind::No), QStringLiteral("5"));
    m_window->Notify(Device("Annex", "198.51.100.21", "02:00:00:00:00:02", "ZT-4"));
    QCOMPARE(list.RowCount(), 5);
    QCOMPARE(list.Model().Text(3, ColumnKind::Ip), QStringLiteral("198.51.100.21"));
}

void TestMainWindowSearch::rowsOfAPassTakeTheHeaderOrderWhenItEnds() {
    ShowWindow();
    QTRY_VERIFY(!m_window->PassRunning());
    CDeviceListView& list = m_window->List();
    list.OnHeaderItemClick(1); // Name, descending

    // A device that keeps answering holds the next pass open while the others come.
    m_search->RunWorker(Device("Mid", "192.0.2.11", "02:00:00:00:00:11", "X"));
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
    QCOMPARE(list.Model().FindRowByMac("02:00:00:00:00:13"), 0);
}

void TestMainWindowSearch::workersHandDevicesOverWithoutWaitingForTheWindow() {
    ShowWindow();
    constexpr int kDevices = 300;
    // The window's thread runs no event loop while the worker reports: a worker that waited for the
    // window would never return.
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        for (int i = 0; i < kDevices; ++i) {
            char mac[18];
            std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", i / 256, i % 256);
            m_window->Notify(Device("D" + std::to_string(i), "192.0.2.30", mac, "W"));
        }
        m_window->Notify(Device("D0 again", "192.0.2.99", "02:00:00:00:00:00", "W"));
        returned.store(true);
    });
    QElapsedTimer clock;
    clock.start();
    while (!returned.load() && clock.elapsed() < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool returnedAlone = returned.load();
    QTRY_VERIFY(returned.load()); // lets a waiting worker go, should the check above fail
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

void TestMainWindowSearch::startSearchFromACommandWorker() {
    ShowWindow();
    m_window->Notify(Device("Local", "192.0.2.10", "02:00:00:00:00:01", "M"));
    Click(0);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        m_window->StartSearch();
        m_window->StartSearch();
        returned.store(true);
    });
    QTRY_VERIFY(returned.load());
    worker.join();
    QCOMPARE(m_search->starts, 3);
    QCOMPARE(m_window->List().RowCount(), 0);
    QCOMPARE(Buttons(), (BUTTONS{true, true, true})); // a search without the button changes none
    QCOMPARE(m_context->m_selectedKey, std::u16string(u"02:00:00:00:00:01"));
}

void TestMainWindowSearch::closingWhileWorkersCallIn() {
    ShowWindow();
    std::atomic<bool> searchGone{false};
    m_search->destroyed = &searchGone;
    m_search->RunWorker(Device("Busy", "192.0.2.10", "02:00:00:00:00:01", "M"));
    QTRY_VERIFY(m_search->notified.load() > 10);
    QTRY_COMPARE(m_window->List().RowCount(), 1);

    // A command worker reports its device's answer just before the window goes, and once more
    // after: the searches they schedule never run.
    const auto answerFromAWorker = [this] {
        std::thread([this] { m_window->SearchAgain().OnAnswer(DEVICE_RECORD{}, true); }).join();
    };
    answerFromAWorker();

    QElapsedTimer clock;
    clock.start();
    m_window->close();
    // Closing released the search worker (waiting for room in the inbox of a window that is no
    // longer taking it) and destroyed the search; the late answer changes nothing.
    QVERIFY(searchGone.load());
    QVERIFY(m_window->Search() == nullptr);
    answerFromAWorker();
    QTest::qWait(50);
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(m_messages.empty());
    QCOMPARE(m_window->List().RowCount(), 1);
    m_window.reset();
}

QTEST_MAIN(TestMainWindowSearch)
#include "test_main_window_search.moc"

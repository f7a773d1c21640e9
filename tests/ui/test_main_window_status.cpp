// The main window's status bar and watch mode on the offscreen platform: the pass, its counts and
// its problems in the status bar, and watch mode greying the devices that stopped answering.
#include "app/strings.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace window_test;

// Checks what the window tells the user about a search pass: progress, counts and problem text in
// the status bar, and grey rows in watch mode. Devices are reported through the fake search's
// observers, and the passEnded signal marks the end of a pass, so the tests wait on it or on
// PassRunning before they look at results. The problem texts run from a data table, with a
// replaced seam supplying the problem. The watch mode test counts passes to find the exact one at
// which a silent device turns stale.
class TestMainWindowStatus : public CWindowTest {
    Q_OBJECT
private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void statusBarShowsThePassAndItsCounts();
    void statusTexts_data();
    void statusTexts();
    void watchModeGreysMissingDevicesAndKeepsThem();
};

void TestMainWindowStatus::statusBarShowsThePassAndItsCounts() {
    // Connected before ShowWindow, because showing the window starts the first pass and its end
    // must be counted.
    QSignalSpy ended(m_window.get(), &CMainWindow::passEnded);
    ShowWindow();
    QVERIFY(m_window->PassRunning());
    QVERIFY(Find<QProgressBar>("progress")->isVisible());
    QCOMPARE(Find<QLabel>("statusMessage")->text(), QStringLiteral("Searching..."));
    QCOMPARE(Find<QLabel>("deviceCount")->text(), QStringLiteral("Devices: 0"));

    DEVICE_RECORD local = Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16");
    DEVICE_RECORD foreign = Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8");
    m_search->NotifyObservers(local);
    m_search->NotifyObservers(foreign);
    // Counting goes by device, not by report: three reports give 2 devices, of which 1 is foreign.
    m_search->NotifyObservers(foreign); // the same device again is not counted twice
    QTRY_COMPARE(Find<QLabel>("deviceCount")->text(), QStringLiteral("Devices: 2"));
    QCOMPARE(Find<QLabel>("foreignCount")->text(), QStringLiteral("Foreign subnet: 1"));

    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!Find<QProgressBar>("progress")->isVisible());
    QVERIFY(Find<QLabel>("lastPass")->isVisible());
    QVERIFY(Find<QLabel>("lastPass")->text().startsWith(QStringLiteral("Last search: ")));
    // The "Searching..." text is cleared at the end, as devices answered and there is no problem
    // to report.
    QCOMPARE(Find<QLabel>("statusMessage")->text(), QString());

    // A device that moves into this computer's subnet leaves the foreign count.
    DEVICE_RECORD moved = Device("Yard", "192.0.2.77", "00:11:22:33:44:02", "X-8");
    // Same MAC as Yard with an address in the local subnet: the row is changed in place and the
    // foreign count drops from 1 to 0.
    m_search->NotifyObservers(moved);
    QTRY_COMPARE(Find<QLabel>("foreignCount")->text(), QStringLiteral("Foreign subnet: 0"));

    // A new search empties the list and the counts with it.
    QTest::qWait(CMainWindow::kSearchTimerMs + 50);
    Find<QPushButton>("search")->click();
    QCOMPARE(Find<QLabel>("deviceCount")->text(), QStringLiteral("Devices: 0"));
    QCOMPARE(Find<QLabel>("foreignCount")->text(), QStringLiteral("Foreign subnet: 0"));
    QVERIFY(Find<QProgressBar>("progress")->isVisible());
}

// One row for each message. The kind is stored as an int and cast back in statusTexts; an empty
// holder stands for a program that could not be identified and selects the "another program"
// wording.
void TestMainWindowStatus::statusTexts_data() {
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
    // The same problem as the first port row in another language, with the holder's name inserted
    // unchanged in the middle of the sentence.
    QTest::newRow("German, port held") << 7 << int(P::PortHeld) << QStringLiteral("avahi-daemon (pid 812)")
                                       << QStringLiteral("Suche nicht möglich: UDP-Port 14675 wird von "
                                                         "avahi-daemon (pid 812) belegt.");
}

void TestMainWindowStatus::statusTexts() {
    QFETCH(int, language);
    QFETCH(int, kind);
    QFETCH(QString, holder);
    QFETCH(QString, message);
    // Takes the place of the real check at the end of a pass, so no port has to be occupied and no
    // adapter has to fail for the text to appear.
    m_window->Seams().readPassProblem = [&](ISearch&, int32_t) {
        return PASS_PROBLEM{static_cast<PASS_PROBLEM::Kind>(kind), holder.toStdString()};
    };
    QSignalSpy ended(m_window.get(), &CMainWindow::passEnded);
    ShowWindow();
    // Switched while the first pass is still running, so the message written at its end must come
    // out in the chosen language.
    m_window->OnLanguage(language);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(Find<QLabel>("statusMessage")->text(), message);
    QVERIFY(Find<QLabel>("statusMessage")->isVisible());
}

void TestMainWindowStatus::watchModeGreysMissingDevicesAndKeepsThem() {
    ShowWindow();
    DEVICE_RECORD stays = Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16");
    DEVICE_RECORD leaves = Device("Yard", "192.0.2.11", "00:11:22:33:44:02", "X-8");
    m_search->NotifyObservers(stays);
    m_search->NotifyObservers(leaves);
    // Both devices answered in this first pass, so their missed passes are counted from zero in
    // the passes that follow.
    QTRY_VERIFY(!m_window->PassRunning());

    // Every pass after this one hears only the first device.
    QSignalSpy ended(m_window.get(), &CMainWindow::passEnded);
    // Holds the number of the last pass already answered. The timer below compares it with the
    // fake's start counter and reports Gate once for each new pass, while Yard stays silent.
    int answered = m_search->starts;
    QTimer answer;
    answer.setInterval(5);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (m_search->starts > answered) {
            answered = m_search->starts;
            m_search->NotifyObservers(stays);
        }
    });
    answer.start();
    // A short pause between passes lets three of them fit well within the timeouts below.
    m_window->SetWatchInterval(20);
    Find<QAction>("keepSearchingAction")->trigger();
    QVERIFY(m_window->WatchMode());
    CDeviceListView& list = m_window->List();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 5000);
    // The spy was created after the first pass, so its count equals the passes Yard has missed.
    QVERIFY(!list.Model().Row(1)->stale); // two missed passes: not yet
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 5000);
    QVERIFY(list.Model().Row(1)->stale); // three: greyed, with the time it was last seen
    // Gate answered in each pass and must not be greyed along with its neighbour.
    QVERIFY(!list.Model().Row(0)->stale);
    QVERIFY(list.model()
                ->index(1, 0)
                .data(Qt::ToolTipRole)
                .toString()
                .startsWith(QStringLiteral("Not seen since ")));
    // Staleness is only a mark on the row: Yard keeps its place and its number 2.
    QCOMPARE(list.RowCount(), 2); // never removed
    QCOMPARE(list.Model().Text(1, ColumnKind::No), QStringLiteral("2"));

    // It answers again: back to normal.
    m_search->NotifyObservers(leaves);
    // One answer is enough to clear the mark, without waiting for the pass to end.
    QVERIFY(!list.Model().Row(1)->stale);

    // Watch mode off: Search empties the list as before.
    answer.stop();
    Find<QAction>("keepSearchingAction")->trigger();
    QVERIFY(!m_window->WatchMode());
    // Both conditions are needed: a disabled button would ignore the click, and a watch pass may
    // still be running after the mode is switched off.
    QTRY_VERIFY(Find<QPushButton>("search")->isEnabled() && !m_window->PassRunning());
    Find<QPushButton>("search")->click();
    QCOMPARE(list.RowCount(), 0);
}

QTEST_MAIN(TestMainWindowStatus)
#include "test_main_window_status.moc"

// The main window's status bar on its own: counts, a pass from start to end with each problem it can
// report, a one-off notice, the hidden-adapter notice, and all of it again after a language switch.
#include "app/strings.h"
#include "support/find_named.h"
#include "ui/main/CStatusBar.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

// Drives a CStatusBar by its public methods and reads the result back from its child widgets,
// which are looked up by object name, so those names are part of what the tests rely on. Qt Test
// runs init before and cleanup after each test slot, so each test starts with a new, visible bar
// and language 9. The language lies outside the bar, which takes it over when SetCaptions is
// called. The tests run without an event loop of their own, so a delayed update shows only while a
// QTRY macro waits.
class TestStatusBar : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void countsFollowAtOnceOrSoon();
    void aPassShowsItsProgressThenItsOutcome();
    void aLanguageSwitchSaysItAllAgain();
    void theHiddenAdapterNoticeIsSaidOnce();

private:
    QLabel* Label(const char* name) const { return FindNamed<QLabel>(*m_bar, name); }

    std::unique_ptr<CStatusBar> m_bar;
};

void TestStatusBar::init() {
    SelectLanguage(9);
    m_bar = std::make_unique<CStatusBar>();
    m_bar->SetCaptions();
    // A child's isVisible() is false as long as its window is hidden, so without this the checks
    // for a visible widget would fail.
    m_bar->show();
}

void TestStatusBar::cleanup() {
    m_bar.reset();
    // Runs even when a failed QCOMPARE has left the test early, so the switch to 7 does not
    // outlast its test.
    SelectLanguage(9);
}

void TestStatusBar::countsFollowAtOnceOrSoon() {
    QCOMPARE(Label("deviceCount")->text(), QStringLiteral("Devices: 0"));
    m_bar->SetCounts(3, 1);
    QCOMPARE(Label("deviceCount")->text(), QStringLiteral("Devices: 3"));
    QCOMPARE(Label("foreignCount")->text(), QStringLiteral("Foreign subnet: 1"));
    // While devices keep coming the counts are shown a moment later, with the latest numbers.
    m_bar->SetCountsSoon(4, 1);
    m_bar->SetCountsSoon(5, 2);
    // No events have been processed since SetCountsSoon, so the label still shows 3. The foreign
    // count below is compared without a further wait, so it has to arrive in the same update.
    QCOMPARE(Label("deviceCount")->text(), QStringLiteral("Devices: 3"));
    QTRY_COMPARE(Label("deviceCount")->text(), QStringLiteral("Devices: 5"));
    QCOMPARE(Label("foreignCount")->text(), QStringLiteral("Foreign subnet: 2"));
}

void TestStatusBar::aPassShowsItsProgressThenItsOutcome() {
    auto* progress = FindNamed<QProgressBar>(*m_bar, "progress");
    QVERIFY(!progress->isVisible());
    QVERIFY(!Label("lastPass")->isVisible());
    QCOMPARE(Label("statusMessage")->text(), QString());

    m_bar->PassStarted(6000);
    QVERIFY(progress->isVisible());
    QCOMPARE(Label("statusMessage")->text(), QStringLiteral("Searching..."));
    m_bar->PassProgress(9000); // a pass that runs late stays at full
    QCOMPARE(progress->value(), 6000);

    // The device count is still 0 here, so a pass without a problem ends in a message. The next
    // one ends with a count of 2 and leaves the message empty.
    m_bar->PassEnded({});
    QVERIFY(!progress->isVisible());
    QVERIFY(Label("lastPass")->text().startsWith(QStringLiteral("Last search: ")));
    QCOMPARE(Label("statusMessage")->text(), QStringLiteral("No device answered."));

    m_bar->SetCounts(2, 0);
    m_bar->PassStarted(6000);
    m_bar->PassEnded({});
    QCOMPARE(Label("statusMessage")->text(), QString());
    m_bar->ShowNotice(QStringLiteral("Saved 2 devices to /tmp/x.csv"));
    QCOMPARE(Label("statusMessage")->text(), QStringLiteral("Saved 2 devices to /tmp/x.csv"));

    m_bar->PassStarted(6000);
    // A problem outranks the count: two devices are still listed, yet the failure is what the bar
    // reports.
    m_bar->PassEnded({PASS_PROBLEM::Failed, {}});
    QCOMPARE(Label("statusMessage")->text(), QStringLiteral("The search could not start."));
}

void TestStatusBar::aLanguageSwitchSaysItAllAgain() {
    m_bar->SetCounts(2, 1);
    m_bar->PassStarted(6000);
    // The bar has to keep both the problem and the name of the port's holder, because after the
    // switch only SetCaptions is called and the German sentence must still contain them.
    m_bar->PassEnded({PASS_PROBLEM::PortHeld, "avahi-daemon (pid 812)"});
    SelectLanguage(7);
    m_bar->SetCaptions();
    QCOMPARE(Label("statusMessage")->text(),
             QStringLiteral("Suche nicht möglich: UDP-Port 14675 wird von avahi-daemon (pid 812) belegt."));
    QCOMPARE(Label("deviceCount")->text(), QStringLiteral("Geräte: 2"));
    QCOMPARE(Label("foreignCount")->text(), QStringLiteral("Fremdes Subnetz: 1"));
}

void TestStatusBar::theHiddenAdapterNoticeIsSaidOnce() {
    QLabel* notice = Label("hiddenNotice");
    QVERIFY(!notice->isVisible());
    m_bar->ShowHiddenAdapters({});
    QVERIFY(!notice->isVisible());
    m_bar->ShowHiddenAdapters({"eth1", "wlan0"});
    QVERIFY(notice->isVisible());
    const QString first = notice->text();
    QVERIFY(first.contains(QStringLiteral("eth1, wlan0")));
    // A later list leaves the first text standing, while the empty list above did not use up the
    // one showing.
    m_bar->ShowHiddenAdapters({"eth2"});
    QCOMPARE(notice->text(), first);
}

QTEST_MAIN(TestStatusBar)
#include "test_status_bar.moc"

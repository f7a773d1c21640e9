// Watch mode without a window: passes on a timer that never double a running one, and the greying
// of devices that stopped answering.
#include "ui/main/CDeviceListModel.h"
#include "ui/main/CWatchController.h"

#include <QTest>

class TestWatchController : public QObject {
    Q_OBJECT
private slots:
    void passesFollowTheTimerButNeverDoubleARunningOne();
    void devicesThatMissThreePassesAreGreyed();
};

void TestWatchController::passesFollowTheTimerButNeverDoubleARunningOne() {
    bool running = false;
    int started = 0;
    CWatchController watch([&] { return running; },
                           [&] {
                               ++started;
                               running = true;
                           });
    watch.SetInterval(10);
    QVERIFY(!watch.IsOn());
    watch.SetOn(true);
    QVERIFY(watch.IsOn());
    QCOMPARE(started, 1); // at once, not an interval later
    QTest::qWait(60);
    QCOMPARE(started, 1); // the pass still runs
    running = false;
    QTRY_COMPARE(started, 2);
    running = false;
    watch.SetOn(false);
    QTest::qWait(60);
    QCOMPARE(started, 2);
}

void TestWatchController::devicesThatMissThreePassesAreGreyed() {
    CDeviceListModel model;
    std::vector<DEVICE_ROW> rows(3);
    rows[0].lastPass = 5; // answered in the pass that just ended
    rows[1].lastPass = 3; // missed two
    rows[2].lastPass = 2; // missed three
    rows[2].foreign = true;
    model.Append(std::move(rows));
    CWatchController watch([] { return true; }, [] {});

    watch.PassEnded(model, 5);
    QVERIFY(!model.Row(2)->stale); // not watching: nothing greys

    watch.SetOn(true);
    watch.PassEnded(model, 5);
    QVERIFY(!model.Row(0)->stale);
    QVERIFY(!model.Row(1)->stale);
    QVERIFY(model.Row(2)->stale);
    QVERIFY(model.Row(2)->foreign); // its other cue stays
}

QTEST_MAIN(TestWatchController)
#include "test_watch_controller.moc"

// The "Assign addresses..." dialog on the offscreen platform: the preview a range gives the chosen
// devices (their order, used addresses skipped, paths, rule refusals, a range too short), the
// settings "As planned" takes from the site plan (and the devices it refuses), and the
// buttons through a run whose devices answer from fake commands that send nothing: Apply, Cancel
// part-way, and closing the dialog while a device still waits for its answer.
#include "app/batch_plan.h"
#include "app/strings.h"
#include "support/dialog_fixture.h"
#include "support/find_named.h"
#include "ui/batch/CBatchDlg.h"
#include "ui/common/CIPAddressEdit.h"
#include "ui/main/CMainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>

namespace {

using namespace dialog_test;

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// Commands made by the batch's workers, kept until the test ends.
struct COMMANDS {
    std::mutex lock;
    std::list<std::shared_ptr<CFakeCommand>> made;
    std::shared_ptr<IDeviceCommand> Make(CFakeCommand::Answer answer, std::chrono::milliseconds delay) {
        std::lock_guard guard(lock);
        return made.emplace_back(std::make_shared<CFakeCommand>(answer, delay));
    }
    size_t Count() {
        std::lock_guard guard(lock);
        return made.size();
    }
};

constexpr char kMacA[] = "02:00:5E:00:00:0A";
constexpr char kMacB[] = "02:00:5E:00:00:0B";
constexpr char kMacC[] = "02:00:5E:00:00:0C";
constexpr char kMacD[] = "02:00:5E:00:00:0D";
constexpr char kMacE[] = "02:00:5E:00:00:0E";

// A site plan for the devices of Source(), its MACs written as a spreadsheet might: C static, A
// DHCP, B with an empty mode (only an address the check expects), D static. E is not in it.
constexpr char kSitePlan[] = "label,mac,mode,ip,mask,gateway\n"
                             "Gate,02-00-5e-00-00-0c,static,192.0.2.40,255.255.255.0,192.0.2.1\n"
                             "Hall,02005e00000a,dhcp,,,\n"
                             "Yard,02:00:5e:00:00:0b,,198.51.100.50,,\n"
                             "Dock,02:00:5E:00:00:0D,static,192.0.2.41,255.255.255.0,192.0.2.1\n";

// This computer at 192.0.2.1/24. C is in its subnet; A and B share a factory address outside it;
// D, not chosen, holds 192.0.2.21. The list shows C, A, B in that order (not the MAC order). Each
// has a device tag of its own.
BATCH_SOURCE Source() {
    BATCH_SOURCE source;
    source.devices = {ReplyRecord("Cam C", "192.0.2.12", kMacC, 80, 3),
                      ReplyRecord("Cam A", "198.51.100.50", kMacA, 80, 1),
                      ReplyRecord("Cam B", "198.51.100.50", kMacB, 80, 2)};
    source.pass = source.devices;
    source.pass.push_back(ReplyRecord("Cam D", "192.0.2.21", kMacD, 80, 4));
    source.localAddresses = {{192, 0, 2, 1}};
    source.sameSubnet = [](const DEVICE_RECORD& d) { return d.strIp.rfind(u"192.0.2.", 0) == 0; };
    source.readAdapters = [] {
        RAW_ADAPTER adapter;
        adapter.name = "lab0";
        adapter.address = "192.0.2.1";
        adapter.subnetMask = "255.255.255.0";
        return std::vector<RAW_ADAPTER>{adapter};
    };
    return source;
}

void Type(CIPAddressEdit* edit, const QString& dotted) {
    edit->SetText(dotted);
}

QString Cell(const CBatchDlg& dialog, int row, int column) {
    const QTableWidgetItem* item = dialog.Table()->item(row, column);
    return item ? item->text() : QString();
}

// The range 192.0.2.20-192.0.2.30 with a gateway in it, user "admin".
void FillRange(CBatchDlg& dialog, const QString& last = QStringLiteral("192.0.2.30")) {
    Type(dialog.Address(CBatchDlg::First), QStringLiteral("192.0.2.20"));
    Type(dialog.Address(CBatchDlg::Last), last);
    Type(dialog.Address(CBatchDlg::Gateway), QStringLiteral("192.0.2.1"));
    dialog.UserEdit()->setText(QStringLiteral("admin"));
    dialog.PasswordEdit()->setText(QStringLiteral("secret"));
}

bool WaitForFinish(CBatchDlg& dialog) {
    if (dialog.Finished())
        return true;
    QSignalSpy finished(&dialog, &CBatchDlg::batchFinished);
    return finished.wait(20000);
}

} // namespace

class TestBatchDialog : public QObject {
    Q_OBJECT
private slots:
    void PreviewFollowsTheListOrderAndSkipsUsedAddresses();
    void PreviewShowsRefusalsAndAShortRange();
    void PreviewRefusesMulticastToAnswersThatShareATag();
    void ApplyRunsAndCancelStopsTheDevicesNotStarted();
    void ClosingMidRunEndsTheBatch();
    void AsPlannedNeedsAnOpenPlan();
    void AsPlannedTakesEachDeviceFromThePlan();
    void MainWindowHandsOverTheSelectionInTheOrderShown();
    void ClosingTheMainWindowMidRunClosesTheDialog();
};

void TestBatchDialog::PreviewFollowsTheListOrderAndSkipsUsedAddresses() {
    CBatchDlg dialog(Source());
    QCOMPARE(dialog.Table()->rowCount(), 3);
    QVERIFY(!dialog.ApplyButton()->isEnabled()); // no range yet
    QCOMPARE(Cell(dialog, 0, CBatchDlg::ColCurrent), QStringLiteral("192.0.2.12"));
    QVERIFY(Cell(dialog, 0, CBatchDlg::ColNew).isEmpty());

    FillRange(dialog);
    // Rows in the list's order; 192.0.2.21 (device D) is skipped. C stays in its /24 and goes by
    // web; A and B share an address and go by multicast.
    const QString expected[3][4] = {
        {QString::fromLatin1(kMacC), "192.0.2.12", "192.0.2.20", Text(IDS_BATCH_PATH_WEB)},
        {QString::fromLatin1(kMacA), "198.51.100.50", "192.0.2.22", Text(IDS_BATCH_PATH_MULTICAST)},
        {QString::fromLatin1(kMacB), "198.51.100.50", "192.0.2.23", Text(IDS_BATCH_PATH_MULTICAST)}};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(Cell(dialog, row, CBatchDlg::ColMac), expected[row][0]);
        QCOMPARE(Cell(dialog, row, CBatchDlg::ColCurrent), expected[row][1]);
        QCOMPARE(Cell(dialog, row, CBatchDlg::ColNew), expected[row][2]);
        QCOMPARE(Cell(dialog, row, CBatchDlg::ColPath), expected[row][3]);
        QVERIFY(Cell(dialog, row, CBatchDlg::ColState).isEmpty());
    }
    QVERIFY(dialog.ApplyButton()->isEnabled());
    QVERIFY(!dialog.CancelButton()->isEnabled());

    // Without a user name nothing can run.
    dialog.UserEdit()->clear();
    QVERIFY(!dialog.ApplyButton()->isEnabled());
}

void TestBatchDialog::PreviewShowsRefusalsAndAShortRange() {
    CBatchDlg dialog(Source());
    FillRange(dialog);

    // A gateway outside the new addresses' subnet: every row names the rule; nothing to apply.
    Type(dialog.Address(CBatchDlg::Gateway), QStringLiteral("203.0.113.1"));
    const QString refused = Text(IDS_BATCH_REFUSED).arg(Text(IDS_INVALID_GATEWAY));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(Cell(dialog, row, CBatchDlg::ColState), refused);
    QVERIFY(!dialog.ApplyButton()->isEnabled());

    // One device refused, the others still go: a range whose first address is not one a device takes.
    Type(dialog.Address(CBatchDlg::Gateway), QStringLiteral("192.0.2.1"));
    Type(dialog.Address(CBatchDlg::First), QStringLiteral("192.0.2.0"));
    QCOMPARE(Cell(dialog, 0, CBatchDlg::ColState), Text(IDS_BATCH_REFUSED).arg(Text(IDS_INVALID_IP)));
    QVERIFY(Cell(dialog, 1, CBatchDlg::ColState).isEmpty());
    QVERIFY(dialog.ApplyButton()->isEnabled());

    // 192.0.2.20-192.0.2.22 without .21 holds two addresses for three devices.
    FillRange(dialog, QStringLiteral("192.0.2.22"));
    QCOMPARE(dialog.Status()->text(), Text(IDS_BATCH_RANGE_SHORT).arg(2).arg(3));
    QVERIFY(Cell(dialog, 0, CBatchDlg::ColNew).isEmpty());
    QVERIFY(!dialog.ApplyButton()->isEnabled());
    // Last before first: no room at all.
    Type(dialog.Address(CBatchDlg::Last), QStringLiteral("192.0.2.10"));
    QCOMPARE(dialog.Status()->text(), Text(IDS_BATCH_RANGE_SHORT).arg(0).arg(3));
}

// A and B, reached only by multicast, answered with one device tag: a command to either would reach
// both. C goes by its web page, which names it by address.
void TestBatchDialog::PreviewRefusesMulticastToAnswersThatShareATag() {
    for (const bool ownTags : {true, false}) {
        BATCH_SOURCE source = Source();
        if (!ownTags) {
            source.devices[1] = ReplyRecord("Cam A", "198.51.100.50", kMacA, 80, 7);
            source.devices[2] = ReplyRecord("Cam B", "198.51.100.50", kMacB, 80, 7);
            std::copy(source.devices.begin(), source.devices.end(), source.pass.begin());
        }
        CPassAnswers answers;
        for (const DEVICE_RECORD& record : source.pass)
            answers.Add(record);
        source.answers = answers.All();
        CBatchDlg dialog(source);
        FillRange(dialog);
        const QString refused =
            ownTags ? QString() : Text(IDS_BATCH_REFUSED).arg(Text(IDS_MULTICAST_AMBIGUOUS));
        QVERIFY(Cell(dialog, 0, CBatchDlg::ColState).isEmpty());
        QCOMPARE(Cell(dialog, 1, CBatchDlg::ColState), refused);
        QCOMPARE(Cell(dialog, 2, CBatchDlg::ColState), refused);
        QVERIFY(dialog.ApplyButton()->isEnabled());
    }
}

void TestBatchDialog::ApplyRunsAndCancelStopsTheDevicesNotStarted() {
    // Only the two devices at the shared address: one at a time, each login refused after 300 ms.
    BATCH_SOURCE source = Source();
    source.devices.erase(source.devices.begin());
    COMMANDS commands;
    source.makeAuthCommand = [&commands] {
        return commands.Make(CFakeCommand::Answer::Refuse, std::chrono::milliseconds(300));
    };
    int confirmPasses = 0;
    source.confirmPass = [&confirmPasses](const std::function<bool()>&) {
        ++confirmPasses;
        return std::vector<LISTED_DEVICE>{};
    };
    CBatchDlg dialog(std::move(source));
    FillRange(dialog);
    QVERIFY(dialog.ApplyButton()->isEnabled());

    dialog.ApplyButton()->click();
    QVERIFY(dialog.Running());
    QVERIFY(!dialog.ApplyButton()->isEnabled());
    QVERIFY(dialog.CancelButton()->isEnabled());
    QVERIFY(dialog.CloseButton()->isEnabled());
    QVERIFY(!dialog.Address(CBatchDlg::First)->isEnabled());
    QVERIFY(!dialog.UserEdit()->isEnabled());
    QVERIFY(dialog.PasswordEdit()->text().isEmpty()); // not kept on the screen once handed over

    // Once the first device's login is under way.
    QTRY_COMPARE(commands.Count(), size_t(1));
    dialog.CancelButton()->click();
    QVERIFY(!dialog.CancelButton()->isEnabled());
    QVERIFY(WaitForFinish(dialog));
    // The first device was under way and ends by its own answer; the second never started.
    QCOMPARE(Cell(dialog, 0, CBatchDlg::ColState), Text(IDS_BATCH_LOGIN_FAILED));
    QCOMPARE(Cell(dialog, 1, CBatchDlg::ColState), Text(IDS_BATCH_CANCELLED));
    QCOMPARE(dialog.Status()->text(), Text(IDS_BATCH_PROGRESS).arg(2).arg(2));
    QCOMPARE(confirmPasses, 0); // nothing was written, so nothing to confirm
    QVERIFY(!dialog.ApplyButton()->isEnabled());
    QVERIFY(!dialog.CancelButton()->isEnabled());
    QVERIFY(dialog.CloseButton()->isEnabled());
    // The results stay: the fields remain frozen, and a change made to one anyway alters no row.
    QVERIFY(!dialog.Address(CBatchDlg::First)->isEnabled());
    Type(dialog.Address(CBatchDlg::First), QStringLiteral("192.0.2.25"));
    QCOMPARE(Cell(dialog, 0, CBatchDlg::ColNew), QStringLiteral("192.0.2.20"));
    QCOMPARE(Cell(dialog, 1, CBatchDlg::ColState), Text(IDS_BATCH_CANCELLED));
}

void TestBatchDialog::ClosingMidRunEndsTheBatch() {
    // Logins that are never answered: without the abort the worker would wait out the listening
    // period; the dialog must close, and the run end, well before that.
    BATCH_SOURCE source = Source();
    source.devices.erase(source.devices.begin());
    COMMANDS commands;
    source.makeAuthCommand = [&commands] { return commands.Make(CFakeCommand::Answer::None, {}); };
    auto dialog = std::make_unique<CBatchDlg>(std::move(source));
    dialog->show();
    FillRange(*dialog);
    dialog->ApplyButton()->click();
    QVERIFY(dialog->Running());
    QTest::qWait(200);
    dialog->CloseButton()->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(!dialog->Running());
    for (const BATCH_DEVICE& device : dialog->Devices())
        QVERIFY(device.state != BatchState::Confirmed);
    dialog.reset(); // no worker left behind to reach it
}

void TestBatchDialog::AsPlannedNeedsAnOpenPlan() {
    CBatchDlg dialog(Source());
    QVERIFY(!dialog.AsPlannedBox()->isEnabled());
    QVERIFY(!dialog.AsPlannedBox()->isChecked());
    QVERIFY(dialog.Address(CBatchDlg::First)->isEnabled());
}

void TestBatchDialog::AsPlannedTakesEachDeviceFromThePlan() {
    BATCH_SOURCE source = Source();
    const DEVICE_RECORD unplanned = ReplyRecord("Cam E", "192.0.2.13", kMacE);
    source.devices.push_back(unplanned);
    source.pass.push_back(unplanned);
    std::string error;
    QVERIFY2(ParsePlanCsv(kSitePlan, source.planned, error), error.c_str());
    source.planOpen = true;
    CBatchDlg dialog(std::move(source));
    QVERIFY(dialog.AsPlannedBox()->isEnabled());
    dialog.UserEdit()->setText(QStringLiteral("admin"));
    QVERIFY(!dialog.ApplyButton()->isEnabled()); // no range, and the plan not chosen

    dialog.AsPlannedBox()->setChecked(true);
    QVERIFY(!dialog.Address(CBatchDlg::First)->isEnabled());
    // C gets its static address by web; A goes to DHCP by multicast (its address is shared); B's
    // entry sets no mode and E has none: both refused with the reason, no address, no path.
    const QString expected[4][3] = {
        {"192.0.2.40", Text(IDS_BATCH_PATH_WEB), QString()},
        {QString(), Text(IDS_BATCH_PATH_MULTICAST), QString()},
        {QString(), QString(), Text(IDS_BATCH_REFUSED).arg(Text(IDS_BATCH_PLAN_NO_MODE))},
        {QString(), QString(), Text(IDS_BATCH_REFUSED).arg(Text(IDS_BATCH_NOT_PLANNED))}};
    QCOMPARE(dialog.Table()->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(Cell(dialog, row, CBatchDlg::ColNew), expected[row][0]);
        QCOMPARE(Cell(dialog, row, CBatchDlg::ColPath), expected[row][1]);
        QCOMPARE(Cell(dialog, row, CBatchDlg::ColState), expected[row][2]);
    }
    // What the batch is handed: the plan's settings, not the range's, and only C and A to run.
    const std::vector<BATCH_DEVICE>& devices = dialog.Devices();
    QCOMPARE(devices[0].entry.ip, (Octets{192, 0, 2, 40}));
    QCOMPARE(devices[0].entry.gateway, (Octets{192, 0, 2, 1}));
    QVERIFY(devices[1].entry.dhcp);
    QCOMPARE(devices[0].state, BatchState::Pending);
    QCOMPARE(devices[1].state, BatchState::Pending);
    QCOMPARE(devices[2].state, BatchState::Refused);
    QCOMPARE(devices[3].state, BatchState::Refused);
    QVERIFY(dialog.ApplyButton()->isEnabled());

    // Back to the range: the fields come back and the rows wait for it.
    dialog.AsPlannedBox()->setChecked(false);
    QVERIFY(dialog.Address(CBatchDlg::First)->isEnabled());
    QVERIFY(Cell(dialog, 2, CBatchDlg::ColState).isEmpty());
    QVERIFY(!dialog.ApplyButton()->isEnabled());
}

void TestBatchDialog::MainWindowHandsOverTheSelectionInTheOrderShown() {
    MAIN_WINDOW main({192, 0, 2, 1});
    CMainWindow& window = *main.window;
    std::vector<BATCH_SOURCE> opened;
    window.Seams().runBatchDialog = [&opened](QWidget&, BATCH_SOURCE source) {
        opened.push_back(std::move(source));
    };
    for (const DEVICE_RECORD& record : Source().pass)
        window.Notify(record);
    QVERIFY(!FindNamed<QPushButton>(window, "batch")->isEnabled());
    QVERIFY(!FindNamed<QAction>(window, "batchAction")->isEnabled());

    // Sorted by MAC descending (D, C, B, A), then B, D and C chosen: the dialog gets D, C, B.
    CDeviceListView& list = window.List();
    list.SortBy(3, false);
    const auto choose = [&list, &window] {
        list.clearSelection();
        for (const char* mac : {kMacB, kMacD, kMacC}) {
            const int view = list.ViewRow(list.Model().FindRowByMac(QString::fromLatin1(mac)));
            list.selectionModel()->select(list.model()->index(view, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            list.selectionModel()->setCurrentIndex(list.model()->index(view, 0),
                                                   QItemSelectionModel::NoUpdate);
        }
        window.OnListClick();
    };
    choose();
    QVERIFY(FindNamed<QPushButton>(window, "batch")->isEnabled());
    QVERIFY(FindNamed<QAction>(window, "batchAction")->isEnabled());
    // Setting and Connect act on the current row, the last one chosen.
    QCOMPARE(list.CurrentSelectedRow(), list.Model().FindRowByMac(QString::fromLatin1(kMacC)));

    FindNamed<QPushButton>(window, "batch")->click();
    QCOMPARE(opened.size(), size_t(1));
    QStringList macs;
    for (const DEVICE_RECORD& record : opened[0].devices)
        macs << QString::fromStdU16String(record.GetMac());
    QCOMPARE(macs, (QStringList{kMacD, kMacC, kMacB}));
    QCOMPARE(opened[0].pass.size(), size_t(4));
    QVERIFY(!opened[0].planOpen);

    // With a site plan open, the plan's entries for the chosen devices go along.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kSitePlan);
    file.close();
    QVERIFY(window.SitePlan().Open(path));
    choose();
    FindNamed<QPushButton>(window, "batch")->click();
    QCOMPARE(opened.size(), size_t(2));
    QVERIFY(opened[1].planOpen);
    QStringList planned;
    for (const BATCH_ENTRY& entry : opened[1].planned)
        planned << QString::fromStdU16String(entry.mac);
    QCOMPARE(planned, (QStringList{"02:00:5E:00:00:0D", "02-00-5e-00-00-0c", "02:00:5e:00:00:0b"}));
}

// The main window goes while its batch dialog runs: the dialog closes with it and its worker ends,
// though the devices' logins are never answered.
void TestBatchDialog::ClosingTheMainWindowMidRunClosesTheDialog() {
    MAIN_WINDOW main({192, 0, 2, 1});
    CMainWindow& window = *main.window;
    COMMANDS commands;
    window.SetCommandFactories([&commands] { return commands.Make(CFakeCommand::Answer::None, {}); },
                               [&commands] { return commands.Make(CFakeCommand::Answer::None, {}); });
    window.show();
    // Two devices at one address: logins by multicast only, so nothing goes to the network.
    const BATCH_SOURCE source = Source();
    for (size_t i = 1; i < 3; ++i)
        window.Notify(source.devices[i]);
    window.List().selectAll();
    window.OnListClick();

    QPointer<CBatchDlg> seen;
    bool opened = false;
    QTimer drive;
    connect(&drive, &QTimer::timeout, &window, [&] {
        auto* dialog = qobject_cast<CBatchDlg*>(QApplication::activeModalWidget());
        if (!dialog || dialog == seen)
            return;
        seen = dialog;
        opened = true;
        FillRange(*dialog);
        dialog->ApplyButton()->click();
        QTimer::singleShot(200, &window, [&window] { window.close(); });
    });
    drive.start(10);
    FindNamed<QPushButton>(window, "batch")->click(); // returns when the dialog has closed
    QVERIFY(opened);
    QVERIFY(seen.isNull()); // gone, with its worker
    QVERIFY(commands.Count() >= 1);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestBatchDialog)
#include "test_batch_dialog.moc"

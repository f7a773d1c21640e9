// The site plan in the main window on the offscreen platform, with a search that reports what the
// test hands it: the Site and Check columns, the Missing rows and what they refuse, the status
// bar's counts, the filter on label and location, a plan remembered across runs, a bad plan's
// message, watch mode keeping the check of the latest pass, and View > Changes reaching the
// Setting flow's login for an undo.
#include "app/CAppContext.h"
#include "app/journal.h"
#include "app/strings.h"
#include "main_window_fixture.h"
#include "support/find_named.h"
#include "support/sim_device.h"
#include "ui/common/message_box.h"
#include "ui/main/CMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// Builds the record of a device that answers, with the port fixed at 80. The default model is the
// one kPlan gives for Hall, so a device reported at Hall's MAC and address checks as planned
// without naming a model.
DEVICE_RECORD Device(const std::string& name, const std::string& ip, const std::string& mac,
                     const std::string& model = "HV-08") {
    return sim_device::ReplyRecord(name, ip, mac, 80, 0, model);
}

// Hall is where planned, Gate has moved, Yard was not seen; Spare is not in the plan.
const char kPlan[] = "mac,mode,ip,label,location,model\n"
                     "00:11:22:33:44:01,,192.0.2.10,Hall,Ground floor,HV-08\n"
                     "00:11:22:33:44:02,,192.0.2.20,Gate,North entrance,\n"
                     "00-11-22-33-44-03,,192.0.2.30,Yard,Car park,\n";

} // namespace

// Qt Test calls init and cleanup around every test slot, so each test gets a new context and
// window. m_dir and m_plans last for the whole run, so the journal and the plan files of earlier
// tests are still there in later ones.
class TestSiteWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void planShowsColumnsMissingRowsAndCounts();
    void missingRowGivesWayToTheDeviceAndRefusesCommands();
    void filterMatchesLabelAndLocation();
    void closingThePlanLeavesTheClassicList();
    void badPlanIsRefusedNamingLineAndField();
    void planIsRememberedAcrossRuns();
    void siteColumnsKeepTheirPlacesAcrossRuns();
    void watchModeChecksTheLatestPass();
    void changesMenuUndoesThroughTheSettingFlow();

private:
    // Also called in the middle of a test to stand for the next run of the program: the window is
    // new, while the context and the files in m_dir stay.
    void MakeWindow();
    // A pass of the window in which these devices answer; returns once it has ended.
    void Pass(const std::vector<DEVICE_RECORD>& devices);
    QString WritePlan(const char* text);
    int RowOf(const QString& label);
    // Reads the model by kind of column, not the view, so the Site text can be asked for even
    // after the plan is closed and its column is gone.
    QString Cell(int row, ColumnKind kind) { return m_window->List().Model().Text(row, kind); }

    QTemporaryDir m_dir;
    // Declared before m_window because the window is given a bare pointer to it: members are
    // destroyed in reverse order, so the context outlives the window.
    std::unique_ptr<CAppContext> m_context;
    std::unique_ptr<CMainWindow> m_window;
    CFakeSearch* m_search = nullptr;
    std::vector<std::pair<uint16_t, QString>> m_messages;
    int m_plans = 0;
};

// Must run before a test touches UserJournal, which is why it sits here and not in a test. The
// variable holds for the whole process, so all tests share one journal.
void TestSiteWindow::initTestCase() {
    // The journal of these tests is their own, never the user's.
    qputenv("XDG_STATE_HOME", m_dir.path().toLocal8Bit());
}

void TestSiteWindow::init() {
    SelectLanguage(9);
    m_messages.clear();
    // Keeps the id and text of each message for the test to check. The hook captures this object,
    // so cleanup takes it out again.
    SetMessageBoxHook([this](uint16_t id, const QString& text) { m_messages.emplace_back(id, text); });
    m_context = std::make_unique<CAppContext>();
    m_context->AddBrand(u"Halvorn");
    MakeWindow();
}

void TestSiteWindow::MakeWindow() {
    // The assignment builds the new window first and only then destroys the old one. A test that
    // simulates a restart therefore closes the old window before calling this.
    m_window = std::make_unique<CMainWindow>(m_context.get());
    window_test::UseFakeNetwork(*m_window, m_search);
    // An empty adapter list keeps the network adapters of the computer running the test out of the
    // results.
    m_window->SetAdapterReader([] { return std::vector<RAW_ADAPTER>{}; });
}

void TestSiteWindow::cleanup() {
    // The window goes before the context it points to, and the message hook goes last, so a
    // message raised during the teardown still lands in m_messages.
    m_window.reset();
    m_context.reset();
    SetMessageBoxHook({});
}

void TestSiteWindow::Pass(const std::vector<DEVICE_RECORD>& devices) {
    // The spy is set up before the pass starts, so its end cannot be missed and the count covers
    // this call alone.
    QSignalSpy ended(m_window.get(), &CMainWindow::passEnded);
    if (!m_window->isVisible()) {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Showing the window starts the first search by itself, so no search is started here. The
        // records wait until the fake search exists and has started once; later calls find the
        // window visible and start the pass themselves.
        QTRY_VERIFY(m_search != nullptr && m_search->starts == 1);
    } else {
        m_window->StartSearch();
    }
    // The records go straight to the window, in the place of answers the search would report.
    for (const DEVICE_RECORD& device : devices) {
        m_window->Notify(device);
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
}

QString TestSiteWindow::WritePlan(const char* text) {
    // The counter gives each plan its own file, plan-1.csv, then plan-2.csv, so writing a second
    // plan never overwrites the one a window has open. The file is closed when the function
    // returns, before the caller opens the plan.
    const QString path = m_dir.filePath(QStringLiteral("plan-%1.csv").arg(++m_plans));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
        qFatal("cannot write the plan");
    }
    return path;
}

// Finds the first row whose Site cell equals the label exactly, or returns -1. A device outside
// the plan has an empty Site cell, so such rows are looked up by MAC instead.
int TestSiteWindow::RowOf(const QString& label) {
    for (int row = 0; row < m_window->List().RowCount(); ++row) {
        if (Cell(row, ColumnKind::Site) == label) {
            return row;
        }
    }
    return -1;
}

void TestSiteWindow::planShowsColumnsMissingRowsAndCounts() {
    // Counted before the plan opens, so the two extra columns below are Site and Check.
    const int classic = m_window->List().model()->columnCount();
    QVERIFY(m_window->SitePlan().Open(WritePlan(kPlan)));
    QCOMPARE(m_window->List().model()->columnCount(), classic + 2);
    Pass({Device("hall", "192.0.2.10", "00:11:22:33:44:01"),
          Device("gate", "192.0.2.21", "00:11:22:33:44:02"),
          Device("spare", "192.0.2.40", "00:11:22:33:44:09")});

    CDeviceListView& list = m_window->List();
    // Three devices that answered plus the Missing row for Yard.
    QCOMPARE(list.RowCount(), 4);
    QCOMPARE(Cell(RowOf("Hall"), ColumnKind::Check), QStringLiteral("As planned"));
    QCOMPARE(Cell(RowOf("Gate"), ColumnKind::Check), QStringLiteral("Moved"));
    const int yard = RowOf("Yard");
    QVERIFY(yard >= 0);
    QCOMPARE(Cell(yard, ColumnKind::Check), QStringLiteral("Missing"));
    QCOMPARE(Cell(yard, ColumnKind::Ip), QStringLiteral("192.0.2.30"));
    QCOMPARE(Cell(yard, ColumnKind::Mac), QStringLiteral("00-11-22-33-44-03")); // as the plan gives it
    const QModelIndex missing = list.Model().index(yard, 0);
    QCOMPARE(list.Model().data(missing, Qt::ForegroundRole).value<QBrush>().color(),
             QColor::fromRgba(CDeviceListModel::kMissingColor));
    const int spare = list.Model().FindRowByMac(QStringLiteral("00:11:22:33:44:09"));
    QCOMPARE(Cell(spare, ColumnKind::Check), QStringLiteral("Unexpected"));
    QCOMPARE(Cell(spare, ColumnKind::Site), QString());

    const QString counts = FindNamed<QLabel>(*m_window, "siteCounts")->text();
    // Counts of zero are part of the text too, so all six are looked for.
    for (const char* count :
         {"As planned: 1", "Moved: 1", "Wrong model: 0", "Conflict: 0", "Missing: 1", "Unexpected: 1"}) {
        QVERIFY2(counts.contains(QLatin1String(count)), qPrintable(counts));
    }
    // A Missing row is no device.
    QVERIFY(FindNamed<QLabel>(*m_window, "deviceCount")->text().contains(QLatin1Char('3')));
}

void TestSiteWindow::missingRowGivesWayToTheDeviceAndRefusesCommands() {
    QVERIFY(m_window->SitePlan().Open(WritePlan(kPlan)));
    // Only Hall answers, so Gate and Yard both get Missing rows and the list has three rows.
    Pass({Device("hall", "192.0.2.10", "00:11:22:33:44:01")});
    CDeviceListView& list = m_window->List();
    list.SelectRow(RowOf("Yard"));
    QVERIFY(!FindNamed<QAction>(*m_window, "settingAction")->isEnabled());
    QVERIFY(!FindNamed<QAction>(*m_window, "connectAction")->isEnabled());
    QVERIFY(!FindNamed<QAction>(*m_window, "batchAction")->isEnabled());
    // Called directly because the disabled action would not get this far: the handler itself must
    // refuse a Missing row, and no flow may be created.
    m_window->OnSetting();
    QCOMPARE(m_window->SettingFlow().Flow(), nullptr);

    // The device answers, its MAC written otherwise: its own row takes the Missing row's place.
    const int before = list.RowCount();
    // The plan writes this MAC with hyphens and the device without separators, so the match must
    // not depend on the spelling. One Missing row goes and one device row comes, which leaves the
    // count at three.
    m_window->Notify(Device("yard", "192.0.2.30", "001122334403"));
    QCOMPARE(list.RowCount(), before);
    const int yard = list.Model().FindRowByMac(QStringLiteral("001122334403"));
    QVERIFY(yard >= 0);
    QVERIFY(!list.Model().Row(yard)->missing);
    QCOMPARE(m_window->SitePlan().MissingRows(), 1); // the gate's
}

void TestSiteWindow::filterMatchesLabelAndLocation() {
    QVERIFY(m_window->SitePlan().Open(WritePlan(kPlan)));
    Pass({Device("hall", "192.0.2.10", "00:11:22:33:44:01"),
          Device("gate", "192.0.2.20", "00:11:22:33:44:02")});
    QLineEdit* filter = FindNamed<QLineEdit>(*m_window, "filter");
    // "north entr" and "floor" occur only in locations, and the lower-case text must match "North
    // entrance". "car park" belongs to Yard, which did not answer, so the filter has to search
    // Missing rows as well.
    const struct {
        const char* text;
        int rows;
    } cases[] = {{"hall", 1}, {"north entr", 1}, {"car park", 1}, {"floor", 1}, {"nowhere", 0}};
    for (const auto& c : cases) {
        filter->setText(QString::fromLatin1(c.text));
        QCOMPARE(m_window->List().VisibleRowCount(), c.rows);
    }
}

void TestSiteWindow::closingThePlanLeavesTheClassicList() {
    const int classic = m_window->List().model()->columnCount();
    QVERIFY(m_window->SitePlan().Open(WritePlan(kPlan)));
    Pass({Device("hall", "192.0.2.10", "00:11:22:33:44:01")});
    QVERIFY(FindNamed<QAction>(*m_window, "closePlanAction")->isEnabled());
    // Closing the plan takes the Missing rows of Gate and Yard with it, so of three rows only the
    // Hall device is left.
    FindNamed<QAction>(*m_window, "closePlanAction")->trigger();
    QCOMPARE(m_window->List().model()->columnCount(), classic);
    QCOMPARE(m_window->List().RowCount(), 1);
    QCOMPARE(Cell(0, ColumnKind::Site), QString());
    QVERIFY(FindNamed<QLabel>(*m_window, "siteCounts")->isHidden());
    QVERIFY(!FindNamed<QAction>(*m_window, "closePlanAction")->isEnabled());
}

void TestSiteWindow::badPlanIsRefusedNamingLineAndField() {
    QVERIFY(m_window->SitePlan().Open(WritePlan(kPlan)));
    QVERIFY(!m_window->SitePlan().Open(WritePlan("mac,mode,ip\n00:11:22:33:44:01,static,192.0.2.300\n")));
    // Exactly one message: opening the good plan first raised none.
    QCOMPARE(m_messages.size(), size_t{1});
    QCOMPARE(m_messages[0].first, uint16_t{IDS_SITE_PLAN_ERROR});
    QVERIFY2(m_messages[0].second.contains(QLatin1String("line 2")), qPrintable(m_messages[0].second));
    QVERIFY2(m_messages[0].second.contains(QLatin1String("ip")), qPrintable(m_messages[0].second));
    // The plan open before stays open.
    QCOMPARE(m_window->SitePlan().Plan().size(), size_t{3});
    QVERIFY(!m_window->SitePlan().Open(m_dir.filePath(QStringLiteral("absent.csv"))));
}

void TestSiteWindow::planIsRememberedAcrossRuns() {
    const QString ini = m_dir.filePath(QStringLiteral("remembered.ini"));
    const QString plan = WritePlan(kPlan);
    m_window->UseSettings(ini);
    QVERIFY(m_window->SitePlan().Open(plan));
    // Closed before it is replaced, as at the end of a run, so whatever the window saves on
    // closing is in the ini file before the next window reads it.
    m_window->close();
    MakeWindow();
    m_window->UseSettings(ini);
    QVERIFY(m_window->SitePlan().IsOpen());
    QCOMPARE(m_window->SitePlan().Path(), plan);
    // The second run closes the plan, and the third must start without one: closing is remembered
    // as well as opening.
    m_window->SitePlan().Close();
    m_window->close();
    MakeWindow();
    m_window->UseSettings(ini);
    QVERIFY(!m_window->SitePlan().IsOpen());
}

// The plan opens after the layout is restored, and may be closed when the layout is saved: the
// Site and Check columns come back where the user put them either way.
void TestSiteWindow::siteColumnsKeepTheirPlacesAcrossRuns() {
    const QString ini = m_dir.filePath(QStringLiteral("columns.ini"));
    const QString plan = WritePlan(kPlan);
    const int site = ColumnOf(ColumnKind::Site);
    const int check = ColumnOf(ColumnKind::Check);
    // Site stands first and Check between columns 1 and 2. Columns merely appended at the end
    // would give a different order, so the comparisons below would notice a lost position.
    const std::vector<int> order{site, 0, 1, check, 2, 3, 4};
    m_window->UseSettings(ini);
    QVERIFY(m_window->SitePlan().Open(plan));
    m_window->List().ShowColumns(order);
    m_window->close();

    MakeWindow();
    m_window->UseSettings(ini);
    QVERIFY(m_window->SitePlan().IsOpen());
    QCOMPARE(m_window->List().ShownColumns(), order);
    // Closed and opened again within a run, and closed across one.
    m_window->SitePlan().Close();
    // The same order without the two plan columns: {site, 0, 1, check, 2, 3, 4} becomes {0, 1, 2,
    // 3, 4}.
    QCOMPARE(m_window->List().ShownColumns(), (std::vector<int>{0, 1, 2, 3, 4}));
    QVERIFY(m_window->SitePlan().Open(plan));
    QCOMPARE(m_window->List().ShownColumns(), order);
    m_window->SitePlan().Close();
    m_window->close();

    MakeWindow();
    m_window->UseSettings(ini);
    // The last run ended with the plan closed, so the test opens it itself; the two positions must
    // have survived a save made while the columns were not shown.
    QVERIFY(m_window->SitePlan().Open(plan));
    QCOMPARE(m_window->List().ShownColumns(), order);
}

void TestSiteWindow::watchModeChecksTheLatestPass() {
    QVERIFY(m_window->SitePlan().Open(WritePlan(kPlan)));
    // Off for the first pass, so that it stands alone and the check starts from a known state:
    // Hall and Gate present, Yard missing.
    FindNamed<QAction>(*m_window, "keepSearchingAction")->setChecked(false);
    Pass({Device("hall", "192.0.2.10", "00:11:22:33:44:01"),
          Device("gate", "192.0.2.20", "00:11:22:33:44:02")});
    // An interval far longer than the test, so the timer does not start a pass between the steps
    // below.
    m_window->SetWatchInterval(3600 * 1000);
    FindNamed<QAction>(*m_window, "keepSearchingAction")->setChecked(true);
    // A pass started by switching watch mode on must be over before the spy is set up, or its end
    // would be counted as that of the next pass.
    QTRY_VERIFY(!m_window->PassRunning());
    // The next pass hears only the hall: the gate's row stays listed and reads Missing.
    QSignalSpy ended(m_window.get(), &CMainWindow::passEnded);
    m_window->StartSearch();
    m_window->Notify(Device("hall", "192.0.2.10", "00:11:22:33:44:01"));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
    const int gate = m_window->List().Model().FindRowByMac(QStringLiteral("00:11:22:33:44:02"));
    QVERIFY(gate >= 0);
    QCOMPARE(Cell(gate, ColumnKind::Check), QStringLiteral("Missing"));
    QCOMPARE(Cell(gate, ColumnKind::Site), QStringLiteral("Gate"));
    // Yard, which never answered, and Gate, which was silent in the latest pass.
    QVERIFY(FindNamed<QLabel>(*m_window, "siteCounts")->text().contains(QLatin1String("Missing: 2")));
}

void TestSiteWindow::changesMenuUndoesThroughTheSettingFlow() {
    JOURNAL_CHANGE change;
    change.mac = "00:11:22:33:44:01";
    change.before.mode = "static";
    change.before.ip = "192.0.2.9";
    change.before.mask = "255.255.255.0";
    change.before.gateway = "192.0.2.1";
    change.after = change.before;
    change.after.ip = "192.0.2.10";
    std::string id, error;
    QVERIFY(UserJournal().RecordWrite(change, id, error));
    Pass({Device("hall", "192.0.2.10", "00-11-22-33-44-01")});

    std::vector<std::u16string> loggedInto;
    m_window->SettingFlow().SetLoginDialogRunner([&](QWidget&, CSettingFlow& flow) {
        loggedInto.push_back(flow.Device().GetMac());
        return false; // the user cancels the login: nothing is sent
    });
    size_t listed = 0;
    // Stands in for the user at the dialog: it notes how many entries are listed before the undo,
    // selects the first row and asks for the undo. The lambda refers to local variables, so it
    // must not be called after this test returns.
    m_window->Seams().runChangesDialog = [&](CChangesDlg& dialog) {
        listed = dialog.Listed().size();
        dialog.Table()->selectRow(0);
        dialog.OnUndo();
    };
    FindNamed<QAction>(*m_window, "changesAction")->trigger();
    // Not an exact count, since the journal is shared by all tests of the run.
    QVERIFY(listed >= 1);
    // The journal has the MAC with colons and the device reports it with hyphens. Getting the
    // hyphens back shows that the undo found the listed device and logs in to that one, and just
    // once.
    QCOMPARE(loggedInto, std::vector<std::u16string>{u"00-11-22-33-44-01"});
    QCOMPARE(UserJournal().Read().size(), listed); // a cancelled login leaves no entry
}

QTEST_MAIN(TestSiteWindow)
#include "test_site_window.moc"

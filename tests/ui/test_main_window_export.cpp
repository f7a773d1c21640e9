// What the main window shows of its devices and gives away on the offscreen platform: the filter
// box, the optional cells and the sort indicator, export to JSON and CSV, and copy.
#include "app/strings.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace window_test;

// Feeds made-up device records to a shown main window and checks what comes out: cell texts,
// header state, exported files and clipboard text. Each test shows the window first, passes its
// records through m_search->NotifyObservers and reads the results without waiting, so the rows
// have to be in the list when that call returns. Qt Test runs init before each test function and
// cleanup after it, so the tests share no setup. Rows are numbered from 1 in the order they
// arrive, and filtering, export and copy are all checked against those numbers.
class TestMainWindowExport : public CWindowTest {
    Q_OBJECT
private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void filterBoxNarrowsTheList();
    void optionalCellsAndSortIndicator();
    void exportParsesBackToTheListedDevices();
    void copyGivesTheSelectedRowsAsTabSeparatedText();
};

void TestMainWindowExport::filterBoxNarrowsTheList() {
    ShowWindow();
    DEVICE_RECORD devices[] = {Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16"),
                               Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8"),
                               Device("Yard West", "192.0.2.12", "00:11:22:33:44:03", "X-8")};
    for (DEVICE_RECORD& device : devices) {
        m_search->NotifyObservers(device);
    }
    CDeviceListView& list = m_window->List();
    // Keyboard focus is reported only in the active window, and activation may arrive later
    // through the event loop, so the focus check below retries instead of reading once.
    m_window->activateWindow();
    QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(Find<QLineEdit>("filter")->hasFocus());
    QTest::keyClicks(Find<QLineEdit>("filter"), QStringLiteral("yard"));
    // Lower-case "yard" finds "Yard" and "Yard West", so matching ignores case, and Gate drops
    // out.
    QCOMPARE(list.VisibleRowCount(), 2);
    // The first visible row is Yard, the second device to arrive. It still reads 2, where a count
    // of visible rows would give 1.
    QCOMPARE(list.model()->index(0, 0).data().toString(), QStringLiteral("2")); // numbers stay with devices
    // These keys add to the text already typed, making "yard west", which leaves one row.
    QTest::keyClicks(Find<QLineEdit>("filter"), QStringLiteral(" west"));
    QCOMPARE(list.VisibleRowCount(), 1);

    // Escape clears the filter and leaves the window open; a second Escape closes it.
    QSignalSpy finished(m_window.get(), &CMainWindow::closed);
    QTest::keyClick(Find<QLineEdit>("filter"), Qt::Key_Escape);
    QCOMPARE(Find<QLineEdit>("filter")->text(), QString());
    QCOMPARE(list.VisibleRowCount(), 3);
    QCOMPARE(finished.count(), 0);
    // The key goes to the same box as before. Now that the box is empty it has nothing to clear,
    // so Escape must reach the window and close it.
    QTest::keyClick(Find<QLineEdit>("filter"), Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
}

void TestMainWindowExport::optionalCellsAndSortIndicator() {
    ShowWindow();
    DEVICE_RECORD devices[] = {Device("Gate", "192.0.2.20", "00:11:22:33:44:01", "X-16", 8080),
                               Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8"),
                               Device("Door", "192.0.2.3", "00:11:22:33:44:03", "X-8")};
    // Set before the loop below hands the record over, so that the Adapter cell has it when the
    // row is made.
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
    // fromString gives an invalid date when the text departs from this pattern, so this checks the
    // cell's layout without knowing the time.
    QCOMPARE(QDateTime::fromString(firstSeen, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(), true);
    // Each device was reported once, so its first and last sighting are the same moment.
    QCOMPARE(list.Model().Text(0, ColumnKind::LastSeen), firstSeen);
    // The cell must turn German without the device being reported again. The export test runs next
    // and expects English messages, so this choice must not outlive the teardown and the next
    // setup.
    m_window->OnLanguage(7);
    QCOMPARE(list.Model().Text(1, ColumnKind::Subnet), QStringLiteral("Fremd"));

    // Address order by numbers, shown by the header's indicator (the first click is descending).
    const QHeaderView* header = list.horizontalHeader();
    list.OnHeaderItemClick(2);
    list.OnHeaderItemClick(2);
    QCOMPARE(list.Model().Text(0, ColumnKind::Ip), QStringLiteral("192.0.2.3"));
    QCOMPARE(list.Model().Text(1, ColumnKind::Ip), QStringLiteral("192.0.2.20"));
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // A click on another column starts again at descending and does not carry over the ascending
    // order of column 2.
    list.OnHeaderItemClick(1);
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestMainWindowExport::exportParsesBackToTheListedDevices() {
    ShowWindow();
    DEVICE_RECORD devices[] = {Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16", 8080),
                               Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8"),
                               Device("Yard West", "192.0.2.12", "00:11:22:33:44:03", "X-8")};
    for (DEVICE_RECORD& device : devices) {
        m_search->NotifyObservers(device);
    }
    // Deletes the folder when the test returns. The QFile objects are declared later, so they are
    // destroyed, and their files closed, before that.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QString json = dir.filePath(QStringLiteral("all.json"));
    // The pair true, false gives JSON with every device; the CSV call below passes false, true and
    // gets only the filtered rows.
    QVERIFY(m_window->ExportTo(json, true, false));
    QFile jsonFile(json);
    QVERIFY(jsonFile.open(QIODevice::ReadOnly));
    // Malformed JSON yields a null document and so an empty array, which the size check then
    // catches.
    const QJsonArray all = QJsonDocument::fromJson(jsonFile.readAll()).array();
    QCOMPARE(all.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject device = all.at(i).toObject();
        // Rows count from 0 and "no" from 1, so row 0 is exported as 1.
        QCOMPARE(device.value(QStringLiteral("no")).toInt(), i + 1);
        QCOMPARE(device.value(QStringLiteral("name")).toString(),
                 m_window->List().Model().Text(i, ColumnKind::Name));
        QCOMPARE(device.value(QStringLiteral("ip")).toString(),
                 m_window->List().Model().Text(i, ColumnKind::Ip));
        QCOMPARE(device.value(QStringLiteral("mac")).toString(),
                 m_window->List().Model().Text(i, ColumnKind::Mac));
        QCOMPARE(device.value(QStringLiteral("brand")).toString(), QStringLiteral("Halvorn NVR"));
        QCOMPARE(device.value(QStringLiteral("tag")).toString().size(), 4);
        // The closing Z marks the time as UTC in ISO 8601.
        QVERIFY(device.value(QStringLiteral("last_seen")).toString().endsWith(QLatin1Char('Z')));
    }
    // toInt returns 0 for a JSON string, so this passes only if the port is written as a number.
    QCOMPARE(all.at(0).toObject().value(QStringLiteral("port")).toInt(), 8080);
    // The file has lower-case "foreign", where the cell shows "Foreign".
    QCOMPARE(all.at(1).toObject().value(QStringLiteral("subnet")).toString(), QStringLiteral("foreign"));
    QVERIFY(Find<QLabel>("statusMessage")->text().startsWith(QStringLiteral("Saved 3 devices to ")));

    // Only what the filter shows, in CSV.
    Find<QLineEdit>("filter")->setText(QStringLiteral("yard"));
    const QString csv = dir.filePath(QStringLiteral("shown.csv"));
    QVERIFY(m_window->ExportTo(csv, false, true));
    QFile csvFile(csv);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    // Lines end in CR LF; skipping empty parts drops the empty piece after a final line end.
    const QStringList lines =
        QString::fromUtf8(csvFile.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header line plus Yard and Yard West.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0),
             QStringLiteral("no,name,ip,mac,model,brand,port,tag,subnet,adapter,first_seen,last_seen"));
    // Splitting at plain commas works because these values contain none. Yard keeps its number 2
    // although it is the first row written.
    QCOMPARE(lines.at(1).split(QLatin1Char(',')).mid(0, 4),
             (QStringList{"2", "Yard", "198.51.100.7", "00:11:22:33:44:02"}));
    QCOMPARE(lines.at(2).split(QLatin1Char(',')).at(1), QStringLiteral("Yard West"));

    // A place that cannot be written says so and leaves nothing behind.
    const QString nowhere = dir.filePath(QStringLiteral("missing/folder/x.csv"));
    // The parent folders do not exist, and the export must report failure instead of creating
    // them.
    QVERIFY(!m_window->ExportTo(nowhere, false, false));
    QVERIFY(!QFile::exists(nowhere));
    QVERIFY(
        Find<QLabel>("statusMessage")->text().startsWith(QStringLiteral("The file could not be written")));
}

void TestMainWindowExport::copyGivesTheSelectedRowsAsTabSeparatedText() {
    ShowWindow();
    DEVICE_RECORD devices[] = {Device("Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16"),
                               Device("Yard", "198.51.100.7", "00:11:22:33:44:02", "X-8")};
    for (DEVICE_RECORD& device : devices) {
        m_search->NotifyObservers(device);
    }
    // Rows count from 0, so this selects Yard, whose number is 2.
    m_window->List().SelectRow(1);
    Find<QAction>("copyAction")->trigger();
    // Five columns, no header line, and a line end after the last row as well.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("2\tYard\t198.51.100.7\t00:11:22:33:44:02\tX-8\n"));
}

QTEST_MAIN(TestMainWindowExport)
#include "test_main_window_export.moc"

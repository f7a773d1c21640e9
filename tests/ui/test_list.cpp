// The device list: its model's rows (typed fields, the MAC index, the one comparison, renumbering),
// the filter that hides rows and columns, and the view's header clicks and selection.
#include "ui/main/CDeviceListView.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(DEVICE_ROW)

namespace {

struct LISTED {
    QString name;
    QString ip;
    QString mac;
    QString model;
};

// Appends the devices the way the main window does: whole rows, numbered after the last.
void Fill(CDeviceListView& list, const std::vector<LISTED>& devices) {
    std::vector<DEVICE_ROW> rows;
    for (const LISTED& device : devices) {
        DEVICE_ROW row;
        row.name = device.name;
        row.ip = device.ip;
        row.mac = device.mac;
        row.model = device.model;
        rows.push_back(row);
    }
    list.AddRows(std::move(rows));
}

QStringList Column(const CDeviceListView& list, ColumnKind kind) {
    QStringList texts;
    for (int row = 0; row < list.RowCount(); ++row) {
        texts << list.Model().Text(row, kind);
    }
    return texts;
}

// What the list shows in a column, read from the model's display role rather than the rows.
QStringList Shown(CDeviceListView& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.RowCount(); ++row) {
        texts << list.ShownText(row, column);
    }
    return texts;
}

QStringList Numbers(int count) {
    QStringList numbers;
    for (int i = 1; i <= count; ++i) {
        numbers << QString::number(i);
    }
    return numbers;
}

DEVICE_ROW Row(const char* name, const char* ip, int port = 0, bool foreign = false, qint64 seenMs = 0) {
    DEVICE_ROW row;
    row.name = QString::fromUtf8(name);
    row.ip = QString::fromUtf8(ip);
    row.mac = row.name;
    row.model = row.name;
    row.port = port;
    row.foreign = foreign;
    row.firstSeenMs = seenMs;
    row.lastSeenMs = seenMs;
    return row;
}

constexpr int kColumnName = 1;
constexpr int kColumnIp = 2;
constexpr int kColumnMac = 3;
constexpr int kColumnModel = 4;
constexpr int kColumnBrand = 5;
constexpr int kColumnPort = 6;
constexpr int kColumnSubnet = 7;
constexpr int kColumnLastSeen = 10;

} // namespace

class TestList : public QObject {
    Q_OBJECT
private slots:
    void headerClicksAlternateDirectionAcrossColumns();
    void ipAddressesSortByNumbers();
    void textSortsByCodeUnits();
    void numberColumnNeverReordersButFlipsToggle();
    void equalRowsKeepTheirOrder();
    void sortRenumbersRowsAndTellsTheOwner();
    void sortKeepsTheSelectedDevice();
    void compareRows_data();
    void compareRows();
    void findRowByMacIsExactAndFollowsChanges();
    void rowAccessOutsideTheRowsIsEmpty();
    void changeTellsTheViewsOnlyOfRealChanges();
    void clearKeepsTheToggle();
    void filter_data();
    void filter();
    void filteredRowsKeepTheirNumbersAndSelection();
    void hiddenColumnsAreLeftOutOfTheView();
};

void TestList::headerClicksAlternateDirectionAcrossColumns() {
    CDeviceListView list;
    Fill(list, {{"b", "192.0.2.2", "00:00:00:00:00:02", "M2"},
                {"c", "192.0.2.3", "00:00:00:00:00:03", "M1"},
                {"a", "192.0.2.1", "00:00:00:00:00:01", "M3"}});

    list.OnHeaderItemClick(kColumnIp); // first click after creation: descending
    QCOMPARE(Column(list, ColumnKind::Ip), (QStringList{"192.0.2.3", "192.0.2.2", "192.0.2.1"}));
    list.OnHeaderItemClick(kColumnIp);
    QCOMPARE(Column(list, ColumnKind::Ip), (QStringList{"192.0.2.1", "192.0.2.2", "192.0.2.3"}));

    // The toggle is shared: Name descending, then a click on Model Name sorts ascending.
    list.OnHeaderItemClick(kColumnName);
    QCOMPARE(Column(list, ColumnKind::Name), (QStringList{"c", "b", "a"}));
    list.OnHeaderItemClick(kColumnModel);
    QCOMPARE(Column(list, ColumnKind::Model), (QStringList{"M1", "M2", "M3"}));

    // A real click on the header takes the same path.
    const QHeaderView* header = list.horizontalHeader();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QPoint nameHeader(header->sectionViewportPosition(kColumnName) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
    QCOMPARE(Column(list, ColumnKind::Name), (QStringList{"c", "b", "a"}));
}

void TestList::ipAddressesSortByNumbers() {
    CDeviceListView list;
    Fill(list, {{"n", "192.168.1.20", "m1", ""},
                {"n", "192.168.1.3", "m2", ""},
                {"n", "10.0.0.100", "m3", ""},
                {"n", "192.168.10.1", "m4", ""},
                {"n", "192.168.2.250", "m5", ""}});
    list.OnHeaderItemClick(kColumnIp); // descending
    list.OnHeaderItemClick(kColumnIp); // ascending
    QCOMPARE(Column(list, ColumnKind::Ip),
             (QStringList{"10.0.0.100", "192.168.1.3", "192.168.1.20", "192.168.2.250", "192.168.10.1"}));
    QCOMPARE(Shown(list, kColumnIp), Column(list, ColumnKind::Ip));
}

void TestList::textSortsByCodeUnits() {
    CDeviceListView list;
    // Upper case before lower case, Latin-1 after ASCII, and a surrogate pair (U+1F600, units D83D
    // DE00) before U+FFFD: code-unit order, which differs from code-point order for the last two.
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    const QString replacement = QString::fromUtf16(u"\uFFFD");
    Fill(list, {{"alpha", "", "m1", ""},
                {replacement, "", "m2", ""},
                {QString::fromUtf16(u"\u00e9t\u00e9"), "", "m3", ""},
                {"Zeta", "", "m4", ""},
                {emoji, "", "m5", ""},
                {"alph", "", "m6", ""}});
    list.OnHeaderItemClick(kColumnName); // descending
    list.OnHeaderItemClick(kColumnName); // ascending
    QCOMPARE(
        Column(list, ColumnKind::Name),
        (QStringList{"Zeta", "alph", "alpha", QString::fromUtf16(u"\u00e9t\u00e9"), emoji, replacement}));
}

void TestList::numberColumnNeverReordersButFlipsToggle() {
    CDeviceListView list;
    Fill(list, {{"b", "", "m1", ""}, {"a", "", "m2", ""}, {"c", "", "m3", ""}});
    list.OnHeaderItemClick(kColumnName); // descending: c b a, renumbered
    QCOMPARE(list.SortToggle(), 1);
    list.OnHeaderItemClick(0);
    QCOMPARE(list.SortToggle(), 0);
    QCOMPARE(Column(list, ColumnKind::Name), (QStringList{"c", "b", "a"}));
    QCOMPARE(Column(list, ColumnKind::No), Numbers(3));
    QCOMPARE(Shown(list, 0), Numbers(3));
}

void TestList::equalRowsKeepTheirOrder() {
    CDeviceListView list;
    Fill(list, {{"same", "192.0.2.1", "first", ""},
                {"other", "192.0.2.1", "second", ""},
                {"same", "192.0.2.1", "third", ""}});
    for (int click = 0; click < 2; ++click) { // descending, then ascending
        list.OnHeaderItemClick(kColumnName);
        const QStringList macs = Column(list, ColumnKind::Mac);
        QVERIFY(macs.indexOf("first") < macs.indexOf("third"));
    }
    list.OnHeaderItemClick(kColumnIp); // all equal: no row moves
    QCOMPARE(Column(list, ColumnKind::Mac), (QStringList{"second", "first", "third"}));
}

void TestList::sortRenumbersRowsAndTellsTheOwner() {
    CDeviceListView list;
    QSignalSpy sorted(&list, &CDeviceListView::sorted);
    Fill(list, {{"a", "", "m1", ""}, {"c", "", "m2", ""}, {"b", "", "m3", ""}});
    list.OnHeaderItemClick(kColumnName);
    QCOMPARE(Column(list, ColumnKind::Mac), (QStringList{"m2", "m3", "m1"}));
    QCOMPARE(Column(list, ColumnKind::No), Numbers(3));
    QCOMPARE(Shown(list, 0), Numbers(3));
    QCOMPARE(sorted.count(), 1);

    // A row added after a sort goes to the end with the next number.
    Fill(list, {{"0", "", "m4", ""}});
    QCOMPARE(Column(list, ColumnKind::Name), (QStringList{"c", "b", "a", "0"}));
    QCOMPARE(Column(list, ColumnKind::No), Numbers(4));
    QVERIFY(list.Model().SortStale());
}

void TestList::sortKeepsTheSelectedDevice() {
    CDeviceListView list;
    Fill(list, {{"a", "", "m1", ""}, {"b", "", "m2", ""}, {"c", "", "m3", ""}});
    list.SelectRow(0);
    QCOMPARE(list.GetFirstSelectedRow(), 0);
    list.OnHeaderItemClick(kColumnName); // descending: c b a
    QCOMPARE(list.GetFirstSelectedRow(), 2);
    QCOMPARE(list.Model().Text(list.GetFirstSelectedRow(), ColumnKind::Mac), QStringLiteral("m1"));
}

void TestList::compareRows_data() {
    QTest::addColumn<DEVICE_ROW>("left");
    QTest::addColumn<DEVICE_ROW>("right");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<int>("expected");

    QTest::newRow("ip numeric, ascending")
        << Row("a", "10.0.0.9") << Row("b", "10.0.0.10") << kColumnIp << true << -1;
    QTest::newRow("ip numeric, descending")
        << Row("a", "10.0.0.9") << Row("b", "10.0.0.10") << kColumnIp << false << 1;
    QTest::newRow("ip fewer parts equal on common ones")
        << Row("a", "10.0.0") << Row("b", "10.0.0.5") << kColumnIp << true << 0;
    QTest::newRow("ip empty parts skipped")
        << Row("a", "10..0.0.1") << Row("b", "10.0.0.1") << kColumnIp << true << 0;
    QTest::newRow("ip leading digits only")
        << Row("a", "10.x.0.1") << Row("b", "10.0.0.1") << kColumnIp << true << 0;
    QTest::newRow("text shorter first") << Row("ab", "") << Row("abc", "") << kColumnName << true << -1;
    QTest::newRow("text case sensitive") << Row("a", "") << Row("B", "") << kColumnName << true << 1;
    QTest::newRow("mac as text") << Row("AA", "") << Row("aa", "") << kColumnMac << true << -1;
    QTest::newRow("model as text") << Row("X9", "") << Row("X10", "") << kColumnModel << true << 1;
    QTest::newRow("port as a number") << Row("a", "", 8080) << Row("b", "", 443) << kColumnPort << true << 1;
    QTest::newRow("same subnet before foreign")
        << Row("a", "", 0, true) << Row("b", "", 0, false) << kColumnSubnet << true << 1;
    QTest::newRow("seen times by the second shown")
        << Row("a", "", 0, false, 5999) << Row("b", "", 0, false, 5001) << kColumnLastSeen << true << 0;
    QTest::newRow("seen times, a second apart")
        << Row("a", "", 0, false, 6000) << Row("b", "", 0, false, 5999) << kColumnLastSeen << true << 1;
    QTest::newRow("number equal") << Row("b", "") << Row("a", "") << 0 << true << 0;
    QTest::newRow("column past the columns") << Row("a", "") << Row("b", "") << kListColumnCount << true << 0;
}

void TestList::compareRows() {
    QFETCH(DEVICE_ROW, left);
    QFETCH(DEVICE_ROW, right);
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(int, expected);
    QCOMPARE(CDeviceListModel::CompareRows(left, right, column, ascending), expected);

    // The header's sort uses the same comparison: the two rows come out in its order (equal rows
    // keep theirs).
    CDeviceListView list;
    list.AddRows({left, right});
    list.SortBy(column, ascending);
    QCOMPARE(list.Model().Row(0)->name, (expected > 0 ? right : left).name);
}

void TestList::findRowByMacIsExactAndFollowsChanges() {
    CDeviceListView list;
    const CDeviceListModel& rows = list.Model();
    Fill(list, {{"c", "", "00:1a:2b:00:00:03", ""},
                {"a", "", "00:1a:2b:00:00:01", ""},
                {"b", "", "00:1a:2b:00:00:02", ""}});
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:01"), 1);
    QCOMPARE(rows.FindRowByMac("00:1A:2B:00:00:01"), -1); // letter case differs
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:0"), -1);

    list.OnHeaderItemClick(kColumnName); // descending: c b a
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:01"), 2);
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:03"), 0);

    list.Model().Change(0, [](DEVICE_ROW& row) { row.mac = QStringLiteral("00:1a:2b:00:00:09"); });
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:03"), -1);
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:09"), 0);

    // Two rows with one MAC: the lower row is the answer, before and after a sort.
    Fill(list, {{"z", "", "00:1a:2b:00:00:02", ""}});
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:02"), 1);
    list.OnHeaderItemClick(kColumnName); // ascending: a b c z
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:02"), 1);

    list.Model().Clear();
    QCOMPARE(list.RowCount(), 0);
    QCOMPARE(rows.FindRowByMac("00:1a:2b:00:00:01"), -1);
}

void TestList::rowAccessOutsideTheRowsIsEmpty() {
    CDeviceListView list;
    Fill(list, {{"a", "192.0.2.1", "m1", "x"}});
    QCOMPARE(list.Model().Text(1, ColumnKind::Name), QString()); // row == row count
    QCOMPARE(list.Model().Text(-1, ColumnKind::Name), QString());
    QVERIFY(list.Model().Row(1) == nullptr);
    int changes = 0;
    list.Model().Change(1, [&changes](DEVICE_ROW&) { ++changes; });
    QCOMPARE(changes, 0);
    QCOMPARE(list.RowCount(), 1);
    QCOMPARE(list.ShownText(1, 0), QString());
    QCOMPARE(list.ShownText(0, kListColumnCount), QString()); // a column the list does not have
}

void TestList::changeTellsTheViewsOnlyOfRealChanges() {
    CDeviceListView list;
    Fill(list, {{"a", "192.0.2.1", "m1", "x"}, {"b", "192.0.2.2", "m2", "x"}});
    QSignalSpy changed(&list.Model(), &QAbstractItemModel::dataChanged);
    list.Model().Change(0, [](DEVICE_ROW& row) { row.ip = QStringLiteral("192.0.2.77"); });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(list.ShownText(0, kColumnIp), QStringLiteral("192.0.2.77"));
    QVERIFY(list.Model().SortStale());

    list.SortBy(kColumnName, true);
    list.Model().Change(1, [](DEVICE_ROW& row) { row.name = QStringLiteral("b"); }); // the same
    QCOMPARE(changed.count(), 1);
    QVERIFY(!list.Model().SortStale());
    // A change never takes a row's number.
    list.Model().Change(1, [](DEVICE_ROW& row) {
        row.number = 9;
        row.model = QStringLiteral("y");
    });
    QCOMPARE(list.Model().Text(1, ColumnKind::No), QStringLiteral("2"));
    QCOMPARE(list.Model().Text(1, ColumnKind::Model), QStringLiteral("y"));
}

void TestList::clearKeepsTheToggle() {
    CDeviceListView list;
    Fill(list, {{"a", "", "m1", ""}, {"b", "", "m2", ""}});
    list.OnHeaderItemClick(kColumnName); // descending
    list.Model().Clear();
    Fill(list, {{"a", "", "m1", ""}, {"b", "", "m2", ""}});
    list.OnHeaderItemClick(kColumnName); // the toggle carries on: ascending
    QCOMPARE(Column(list, ColumnKind::Name), (QStringList{"a", "b"}));
    QCOMPARE(list.Model().Caption(3), QStringLiteral("Mac Address"));
}

void TestList::filter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers"); // the numbers of the rows left, in list order
    QTest::newRow("empty shows all") << QString() << QStringList{"1", "2", "3"};
    QTest::newRow("spaces only show all") << QStringLiteral("  ") << QStringList{"1", "2", "3"};
    QTest::newRow("part of a name, any case") << QStringLiteral("LOBBY") << QStringList{"2"};
    QTest::newRow("part of an address") << QStringLiteral("198.51") << QStringList{"3"};
    QTest::newRow("address prefix matches several") << QStringLiteral("192.0.2.1") << QStringList{"1", "2"};
    QTest::newRow("part of a MAC, lower case") << QStringLiteral("aa:0f") << QStringList{"3"};
    QTest::newRow("model") << QStringLiteral("x-16") << QStringList{"1"};
    QTest::newRow("brand") << QStringLiteral("zentro") << QStringList{"3"};
    QTest::newRow("nothing matches") << QStringLiteral("zzz") << QStringList{};
}

// Rows are read through the view (after the filter), as the user sees them.
void TestList::filter() {
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    CDeviceListView list;
    Fill(list, {{"Gate", "192.0.2.10", "00:11:22:00:00:01", "X-16"},
                {"Lobby", "192.0.2.11", "00:11:22:00:00:02", "X-8"},
                {"Yard", "198.51.100.7", "00:11:22:AA:0F:03", "X-4"}});
    list.Model().Change(2, [](DEVICE_ROW& row) { row.brand = QStringLiteral("Zentro"); });
    list.Filter().SetFilterText(text);
    QStringList shown;
    for (int viewRow = 0; viewRow < list.VisibleRowCount(); ++viewRow) {
        shown << list.model()->index(viewRow, 0).data().toString();
    }
    QCOMPARE(shown, numbers);
    QCOMPARE(list.RowCount(), 3); // filtering hides rows, it never drops them
}

void TestList::filteredRowsKeepTheirNumbersAndSelection() {
    CDeviceListView list;
    Fill(list, {{"Gate", "192.0.2.10", "00:00:00:00:00:01", "M"},
                {"Yard", "192.0.2.20", "00:00:00:00:00:02", "M"},
                {"Yard West", "192.0.2.30", "00:00:00:00:00:03", "M"}});
    list.Filter().SetFilterText(QStringLiteral("yard"));
    QCOMPARE(list.VisibleRowCount(), 2);
    QCOMPARE(list.SourceRow(0), 1);
    QCOMPARE(list.ViewRow(0), -1); // "Gate" is hidden

    // Selection and double-click speak of the list's own rows, not of positions in the view.
    list.SelectRow(2);
    QCOMPARE(list.GetFirstSelectedRow(), 2);
    QCOMPARE(list.currentIndex().row(), 1);
    list.SelectRow(0); // a hidden row cannot be selected
    QCOMPARE(list.GetFirstSelectedRow(), -1);

    // A device that arrives while the filter is on is numbered after all rows and shown only when
    // it matches.
    Fill(list, {{"Yard East", "192.0.2.40", "00:00:00:00:00:04", "M"},
                {"Office", "192.0.2.50", "00:00:00:00:00:05", "M"}});
    QCOMPARE(list.VisibleRowCount(), 3);
    QCOMPARE(list.model()->index(2, 0).data().toString(), QStringLiteral("4"));
    QCOMPARE(list.ShownText(4, 0), QStringLiteral("5"));

    // Sorting while filtered renumbers every row, hidden ones too.
    list.OnHeaderItemClick(kColumnIp); // descending
    QCOMPARE(Column(list, ColumnKind::No), Numbers(5));
    QCOMPARE(list.Model().Text(0, ColumnKind::Name), QStringLiteral("Office"));
    list.Filter().SetFilterText(QString());
    QCOMPARE(list.VisibleRowCount(), 5);
}

// What the view's model offers (and so what a screen reader reads) is the shown columns only; a
// column shown again comes back with its width, and the order the user dragged is kept.
void TestList::hiddenColumnsAreLeftOutOfTheView() {
    CDeviceListView list;
    Fill(list, {{"Gate", "192.0.2.10", "00:00:00:00:00:01", "M"}});
    const QAbstractItemModel* shown = list.model();
    QCOMPARE(shown->columnCount(), 5);
    QCOMPARE(shown->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Model Name"));

    list.SetShown(kColumnBrand, true);
    list.SetShown(kColumnLastSeen, true);
    QCOMPARE(shown->columnCount(), 7);
    QCOMPARE(shown->headerData(5, Qt::Horizontal).toString(), list.Model().Caption(kColumnBrand));

    list.SetColumnWidth(kColumnBrand, 133);
    list.SetShown(kColumnBrand, false);
    QCOMPARE(shown->columnCount(), 6);
    list.SetShown(kColumnBrand, true);
    QCOMPARE(list.horizontalHeader()->sectionSize(5), 133);

    QHeaderView* header = list.horizontalHeader();
    header->moveSection(header->visualIndex(6), 0); // Last seen to the front
    QCOMPARE(list.ShownColumns(), (std::vector<int>{kColumnLastSeen, 0, 1, 2, 3, 4, kColumnBrand}));
    list.ShowColumns({kColumnMac, kColumnName, 0});
    QCOMPARE(list.ShownColumns(), (std::vector<int>{kColumnMac, kColumnName, 0}));
    QCOMPARE(shown->columnCount(), 3);

    // A sort by a column that is then hidden keeps the order the model has, and the indicator goes.
    list.SortBy(kColumnName, true);
    QCOMPARE(header->sortIndicatorSection(), 1);
    list.SetShown(kColumnName, false);
    QCOMPARE(header->sortIndicatorSection(), -1);
}

QTEST_MAIN(TestList)
#include "test_list.moc"

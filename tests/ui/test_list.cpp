// The device list control: typed cells, lookup by MAC, header-click sorting with the shared
// direction toggle, renumbering and the command to the owner.
#include "ui/main/CBasicListCtrl.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(LIST_ROW)

namespace {

struct DEVICE_ROW {
    QString name;
    QString ip;
    QString mac;
    QString model;
};

// Fills the list the way the main window does: number, name, IP, MAC, model.
void Fill(CBasicListCtrl& list, const std::vector<DEVICE_ROW>& rows) {
    for (const DEVICE_ROW& device : rows) {
        const int row = list.AddRow(QString::number(list.RowCount() + 1));
        list.AddCell(row, CELL_NAME, device.name);
        list.AddCell(row, CELL_IP, device.ip);
        list.AddCell(row, CELL_MAC, device.mac);
        list.AddCell(row, CELL_MODEL, device.model);
    }
}

void AddColumns(CBasicListCtrl& list) {
    const char* captions[] = {"NO", "Name", "IP Address", "Mac Address", "Model Name"};
    for (int i = 0; i < 5; ++i) {
        list.InsertColumn(i, QString::fromLatin1(captions[i]), i == 0 ? 50 : 120);
    }
}

QStringList Column(const CBasicListCtrl& list, int32_t kind) {
    QStringList texts;
    for (int row = 0; row < list.RowCount(); ++row) {
        texts << list.GetCell(row, kind);
    }
    return texts;
}

// What the list shows in a column, read from the widget rather than the row records.
QStringList Shown(CBasicListCtrl& list, int column) {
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

LIST_ROW Row(int32_t kind, const QString& text) {
    return LIST_ROW{{CELL_NO, kind}, {QStringLiteral("1"), text}};
}

constexpr int kColumnName = 1;
constexpr int kColumnIp = 2;
constexpr int kColumnModel = 4;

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
    void cellAccessOutsideTheRowsIsEmpty();
    void addCellNeverAddsASecondCellOfAKind();
    void setCellChangesRecordAndList();
    void deleteAllRowsKeepsTheToggle();
    void filter_data();
    void filter();
    void filteredRowsKeepTheirNumbersAndSelection();
};

void TestList::headerClicksAlternateDirectionAcrossColumns() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"b", "192.0.2.2", "00:00:00:00:00:02", "M2"},
                {"c", "192.0.2.3", "00:00:00:00:00:03", "M1"},
                {"a", "192.0.2.1", "00:00:00:00:00:01", "M3"}});

    list.OnHeaderItemClick(kColumnIp); // first click after creation: descending
    QCOMPARE(Column(list, CELL_IP), (QStringList{"192.0.2.3", "192.0.2.2", "192.0.2.1"}));
    list.OnHeaderItemClick(kColumnIp);
    QCOMPARE(Column(list, CELL_IP), (QStringList{"192.0.2.1", "192.0.2.2", "192.0.2.3"}));

    // The toggle is shared: Name descending, then a click on Model Name sorts ascending.
    list.OnHeaderItemClick(kColumnName);
    QCOMPARE(Column(list, CELL_NAME), (QStringList{"c", "b", "a"}));
    list.OnHeaderItemClick(kColumnModel);
    QCOMPARE(Column(list, CELL_MODEL), (QStringList{"M1", "M2", "M3"}));

    // A real click on the header takes the same path.
    const QHeaderView* header = list.horizontalHeader();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QPoint nameHeader(header->sectionViewportPosition(kColumnName) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
    QCOMPARE(Column(list, CELL_NAME), (QStringList{"c", "b", "a"}));
}

void TestList::ipAddressesSortByNumbers() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"n", "192.168.1.20", "m1", ""},
                {"n", "192.168.1.3", "m2", ""},
                {"n", "10.0.0.100", "m3", ""},
                {"n", "192.168.10.1", "m4", ""},
                {"n", "192.168.2.250", "m5", ""}});
    list.OnHeaderItemClick(kColumnIp); // descending
    list.OnHeaderItemClick(kColumnIp); // ascending
    QCOMPARE(Column(list, CELL_IP),
             (QStringList{"10.0.0.100", "192.168.1.3", "192.168.1.20", "192.168.2.250", "192.168.10.1"}));
    QCOMPARE(Shown(list, kColumnIp), Column(list, CELL_IP));
}

void TestList::textSortsByCodeUnits() {
    CBasicListCtrl list;
    AddColumns(list);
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
        Column(list, CELL_NAME),
        (QStringList{"Zeta", "alph", "alpha", QString::fromUtf16(u"\u00e9t\u00e9"), emoji, replacement}));
}

void TestList::numberColumnNeverReordersButFlipsToggle() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"b", "", "m1", ""}, {"a", "", "m2", ""}, {"c", "", "m3", ""}});
    list.OnHeaderItemClick(kColumnName); // descending: c b a, renumbered
    QCOMPARE(list.SortToggle(), 1);
    list.OnHeaderItemClick(0);
    QCOMPARE(list.SortToggle(), 0);
    QCOMPARE(Column(list, CELL_NAME), (QStringList{"c", "b", "a"}));
    QCOMPARE(Column(list, CELL_NO), Numbers(3));
    QCOMPARE(Shown(list, 0), Numbers(3));
}

void TestList::equalRowsKeepTheirOrder() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"same", "192.0.2.1", "first", ""},
                {"other", "192.0.2.1", "second", ""},
                {"same", "192.0.2.1", "third", ""}});
    for (int click = 0; click < 2; ++click) { // descending, then ascending
        list.OnHeaderItemClick(kColumnName);
        const QStringList macs = Column(list, CELL_MAC);
        QVERIFY(macs.indexOf("first") < macs.indexOf("third"));
    }
    list.OnHeaderItemClick(kColumnIp); // all equal: no row moves
    QCOMPARE(Column(list, CELL_MAC), (QStringList{"second", "first", "third"}));
}

void TestList::sortRenumbersRowsAndTellsTheOwner() {
    CBasicListCtrl list;
    AddColumns(list);
    QSignalSpy commands(&list, &CBasicListCtrl::commandSent);
    Fill(list, {{"a", "", "m1", ""}, {"c", "", "m2", ""}, {"b", "", "m3", ""}});
    list.OnHeaderItemClick(kColumnName);
    QCOMPARE(Column(list, CELL_MAC), (QStringList{"m2", "m3", "m1"}));
    QCOMPARE(Column(list, CELL_NO), Numbers(3));
    QCOMPARE(Shown(list, 0), Numbers(3));
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.at(0).at(0).toInt(), CBasicListCtrl::kSortedCommand);

    // A row added after a sort goes to the end with the next number.
    const int row = list.AddRow(QString::number(list.RowCount() + 1));
    list.AddCell(row, CELL_NAME, "0");
    QCOMPARE(row, 3);
    QCOMPARE(Column(list, CELL_NAME), (QStringList{"c", "b", "a", "0"}));
}

void TestList::sortKeepsTheSelectedDevice() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"a", "", "m1", ""}, {"b", "", "m2", ""}, {"c", "", "m3", ""}});
    list.SelectRow(0);
    QCOMPARE(list.GetFirstSelectedRow(), 0);
    list.OnHeaderItemClick(kColumnName); // descending: c b a
    QCOMPARE(list.GetFirstSelectedRow(), 2);
    QCOMPARE(list.GetCell(list.GetFirstSelectedRow(), CELL_MAC), QStringLiteral("m1"));
}

void TestList::compareRows_data() {
    QTest::addColumn<LIST_ROW>("left");
    QTest::addColumn<LIST_ROW>("right");
    QTest::addColumn<int>("sortValue");
    QTest::addColumn<int>("expected");

    const int ascending = 1 * 2 + 1;
    const int descending = 1 * 2;
    QTest::newRow("ip numeric, ascending")
        << Row(CELL_IP, "10.0.0.9") << Row(CELL_IP, "10.0.0.10") << ascending << -1;
    QTest::newRow("ip numeric, descending")
        << Row(CELL_IP, "10.0.0.9") << Row(CELL_IP, "10.0.0.10") << descending << 1;
    QTest::newRow("ip fewer parts equal on common ones")
        << Row(CELL_IP, "10.0.0") << Row(CELL_IP, "10.0.0.5") << ascending << 0;
    QTest::newRow("ip empty parts skipped")
        << Row(CELL_IP, "10..0.0.1") << Row(CELL_IP, "10.0.0.1") << ascending << 0;
    QTest::newRow("ip leading digits only")
        << Row(CELL_IP, "10.x.0.1") << Row(CELL_IP, "10.0.0.1") << ascending << 0;
    QTest::newRow("text shorter first") << Row(CELL_NAME, "ab") << Row(CELL_NAME, "abc") << ascending << -1;
    QTest::newRow("text case sensitive") << Row(CELL_NAME, "a") << Row(CELL_NAME, "B") << ascending << 1;
    QTest::newRow("mac as text") << Row(CELL_MAC, "AA") << Row(CELL_MAC, "aa") << ascending << -1;
    QTest::newRow("model as text") << Row(CELL_MODEL, "X9") << Row(CELL_MODEL, "X10") << ascending << 1;
    QTest::newRow("unknown kind as text") << Row(7, "b") << Row(7, "a") << ascending << 1;
    QTest::newRow("kind 0 equal") << Row(0, "b") << Row(0, "a") << ascending << 0;
    QTest::newRow("number equal") << LIST_ROW{{CELL_NO}, {"1"}} << LIST_ROW{{CELL_NO}, {"2"}} << 0 + 1 << 0;
    QTest::newRow("column past the cells") << Row(CELL_NAME, "a") << Row(CELL_NAME, "b") << 5 * 2 + 1 << 0;
}

void TestList::compareRows() {
    QFETCH(LIST_ROW, left);
    QFETCH(LIST_ROW, right);
    QFETCH(int, sortValue);
    QFETCH(int, expected);
    QCOMPARE(CBasicListCtrl::CompareRows(left, right, sortValue), expected);

    // The list's own sort reads each row's key once instead of comparing records: it must put the
    // two rows in the order the comparison gives (equal rows keep theirs).
    CBasicListCtrl list;
    AddColumns(list);
    for (const LIST_ROW& record : {left, right}) {
        const int row = list.AddRow(record.texts[0]);
        for (size_t i = 1; i < record.kinds.size(); ++i) {
            list.AddCell(row, record.kinds[i], record.texts[i]);
        }
    }
    list.SortBy(sortValue >> 1, (sortValue & 1) != 0);
    const LIST_ROW& first = expected > 0 ? right : left;
    const std::vector<QString>& shown = list.GetRowRecord(0)->texts;
    QVERIFY(std::equal(shown.begin() + 1, shown.end(), first.texts.begin() + 1, first.texts.end()));
}

void TestList::findRowByMacIsExactAndFollowsChanges() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"c", "", "00:1a:2b:00:00:03", ""},
                {"a", "", "00:1a:2b:00:00:01", ""},
                {"b", "", "00:1a:2b:00:00:02", ""}});
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:01"), 1);
    QCOMPARE(list.FindRowByMac("00:1A:2B:00:00:01"), -1); // letter case differs
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:0"), -1);

    list.OnHeaderItemClick(kColumnName); // descending: c b a
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:01"), 2);
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:03"), 0);

    list.SetCell(0, CELL_MAC, "00:1a:2b:00:00:09");
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:03"), -1);
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:09"), 0);

    // Two rows with one MAC: the lower row is the answer, before and after a sort.
    Fill(list, {{"z", "", "00:1a:2b:00:00:02", ""}});
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:02"), 1);
    list.OnHeaderItemClick(kColumnName); // ascending: a b c z
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:02"), 1);

    list.DeleteAllRows();
    QCOMPARE(list.RowCount(), 0);
    QCOMPARE(list.FindRowByMac("00:1a:2b:00:00:01"), -1);
}

void TestList::cellAccessOutsideTheRowsIsEmpty() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"a", "192.0.2.1", "m1", "x"}});
    QCOMPARE(list.GetCell(1, CELL_NAME), QString()); // row == item count
    QCOMPARE(list.GetCell(-1, CELL_NAME), QString());
    QCOMPARE(list.GetCell(0, 99), QString());
    QCOMPARE(list.AddCell(1, 99, "t"), 0);
    list.SetCell(1, CELL_NAME, "t");
    QVERIFY(list.GetRowRecord(1) == nullptr);
    QCOMPARE(list.RowCount(), 1);
    QCOMPARE(list.ShownText(1, 0), QString());
    QCOMPARE(list.ShownText(0, 5), QString()); // a column the list does not have
}

void TestList::addCellNeverAddsASecondCellOfAKind() {
    CBasicListCtrl list;
    AddColumns(list);
    const int row = list.AddRow("1");
    QCOMPARE(list.AddCell(row, CELL_NAME, "first"), 1);
    QCOMPARE(list.AddCell(row, CELL_NAME, "second"), 0);
    QCOMPARE(list.AddCell(row, CELL_NO, "7"), 0);
    QCOMPARE(list.GetCell(row, CELL_NAME), QStringLiteral("first"));
    QCOMPARE(list.GetRowRecord(row)->kinds, (std::vector<int32_t>{CELL_NO, CELL_NAME}));
    QCOMPARE(list.ShownText(row, 1), QStringLiteral("first"));
    QCOMPARE(list.ShownText(row, 2), QString());

    // A row added whole keeps the same rule, and its MAC is found like an added cell's.
    const int whole = list.AddFilledRow(
        LIST_ROW{{CELL_NO, CELL_NAME, CELL_MAC, CELL_NAME}, {"2", "kept", "00:11:22:33:44:55", "dropped"}});
    QCOMPARE(whole, 1);
    QCOMPARE(list.GetRowRecord(whole)->kinds, (std::vector<int32_t>{CELL_NO, CELL_NAME, CELL_MAC}));
    QCOMPARE(list.ShownText(whole, 1), QStringLiteral("kept"));
    QCOMPARE(list.FindRowByMac("00:11:22:33:44:55"), whole);
}

void TestList::setCellChangesRecordAndList() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"a", "192.0.2.1", "m1", "x"}});
    list.SetCell(0, CELL_IP, "192.0.2.77");
    QCOMPARE(list.GetCell(0, CELL_IP), QStringLiteral("192.0.2.77"));
    QCOMPARE(list.ShownText(0, kColumnIp), QStringLiteral("192.0.2.77"));
    list.SetCell(0, 99, "nothing"); // a kind the row lacks: nothing changes
    QCOMPARE(list.GetRowRecord(0)->texts.size(), size_t{5});
}

void TestList::deleteAllRowsKeepsTheToggle() {
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"a", "", "m1", ""}, {"b", "", "m2", ""}});
    list.OnHeaderItemClick(kColumnName); // descending
    list.DeleteAllRows();
    Fill(list, {{"a", "", "m1", ""}, {"b", "", "m2", ""}});
    list.OnHeaderItemClick(kColumnName); // the toggle carries on: ascending
    QCOMPARE(Column(list, CELL_NAME), (QStringList{"a", "b"}));
    QCOMPARE(list.ColumnCount(), 5);
    QCOMPARE(list.ColumnCaption(3), QStringLiteral("Mac Address"));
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
    QTest::newRow("nothing matches") << QStringLiteral("zzz") << QStringList{};
}

// Rows are read through the view (after the filter), as the user sees them.
void TestList::filter() {
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    CBasicListCtrl list;
    AddColumns(list);
    Fill(list, {{"Gate", "192.0.2.10", "00:11:22:00:00:01", "X-16"},
                {"Lobby", "192.0.2.11", "00:11:22:00:00:02", "X-8"},
                {"Yard", "198.51.100.7", "00:11:22:AA:0F:03", "X-4"}});
    list.Filter().SetFilterText(text);
    QStringList shown;
    for (int viewRow = 0; viewRow < list.VisibleRowCount(); ++viewRow) {
        shown << list.model()->index(viewRow, 0).data().toString();
    }
    QCOMPARE(shown, numbers);
    QCOMPARE(list.RowCount(), 3); // filtering hides rows, it never drops them
}

void TestList::filteredRowsKeepTheirNumbersAndSelection() {
    CBasicListCtrl list;
    AddColumns(list);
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
    // it matches, once its cells are in.
    Fill(list, {{"Yard East", "192.0.2.40", "00:00:00:00:00:04", "M"},
                {"Office", "192.0.2.50", "00:00:00:00:00:05", "M"}});
    QCOMPARE(list.VisibleRowCount(), 3);
    QCOMPARE(list.model()->index(2, 0).data().toString(), QStringLiteral("4"));
    QCOMPARE(list.ShownText(4, 0), QStringLiteral("5"));

    // Sorting while filtered renumbers every row, hidden ones too.
    list.OnHeaderItemClick(kColumnIp); // descending
    QCOMPARE(Column(list, CELL_NO), Numbers(5));
    QCOMPARE(list.GetCell(0, CELL_NAME), QStringLiteral("Office"));
    list.Filter().SetFilterText(QString());
    QCOMPARE(list.VisibleRowCount(), 5);
}

QTEST_MAIN(TestList)
#include "test_list.moc"

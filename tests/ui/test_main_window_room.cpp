// The main window's layout as it grows: at the classic size it keeps its classic arrangement, and
// the room it gains goes to the device list, whose columns reach its right edge.
#include "app/strings.h"
#include "support/dialog_fixture.h"
#include "support/find_named.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace dialog_test;

class TestMainWindowRoom : public QObject {
    Q_OBJECT
private slots:
    void extraRoomGoesToTheList();
};

namespace {

// The right edge of the rightmost shown column, in the list's viewport.
int ColumnsRight(const QHeaderView& header) {
    int right = 0;
    for (int section = 0; section < header.count(); ++section) {
        if (!header.isSectionHidden(section)) {
            right = std::max(right, header.sectionViewportPosition(section) + header.sectionSize(section));
        }
    }
    return right;
}

} // namespace

void TestMainWindowRoom::extraRoomGoesToTheList() {
    SelectLanguage(9);
    MAIN_WINDOW main({127, 0, 0, 1});
    CMainWindow& window = *main.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const CDeviceListView& list = window.List();
    const QRect classicList = list.geometry();
    const QRect classicSearch = FindNamed<QPushButton>(window, "search")->geometry();
    const int classicRight = ColumnsRight(*list.horizontalHeader());
    const int nameWidth = list.ColumnWidth(int(ColumnKind::Name));

    const QSize grow(400, 300);
    window.resize(window.size() + grow);
    QTRY_COMPARE(list.geometry().size(), classicList.size() + grow);
    QCOMPARE(list.geometry().topLeft(), classicList.topLeft()); // no band above it
    // The buttons stay at the list's top right.
    const QRect search = FindNamed<QPushButton>(window, "search")->geometry();
    QCOMPARE(search.top(), classicSearch.top());
    QCOMPARE(search.left(), classicSearch.left() + grow.width());
    // The columns reach the list's right edge, the Name column taking the spare width.
    QCOMPARE(ColumnsRight(*list.horizontalHeader()), list.viewport()->width());
    int nameSection = -1;
    for (int section = 0; section < list.model()->columnCount(); ++section) {
        if (list.model()->headerData(section, Qt::Horizontal).toString() == QStringLiteral("Name")) {
            nameSection = section;
        }
    }
    QVERIFY(nameSection >= 0);
    QVERIFY(list.horizontalHeader()->sectionSize(nameSection) > nameWidth);

    // Back at the classic size the columns have the widths they had, the user's ones.
    window.resize(window.size() - grow);
    QTRY_COMPARE(list.geometry(), classicList);
    QCOMPARE(ColumnsRight(*list.horizontalHeader()), classicRight);
    QCOMPARE(list.ColumnWidth(int(ColumnKind::Name)), nameWidth);
}

QTEST_MAIN(TestMainWindowRoom)
#include "test_main_window_room.moc"

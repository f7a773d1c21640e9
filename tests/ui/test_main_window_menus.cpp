// The main window's menus and remembered settings on the offscreen platform: the languages and the
// captions they give, the About box, and the column choice kept across starts.
#include "app/strings.h"
#include "main_window_fixture.h"
#include "ui/about/CAboutDlg.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <vector>

using namespace window_test;

// Works the main window through its named menu actions and its settings file, then checks
// captions, widths, the About box and the column layout. The language tests trigger the menu's
// items one after another on a single window, so each switch starts from the state the last one
// left. The settings test lets one window write its state on closing, replaces it by calling
// cleanup and init itself, and has the new window read the same file.
class TestMainWindowMenus : public CWindowTest {
    Q_OBJECT
private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void languageSwitchRelabelsTheWindow();
    void noCaptionIsCutInAnyLanguage();
    void aboutBoxShowsTheVersionLine();
    void columnChoiceIsRememberedAcrossStarts();
};

void TestMainWindowMenus::languageSwitchRelabelsTheWindow() {
    ShowWindow();
    // Any language item leads to the menu that holds them all; language9 serves as the way in.
    QMenu* languages = MenuOf(Find<QAction>("language9"));
    QVERIFY(languages != nullptr);
    const QStringList captions{"English",  "繁體中文", "日本語", "Deutsch", "Nederlands", "Português",
                               "Français", "Italiano", "Polski", "Español", "简体中文",   "ภาษาไทย"};

    Find<QAction>("language7")->trigger(); // Deutsch
    // The action carries 7, and the current language becomes 0x0407, which is 7 with 0x0400 added.
    QCOMPARE(CurrentLanguage(), uint16_t{0x0407});
    QCOMPARE(Find<QPushButton>("search")->text(), QStringLiteral("&Suche"));
    QCOMPARE(m_window->List().Model().Caption(3), QStringLiteral("MAC-Adresse"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tovanix"));

    Find<QAction>("language2070")->trigger(); // Português: code 2070, table 1046
    // 2070 is 0x0816, yet the table in use is 0x0416, or 1046. The action's number and the
    // resulting language therefore need not agree.
    QCOMPARE(CurrentLanguage(), uint16_t{0x0416});
    QCOMPARE(m_window->menuBar()->actions().at(0)->text(), QStringLiteral("Arquivo"));

    Find<QAction>("language2052")->trigger(); // 简体中文
    // 0x0804 and 0x0404 differ only in the high byte. A switch that looked at the low byte alone
    // would mix up the two Chinese choices.
    QCOMPARE(CurrentLanguage(), uint16_t{0x0804});
    Find<QAction>("language1028")->trigger(); // 繁體中文
    QCOMPARE(CurrentLanguage(), uint16_t{0x0404});
    // The expected text comes from the string table itself, so this checks that the label was
    // refreshed, not how it is worded.
    QCOMPARE(Find<QLabel>("label")->text(), QString::fromStdU16String(UiString(IDS_LIST_TITLE)));

    // The language items keep their own names in every language, in the fixed order.
    const QList<QAction*> items = languages->actions();
    QCOMPARE(items.size(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(items.at(i)->text(), captions.at(i));
    }
    // The About item of the context menu stays as it was set at start.
    QCOMPARE(Find<QAction>("aboutItem")->text(), QStringLiteral("&About Tovanix..."));
}

void TestMainWindowMenus::noCaptionIsCutInAnyLanguage() {
    ShowWindow();
    // The items are fetched once and used through all the switches, so a language change must
    // relabel them and not rebuild the menu.
    const QList<QAction*> languages = MenuOf(Find<QAction>("language9"))->actions();
    for (QAction* language : languages) {
        language->trigger();
        // New captions only schedule a new layout. Without this call the widths read below could
        // still belong to the previous language.
        m_window->layout()->activate();
        const QString name = language->text();
        for (const QPushButton* button :
             {Find<QPushButton>("search"), Find<QPushButton>("setting"), Find<QPushButton>("connect")}) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(name + ": " + button->text()));
        }
        QVERIFY2(Find<QLabel>("label")->width() >= Find<QLabel>("label")->sizeHint().width(),
                 qPrintable(name));
        const QHeaderView* header = m_window->List().horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            // A hidden column has size 0 and size hint 0, so it passes; the check matters for the
            // shown ones.
            QVERIFY2(
                header->sectionSize(column) >= header->sectionSizeHint(column),
                qPrintable(name + ": " + header->model()->headerData(column, Qt::Horizontal).toString()));
        }
    }
}

void TestMainWindowMenus::aboutBoxShowsTheVersionLine() {
    ShowWindow();
    QString version;
    QString path;
    QString ok;
    // Triggering the action blocks until the box closes, so the reading has to be queued first.
    // The timer then fires inside the box's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        QVERIFY(about != nullptr);
        version = about->VersionLabel()->text();
        path = about->PathLabel()->text();
        ok = about->OkButton()->text();
        // Closes the box, which lets the trigger call below return. The captured locals are still
        // alive because the test is waiting there.
        QTest::mouseClick(about->OkButton(), Qt::LeftButton);
    });
    Find<QAction>("aboutAction")->trigger();
    QVERIFY(version.startsWith(QStringLiteral("Tovanix, Version ")));
    // The test program's own folder, and the file name the About box reads the version from.
    QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/tovanix"));
    QCOMPARE(ok, QStringLiteral("OK"));
}

void TestMainWindowMenus::columnChoiceIsRememberedAcrossStarts() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("tovanix.conf"));
    constexpr int kBrand = 5, kLastSeen = 10;
    // The file does not exist yet, so this window starts with the defaults.
    m_window->UseSettings(file);
    QVERIFY(!m_window->List().IsShown(kBrand)); // the first start looks as the classic list
    ShowWindow();
    m_window->List().SetShown(kBrand, true);
    m_window->List().horizontalHeader()->resizeSection(1, 177);
    // The user drags Brand to the front.
    QHeaderView* header = m_window->List().horizontalHeader();
    header->moveSection(header->visualIndex(5), 0);
    // Column numbers in the order they appear: Brand keeps its number 5 but now stands first.
    QCOMPARE(m_window->List().ShownColumns(), (std::vector<int>{kBrand, 0, 1, 2, 3, 4}));
    m_window->List().SortBy(2, true); // address, ascending
    m_window->OnLanguage(7);
    m_window->close(); // closing writes the settings

    // Called by hand to stand for a restart. m_window and m_search are set up anew, so the header
    // pointer from above must not be used past this point.
    cleanup();
    init();
    m_window->UseSettings(file);
    CDeviceListView& list = m_window->List();
    // Checked before the window is shown, so UseSettings itself has to restore columns, widths and
    // language.
    QCOMPARE(list.ShownColumns(), (std::vector<int>{kBrand, 0, 1, 2, 3, 4}));
    QVERIFY(!list.IsShown(kLastSeen));
    QCOMPARE(list.ColumnWidth(1), 177);
    QCOMPARE(list.horizontalHeader()->sectionSize(1), 177);
    QCOMPARE(Find<QPushButton>("search")->text(), QStringLiteral("&Suche"));
    // The file keeps the short number 7, not 0x0407.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("language")).toInt(), 7);

    // The remembered order holds for the devices of a pass, by the address's numbers.
    ShowWindow();
    // Any pass already under way has to end first, so that the search started below is the one
    // being measured.
    QTRY_VERIFY(!m_window->PassRunning());
    m_search->RunWorker(Device("D", "192.0.2.100", "02:00:00:00:00:64", "M")); // holds the pass open
    m_window->StartSearch();
    m_window->Notify(Device("D", "192.0.2.20", "02:00:00:00:00:14", "M"));
    m_window->Notify(Device("D", "192.0.2.3", "02:00:00:00:00:03", "M"));
    // The worker's device and the two sent through Notify make three; the wait allows for rows
    // that arrive through the event loop.
    QTRY_COMPARE(list.RowCount(), 3);
    m_search->StopWorker();
    QTRY_VERIFY(!m_window->PassRunning());
    // The names are equal, so the address decides: 3, 20, 100. Text order would give exactly the
    // reverse, as would the order in which the devices are set up here.
    QCOMPARE(list.Model().Text(0, ColumnKind::Ip), QStringLiteral("192.0.2.3"));
    QCOMPARE(list.Model().Text(1, ColumnKind::Ip), QStringLiteral("192.0.2.20"));
    QCOMPARE(list.Model().Text(2, ColumnKind::Ip), QStringLiteral("192.0.2.100"));
}

QTEST_MAIN(TestMainWindowMenus)
#include "test_main_window_menus.moc"

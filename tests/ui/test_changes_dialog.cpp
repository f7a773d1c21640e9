// View > Changes... on the offscreen platform over a journal in a folder of the test's own: the
// changes newest first, and Undo's checks in the order the CLI's undo makes them (an old address
// not recorded; a mask and gateway proposed for a multicast move; not listed; not the newest change;
// the device elsewhere), each refusal or warning before anything is handed to the runner.
#include "app/strings.h"
#include "ui/common/message_box.h"
#include "ui/journal/CChangesDlg.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

namespace {

// A full set of static settings, mode included, so an undo that restores it has nothing to ask
// for. The default gateway lies in 192.0.2.x, as do the addresses that the tests pass with it.
JOURNAL_SETTINGS Static(const char* ip, const char* mask = "255.255.255.0",
                        const char* gateway = "192.0.2.1") {
    JOURNAL_SETTINGS settings;
    settings.mode = "static";
    settings.ip = ip;
    settings.mask = mask;
    settings.gateway = gateway;
    return settings;
}

// Leaves mode, mask and gateway unset. As the `before` side of a multicast change this makes the
// dialog propose a mask and gateway.
JOURNAL_SETTINGS OnlyAddress(const char* ip) {
    JOURNAL_SETTINGS settings;
    settings.ip = ip;
    return settings;
}

} // namespace

// Every way out of the dialog ends in a recorder: message boxes in m_messages, questions in
// m_questions, and calls to the runner in m_undone. A test writes changes with Write, opens the
// dialog with Dialog, selects a row, calls OnUndo and compares the recorders, so no box waits for
// a user and no device is touched.
class TestChangesDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsTheChangesNewestFirst();
    void undoChecksAsTheCliDoes_data();
    void undoChecksAsTheCliDoes();
    void multicastMoveGetsAProposedMaskAndGateway();

private:
    std::string Write(const char* mac, JournalPath path, JOURNAL_SETTINGS before, JOURNAL_SETTINGS after);
    // The dialog over the journal; the device of every MAC stands at `seenIp` (none when empty).
    std::unique_ptr<CChangesDlg> Dialog(const std::u16string& seenIp);
    int RowOf(const CChangesDlg& dialog, const std::string& id);

    // Declared before m_journal, so when the fixture is destroyed the journal goes first and its
    // folder is removed after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CJournal> m_journal;
    std::vector<uint16_t> m_messages;
    std::vector<uint16_t> m_questions;
    // The reply to every question of a test. It is read when the question is asked, so it has to
    // be set before OnUndo.
    bool m_answer = true;
    // The entry's id and the values handed over for it. It stays empty when a check refuses or the
    // user stops.
    std::vector<std::pair<std::string, UNDO_VALUES>> m_undone;
};

// Qt Test runs this before each test function and each data row on the same object, so whatever
// the last run recorded has to be cleared here.
void TestChangesDialog::init() {
    // Table texts such as "Confirmed" are compared literally, so the language is fixed first.
    SelectLanguage(9);
    m_dir = std::make_unique<QTemporaryDir>();
    m_journal = std::make_unique<CJournal>(m_dir->path().toStdString());
    m_messages.clear();
    m_questions.clear();
    m_undone.clear();
    m_answer = true;
    SetMessageBoxHook([this](uint16_t id, const QString&) { m_messages.push_back(id); });
}

void TestChangesDialog::cleanup() {
    // The hook captures `this`, so it must not stay installed once the fixture object is gone.
    SetMessageBoxHook({});
}

std::string TestChangesDialog::Write(const char* mac, JournalPath path, JOURNAL_SETTINGS before,
                                     JOURNAL_SETTINGS after) {
    JOURNAL_CHANGE change;
    change.mac = mac;
    change.name = "nvr";
    change.path = path;
    change.before = std::move(before);
    change.after = std::move(after);
    std::string id, error;
    // QVERIFY returns without a value and so cannot stand in a function that returns a string.
    // qFatal ends the whole program instead, as no test makes sense without its change.
    if (!m_journal->RecordWrite(change, id, error)) {
        qFatal("%s", error.c_str());
    }
    return id;
}

std::unique_ptr<CChangesDlg> TestChangesDialog::Dialog(const std::u16string& seenIp) {
    // The lookup captures seenIp by value because it can run long after this call:
    // undoChecksAsTheCliDoes passes a temporary string that is gone before OnUndo.
    auto dialog = std::make_unique<CChangesDlg>(
        *m_journal,
        [seenIp](const std::string&, std::u16string& ip) {
            ip = seenIp;
            return !seenIp.empty();
        },
        [this](QWidget&, const JOURNAL_ENTRY& entry, const UNDO_VALUES& undo) {
            // Only notes the call. The journal gets no new entry from an undo in these tests.
            m_undone.emplace_back(entry.id, undo);
        });
    dialog->SetQuestion([this](QWidget&, StringId id, const QString&) {
        m_questions.push_back(id);
        return m_answer;
    });
    return dialog;
}

int TestChangesDialog::RowOf(const CChangesDlg& dialog, const std::string& id) {
    // Takes the index in Listed() as the table row, so the two must keep the same order.
    for (size_t row = 0; row < dialog.Listed().size(); ++row) {
        if (dialog.Listed()[row].id == id) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void TestChangesDialog::listsTheChangesNewestFirst() {
    const std::string first =
        Write("00:11:22:33:44:01", JournalPath::Web, Static("192.0.2.10"), Static("192.0.2.11"));
    const std::string second =
        Write("00:11:22:33:44:02", JournalPath::Multicast, OnlyAddress("198.51.100.5"), Static("192.0.2.12"));
    std::string error;
    // Only the first change gets an outcome. The second keeps none, which the State column shows
    // as "Unknown".
    QVERIFY(m_journal->RecordOutcome(first, JournalOutcome::Confirmed, error));
    const auto dialog = Dialog(u"192.0.2.11");
    QTableWidget* table = dialog->Table();
    QCOMPARE(table->rowCount(), 2);
    // The change written last stands in row 0.
    QCOMPARE(dialog->Listed()[0].id, second);
    QCOMPARE(table->item(0, CChangesDlg::ColBefore)->text(), QStringLiteral("198.51.100.5"));
    QCOMPARE(table->item(0, CChangesDlg::ColAfter)->text(), QStringLiteral("192.0.2.12"));
    QCOMPARE(table->item(0, CChangesDlg::ColPath)->text(), QStringLiteral("Multicast"));
    QCOMPARE(table->item(0, CChangesDlg::ColState)->text(), QStringLiteral("Unknown"));
    QCOMPARE(table->item(1, CChangesDlg::ColState)->text(), QStringLiteral("Confirmed"));
    QVERIFY(table->item(1, CChangesDlg::ColDevice)->text().contains(QLatin1String("00:11:22:33:44:01")));
    QVERIFY(!dialog->UndoButton()->isEnabled()); // nothing selected
    table->selectRow(1);
    QVERIFY(dialog->UndoButton()->isEnabled());
}

// Each row runs against the same two changes of one device, .10 to .20 and then .20 to .21. A
// seenIp of .21 is thus where the newer change left it, while .99 fits neither.
void TestChangesDialog::undoChecksAsTheCliDoes_data() {
    QTest::addColumn<QString>("seenIp");
    QTest::addColumn<bool>("undoOlder"); // the older of two changes of the device
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<int>>("questions");
    QTest::addColumn<QList<int>>("messages");
    QTest::addColumn<bool>("undone");
    using L = QList<int>;
    QTest::newRow("newest, where the change put it") << "192.0.2.21" << false << true << L{} << L{} << true;
    // A refusal is a message, not a question, so the `answer` column has no effect here.
    QTest::newRow("not listed") << "" << false << true << L{} << L{IDS_UNDO_NOT_LISTED} << false;
    QTest::newRow("elsewhere, user goes on")
        << "192.0.2.99" << false << true << L{IDS_UNDO_ELSEWHERE} << L{} << true;
    QTest::newRow("elsewhere, user stops")
        << "192.0.2.99" << false << false << L{IDS_UNDO_ELSEWHERE} << L{} << false;
    // The device is also elsewhere for the older change (.21, not .20), but stopping at the first
    // question means the second is never asked.
    QTest::newRow("not the newest, user stops")
        << "192.0.2.21" << true << false << L{IDS_UNDO_NOT_NEWEST} << L{} << false;
    // The older change put the device at .20; it stands at .21 now: both warnings.
    QTest::newRow("not the newest and elsewhere, user goes on")
        << "192.0.2.21" << true << true << L{IDS_UNDO_NOT_NEWEST, IDS_UNDO_ELSEWHERE} << L{} << true;
}

void TestChangesDialog::undoChecksAsTheCliDoes() {
    QFETCH(QString, seenIp);
    QFETCH(bool, undoOlder);
    QFETCH(bool, answer);
    QFETCH(QList<int>, questions);
    QFETCH(QList<int>, messages);
    QFETCH(bool, undone);
    const std::string older =
        Write("00:11:22:33:44:01", JournalPath::Web, Static("192.0.2.10"), Static("192.0.2.20"));
    // The same MAC as above, written with dashes. The journal has to treat both spellings as one
    // device, or the older change would not raise IDS_UNDO_NOT_NEWEST.
    const std::string newer =
        Write("00-11-22-33-44-01", JournalPath::Web, Static("192.0.2.20"), Static("192.0.2.21"));
    m_answer = answer;
    const auto dialog = Dialog(seenIp.toStdU16String());
    const std::string id = undoOlder ? older : newer;
    dialog->Table()->selectRow(RowOf(*dialog, id));
    dialog->OnUndo();
    // Compares the order as well as the ids, which pins the sequence of the checks.
    QCOMPARE(QList<int>(m_questions.begin(), m_questions.end()), questions);
    QCOMPARE(QList<int>(m_messages.begin(), m_messages.end()), messages);
    // Must come before m_undone[0] is read: a failed QCOMPARE leaves the function, so the element
    // exists below.
    QCOMPARE(m_undone.size(), size_t{undone ? 1u : 0u});
    if (undone) {
        QCOMPARE(m_undone[0].first, id);
        // An undo goes back to the `before` of the chosen entry, not of the newest one: .10 for
        // the older change, .20 for the newer.
        QCOMPARE(m_undone[0].second.values.ip,
                 (Octets{192, 0, 2, static_cast<uint8_t>(undoOlder ? 10 : 20)}));
    }
}

void TestChangesDialog::multicastMoveGetsAProposedMaskAndGateway() {
    const std::string moved =
        Write("00:11:22:33:44:03", JournalPath::Multicast, OnlyAddress("198.51.100.5"), Static("192.0.2.30"));
    const std::string unknown = Write("00:11:22:33:44:04", JournalPath::Multicast, {}, Static("192.0.2.31"));
    const auto dialog = Dialog(u"192.0.2.30");
    // Stays empty if the dialog never asks for confirmation, which the QVERIFY after OnUndo
    // catches.
    std::optional<std::pair<Octets, Octets>> proposed;
    dialog->SetValuesConfirm([&](QWidget&, const QString& ip, Octets& mask, Octets& gateway) {
        proposed.emplace(mask, gateway);
        // QCOMPARE returns without a value on failure, which the outer lambda, returning bool,
        // does not allow. Inside its own lambda a mismatch is still recorded and the handler goes
        // on.
        [&] { QCOMPARE(ip, QStringLiteral("198.51.100.5")); }();
        gateway = {198, 51, 100, 254}; // the user corrects the gateway
        return true;
    });
    dialog->Table()->selectRow(RowOf(*dialog, moved));
    dialog->OnUndo();
    QVERIFY(proposed);
    QCOMPARE(proposed->first, (Octets{255, 255, 255, 0}));
    QCOMPARE(proposed->second, (Octets{198, 51, 100, 1}));
    QCOMPARE(m_undone.size(), size_t{1});
    QVERIFY(m_undone[0].second.Complete());
    // The handler's edit through the reference must reach the runner, so .254 is expected here and
    // not the proposed .1.
    QCOMPARE(m_undone[0].second.values.gateway, (Octets{198, 51, 100, 254}));

    // A change that recorded no old address at all cannot be undone.
    dialog->Table()->selectRow(RowOf(*dialog, unknown));
    dialog->OnUndo();
    // The list holds this one message only, so the first undo showed none.
    QCOMPARE(m_messages, std::vector<uint16_t>{IDS_UNDO_NO_ADDRESS});
    QCOMPARE(m_undone.size(), size_t{1});
}

QTEST_MAIN(TestChangesDialog)
#include "test_changes_dialog.moc"

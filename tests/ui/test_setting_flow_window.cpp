// The main window's Setting flow on the offscreen platform: which device's Setting dialog a login
// opens, the Login dialog waiting for a multicast answer, and closing the window at every moment of
// the flow.
// Devices are simulated web servers on 127.0.0.1 (or a loopback port nobody listens on, for a
// device that does not answer on HTTP); the device commands are fakes that answer when told, so
// nothing is sent on any network.
#include "SimWebServer.h"
#include "app/strings.h"
#include "commands/CDeviceCommand.h"
#include "commands/CMulticastCommand.h"
#include "support/dialog_fixture.h"
#include "support/find_named.h"
#include "ui/common/message_box.h"
#include "ui/login/CLoginDlg.h"
#include "ui/settings/CSettingDlg.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>

using namespace dialog_test;

namespace {

constexpr char kMacA[] = "02:00:5e:10:00:0a";
constexpr char kMacB[] = "02:00:5e:10:00:0b";

// A device command that answers from a worker thread: at once when started with an answer set,
// or later when the test calls Answer.
class CScriptedCommand final : public CDeviceCommand {
public:
    enum class Script { Silent, Accept, Reject };
    explicit CScriptedCommand(Script script) : m_script(script) {}
    ~CScriptedCommand() override {
        Stop();
        Join();
    }

    bool Start() override {
        ++starts;
        Join();
        if (m_script == Script::Accept || m_script == Script::Reject) {
            const bool accept = m_script == Script::Accept;
            m_thread = std::thread([this, accept] { Answer(accept); });
        }
        return true;
    }
    std::thread::id GetThreadHandle() const override { return {}; }
    void OnReply(const DEVICE_RECORD&, bool) override {}
    void SetContext(ICommandContext*) override {}

    void Answer(bool accepted) {
        ForEachObserver([accepted](ICommandObserver& o) { o.OnAnswer(DEVICE_RECORD{}, accepted); });
    }
    void Join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    int starts = 0;

private:
    Script m_script;
    std::thread m_thread;
};

// What a Setting dialog runner saw: the page and the device it was opened for.
struct OPENED {
    int page;
    std::u16string mac;
    bool operator==(const OPENED&) const = default;
};

} // namespace

class TestSettingFlowWindow : public CDialogTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loginOpensTheSettingDialogOfItsOwnDevice();
    void loginDialogWaitsForTheMulticastAnswer_data();
    void loginDialogWaitsForTheMulticastAnswer();
    void aMovedDeviceIsSearchedForNowAndFiveSecondsLater();
    void closingAtAnyMomentEndsTheProgram_data();
    void closingAtAnyMomentEndsTheProgram();

private:
    // A window listing device A (web server at `portA`) and device B (at `portB`), this computer at
    // 127.0.0.1; its flows start commands made by `script`.
    void MakeWindow(int portA, int portB, CScriptedCommand::Script script);
    void Select(const char* mac);
    // The Login dialog's part without its widgets: log in with these credentials and wait for the
    // multicast answer when there is one.
    void LoginWith(std::u16string password);

    std::unique_ptr<MAIN_WINDOW> m_main;
    std::deque<std::shared_ptr<CScriptedCommand>> m_commands; // every command made, held to the end
    std::vector<std::u16string> m_logins;                     // the device of every Login dialog, by MAC
    std::vector<OPENED> m_opened;
};

void TestSettingFlowWindow::init() {
    m_logins.clear();
    m_opened.clear();
    SetUpCase(SimNetworkSettings{});
}

void TestSettingFlowWindow::cleanup() {
    m_main.reset();
    m_commands.clear();
    TearDownCase();
    CMulticastCommand::SetListenPeriod(CMulticastCommand::kListenPeriod);
}

void TestSettingFlowWindow::MakeWindow(int portA, int portB, CScriptedCommand::Script script) {
    m_main = std::make_unique<MAIN_WINDOW>(std::array<int32_t, 4>{127, 0, 0, 1});
    m_main->window->SetCommandFactories(
        [this, script] { return m_commands.emplace_back(std::make_shared<CScriptedCommand>(script)); },
        [this] {
            return m_commands.emplace_back(
                std::make_shared<CScriptedCommand>(CScriptedCommand::Script::Accept));
        });
    m_main->window->SettingFlow().SetSettingDialogRunner([this](QWidget&, CSettingFlow& flow, int page) {
        m_opened.push_back({page, flow.Device().GetMac()});
    });
    m_main->window->Notify(ReplyRecord("A", "127.0.0.1", kMacA, portA, 1));
    m_main->window->Notify(ReplyRecord("B", "127.0.0.1", kMacB, portB, 2));
}

void TestSettingFlowWindow::Select(const char* mac) {
    CDeviceListView& list = m_main->window->List();
    list.SelectRow(list.Model().FindRowByMac(QString::fromLatin1(mac)));
    m_main->window->OnListClick();
}

void TestSettingFlowWindow::LoginWith(std::u16string password) {
    m_main->window->SettingFlow().SetLoginDialogRunner([this, password](QWidget&, CSettingFlow& flow) {
        m_logins.push_back(flow.Device().GetMac());
        return flow.LoginAndWait(u"admin", password) == CSettingFlow::Answer::Accepted;
    });
}

// A web login opens the page of the entry, a multicast one the Network page; each for the device
// that was logged in to.
void TestSettingFlowWindow::loginOpensTheSettingDialogOfItsOwnDevice() {
    MakeWindow(m_device->Port(), DeadLoopbackPort(), CScriptedCommand::Script::Accept);
    LoginWith(u"s3cret");
    Select(kMacA);
    FindNamed<QAction>(*m_main->window, "upnpAction")->trigger();
    Select(kMacB);
    FindNamed<QAction>(*m_main->window, "upnpAction")->trigger();
    QVERIFY(m_opened == (std::vector<OPENED>{{0, u"02:00:5e:10:00:0a"}, {1, u"02:00:5e:10:00:0b"}}));
    QVERIFY(m_messages.empty());
    QCOMPARE(m_commands.size(), size_t{1}); // only B needed the multicast login
}

void TestSettingFlowWindow::loginDialogWaitsForTheMulticastAnswer_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("opens");
    QTest::newRow("accepted late") << QStringLiteral("accept") << 0 << true;
    QTest::newRow("refused late") << QStringLiteral("refuse") << int(IDS_INVALID_LOGIN) << false;
    QTest::newRow("never answered") << QStringLiteral("none") << int(IDS_NO_ANSWER) << false;
    QTest::newRow("cancelled while waiting") << QStringLiteral("cancel") << 0 << false;
}

// A device reached only by multicast answers its login a while after OK, or never. The real Login
// dialog stays up, busy with Cancel, until the answer or the end of the listening period (shortened
// here): an acceptance opens the Network page of that device; a refusal or silence shows its
// message and leaves the dialog ready for another try. Cancel ends the wait at once, and an answer
// that comes after it reaches nothing.
void TestSettingFlowWindow::loginDialogWaitsForTheMulticastAnswer() {
    QFETCH(QString, answer);
    QFETCH(int, message);
    QFETCH(bool, opens);
    CMulticastCommand::SetListenPeriod(std::chrono::milliseconds(300));
    const int dead = DeadLoopbackPort();
    MakeWindow(dead, dead, CScriptedCommand::Script::Silent);
    bool waited = false;
    bool openAfter = false;
    int logins = 0;
    CModalDriver driver([&](QWidget* modal) {
        auto* login = qobject_cast<CLoginDlg*>(modal);
        if (!login) {
            return;
        }
        ++logins;
        login->UserEdit()->setText(QStringLiteral("admin"));
        login->PasswordEdit()->setText(QStringLiteral("s3cret"));
        QTest::mouseClick(login->OkButton(), Qt::LeftButton);
        QTRY_COMPARE(m_commands.size(), size_t{1});
        QTest::qWait(answer == QStringLiteral("none") ? 100 : 1000); // the device takes its time
        waited = login->isVisible() && login->IsBusy() && login->CancelButton()->isEnabled();
        if (answer == QStringLiteral("cancel")) {
            QTest::mouseClick(login->CancelButton(), Qt::LeftButton);
            std::thread late([this] { m_commands.back()->Answer(true); });
            late.join();
            return;
        }
        if (answer != QStringLiteral("none")) {
            std::thread device(
                [this, &answer] { m_commands.back()->Answer(answer == QStringLiteral("accept")); });
            device.join();
        }
        WaitUntilIdle(*login);
        openAfter = login->isVisible() && !login->IsBusy() && login->OkButton()->isEnabled();
        if (openAfter) {
            QTest::mouseClick(login->CancelButton(), Qt::LeftButton);
        }
    });
    Select(kMacA);
    m_main->window->OnSetting();
    QTest::qWait(50); // anything still posted to the window arrives
    QVERIFY(waited);
    QCOMPARE(logins, 1);
    const std::vector<OPENED> opened =
        opens ? std::vector<OPENED>{{1, u"02:00:5e:10:00:0a"}} : std::vector<OPENED>{};
    QVERIFY(m_opened == opened);
    const std::vector<uint16_t> messages =
        message ? std::vector<uint16_t>{uint16_t(message)} : std::vector<uint16_t>{};
    QCOMPARE(m_messages, messages);
    QCOMPARE(openAfter, message != 0);
    QVERIFY(!m_main->window->SettingFlow().Flow()->Busy()); // no wait is left running
}

// The network command's answer comes from its worker; the window searches from its own thread at
// once, and once more from a timer after the pause, the worker long gone.
void TestSettingFlowWindow::aMovedDeviceIsSearchedForNowAndFiveSecondsLater() {
    MakeWindow(DeadLoopbackPort(), DeadLoopbackPort(), CScriptedCommand::Script::Silent);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_main->window->SettingFlow()
                .MakeFlow(*m_main->context.m_pCurrentDevice)
                ->ApplyMulticast(NETWORK_VALUES{}));
    QTRY_COMPARE(m_main->searches, 1);
    m_commands.back()->Join();
    QTest::qWait(1000);
    QCOMPARE(m_main->searches, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->searches, 2, 10000);
    QVERIFY(clock.elapsed() >= CSearchAgain::kSecondSearchAfter.count());
}

void TestSettingFlowWindow::closingAtAnyMomentEndsTheProgram_data() {
    QTest::addColumn<QString>("moment");
    for (const char* moment : {"search", "web request", "multicast login refused",
                               "waiting for the multicast answer", "two searches after a move"}) {
        QTest::newRow(moment) << QString::fromLatin1(moment);
    }
}

// The window runs modally as the program runs it; when the moment is reached, a close request goes
// to the window. Its modal loop must end, with every dialog of the flow, and every worker must be
// let go. Bounds are generous: a hang, not a slow second, is the fault looked for.
void TestSettingFlowWindow::closingAtAnyMomentEndsTheProgram() {
    QFETCH(QString, moment);
    const int dead = DeadLoopbackPort();
    const bool web = moment == QStringLiteral("web request");
    if (web) {
        SimWebBehaviour trickle;
        trickle.trickle = std::chrono::milliseconds(200);
        m_device->SetBehaviour(trickle);
    }
    MakeWindow(web ? m_device->Port() : dead, dead,
               moment == QStringLiteral("multicast login refused") ? CScriptedCommand::Script::Reject
                                                                   : CScriptedCommand::Script::Silent);
    CMainWindow& window = *m_main->window;
    CFakeSearch* search = nullptr;
    if (moment == QStringLiteral("search")) {
        window.Seams().makeSearch = [&search] {
            // Reports the same device again and again from a worker until stopped.
            auto made = std::make_unique<CFakeSearch>();
            made->repeatOnStart = ReplyRecord("Busy", "127.0.0.1", "02:00:5e:10:00:0c");
            made->stopEndsWorker = true;
            search = made.get();
            return made;
        };
    }

    // Real Login dialogs (the request runs in them), filled and confirmed as they come up.
    int logins = 0;
    CModalDriver driver([&](QWidget* modal) {
        if (auto* login = qobject_cast<CLoginDlg*>(modal)) {
            ++logins;
            login->UserEdit()->setText(QStringLiteral("admin"));
            login->PasswordEdit()->setText(QStringLiteral("s3cret"));
            QTest::mouseClick(login->OkButton(), Qt::LeftButton);
        }
    });
    bool closeRequested = false;
    QElapsedTimer sinceClose;
    const auto requestClose = [&] {
        if (!closeRequested) {
            closeRequested = true;
            sinceClose.start();
            window.close();
        }
    };

    // When the moment has come.
    const auto reached = [&]() -> bool {
        if (moment == QStringLiteral("search")) {
            return search && search->notified > 10;
        }
        if (web) {
            auto* login = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
            return login && login->IsBusy() && !m_device->Requests().empty();
        }
        if (moment == QStringLiteral("multicast login refused")) {
            return logins == 1 && !m_messages.empty(); // the Login dialog is up again
        }
        if (moment == QStringLiteral("waiting for the multicast answer")) {
            auto* login = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
            return login && login->IsBusy() && !m_commands.empty();
        }
        if (moment == QStringLiteral("two searches after a move")) {
            return m_main->searches >= 2; // the start-up pass and the command's first
        }
        return false;
    };
    QTimer poll;
    connect(&poll, &QTimer::timeout, &window, [&] {
        if (reached()) {
            requestClose();
        }
    });
    poll.start(5);

    QTimer::singleShot(0, &window, [&] {
        if (moment == QStringLiteral("search")) {
            return; // the start-up search is the moment
        }
        if (moment == QStringLiteral("two searches after a move")) {
            // What an apply by multicast leaves behind: the command's answer makes the window search
            // now and once more after a pause.
            window.SettingFlow()
                .MakeFlow(*m_main->context.m_pCurrentDevice)
                ->ApplyMulticast(NETWORK_VALUES{});
            return;
        }
        Select(kMacA);
        window.OnSetting();
    });
    Select(kMacA);
    window.RunUntilClosed();
    poll.stop();
    QVERIFY(closeRequested);
    QVERIFY(!QApplication::activeModalWidget());
    for (const auto& command : m_commands) {
        command->Join(); // returns: no worker waits for the window any more
    }
    m_main->window.reset(); // the program's end: the window, its flow and its search go
    const qint64 ms = sinceClose.elapsed();
    QVERIFY2(ms < 5000, qPrintable(QStringLiteral("%1 ms from the close request to the end").arg(ms)));
}

QTEST_MAIN(TestSettingFlowWindow)
#include "test_setting_flow_window.moc"

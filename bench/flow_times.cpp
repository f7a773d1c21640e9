// Times of the Setting flow in the real main window and dialogs (offscreen platform), against a
// simulated device web server on 127.0.0.1 that trickles its answers a byte every 200 ms; nothing
// leaves the loopback interface.
//   bench_flow_times [runs]        default 10
// Reports, each as median and worst over the runs:
//   stall        longest gap between two ticks of a 5 ms timer on the window thread while a search
//                worker reports 5,000 devices and a login to the trickling device runs   goal <= 50 ms
//   cancel       from a click on Cancel to the end of the login request in flight        goal <= 200 ms
//   close <m>    from a close request to the main window to the end of its modal loop, with its
//                flow, dialogs and search gone, at each moment m                          goal <= 1000 ms
//                (search; web request; multicast login refused: the device's web server is gone,
//                the multicast answer refuses and the Login dialog is up again; multicast
//                answer wait: the Login dialog is busy until a silent device's answer; two
//                searches after a move)
#include "app/CAppContext.h"
#include "app/strings.h"
#include "commands/CDeviceCommand.h"
#include "support/sim_device.h"
#include "ui/common/message_box.h"
#include "ui/login/CLoginDlg.h"
#include "ui/main/CMainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

DEVICE_RECORD Device(int n, int port) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:00:5e:%02x:%02x:%02x", (n >> 16) & 255, (n >> 8) & 255, n & 255);
    return sim_device::ReplyRecord("NVR " + std::to_string(n), "127.0.0.1", mac, port);
}

// Reports `count` distinct devices from a worker, as fast as the window takes them.
class CBurstSearch final : public ISearch {
public:
    CBurstSearch(int count, int port) : m_count(count), m_port(port) {}
    ~CBurstSearch() override {
        m_stop = true;
        if (m_worker.joinable())
            m_worker.join();
    }
    bool Start() override {
        if (m_worker.joinable())
            return true;
        m_worker = std::thread([this] {
            for (int n = 1; n <= m_count && !m_stop; ++n)
                for (IObserver* observer : m_observers)
                    observer->Notify(Device(n, m_port));
            done = true;
        });
        return true;
    }
    void Stop() override { m_stop = true; }
    void AddObserver(IObserver* observer) override { m_observers.push_back(observer); }
    void NotifyObservers(DEVICE_RECORD&) override {}
    std::u16string GetName() const override { return u"Burst"; }
    int32_t GetThreadCount() const override { return m_worker.joinable() ? 1 : 0; }
    // Nothing here waits: the benchmark ends the worker itself.
    bool WaitIdleUntil(std::chrono::steady_clock::time_point, std::stop_token) override {
        return GetThreadCount() == 0;
    }
    void SetBrandList(std::vector<std::u16string>) override {}
    std::atomic<bool> done{false};

private:
    int m_count;
    int m_port;
    std::vector<IObserver*> m_observers;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

// A command that never answers, that refuses the login at once from its worker, or that reports
// the network command's answer (the window then searches, and searches again after a pause).
class CQuietCommand final : public CDeviceCommand {
public:
    enum class Mode { Silent, Refuse, Move };
    explicit CQuietCommand(Mode mode) : m_mode(mode) {}
    ~CQuietCommand() override {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Start() override {
        if (m_thread.joinable())
            m_thread.join();
        if (m_mode == Mode::Refuse)
            m_thread = std::thread(
                [this] { ForEachObserver([](ICommandObserver& o) { o.OnAnswer(DEVICE_RECORD{}, false); }); });
        if (m_mode == Mode::Move)
            m_thread = std::thread(
                [this] { ForEachObserver([](ICommandObserver& o) { o.OnAnswer(DEVICE_RECORD{}, true); }); });
        return true;
    }
    std::thread::id GetThreadHandle() const override { return {}; }
    void OnReply(const DEVICE_RECORD&, bool) override {}
    void SetContext(ICommandContext*) override {}
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Mode m_mode;
    std::thread m_thread;
};

struct RUN {
    double stallMs = 0;
    double cancelMs = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One window with the burst search and a login to the trickling device; the login is cancelled
// once the search has listed everything.
RUN StallAndCancel(SimWebServer& device) {
    CAppContext context;
    std::deque<std::shared_ptr<CQuietCommand>> commands;
    RUN run;
    auto* burst = static_cast<CBurstSearch*>(nullptr);
    {
        CMainWindow window(&context);
        window.Seams().readLocalAddress = [](Octets& o) { o = {127, 0, 0, 1}; };
        window.SetCommandFactories(
            [&] {
                return commands.emplace_back(std::make_shared<CQuietCommand>(CQuietCommand::Mode::Silent));
            },
            {});
        window.Seams().makeSearch = [&] {
            auto made = std::make_unique<CBurstSearch>(5000, device.Port());
            burst = made.get();
            return made;
        };
        QElapsedTimer clock;
        qint64 last = -1;
        qint64 worst = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (last >= 0)
                worst = std::max(worst, now - last);
            last = now;
        });
        QTimer driver;
        bool started = false;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* login = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
            if (!started && window.List().RowCount() > 0) {
                started = true;
                window.List().SelectRow(0);
                window.OnListClick();
                QTimer::singleShot(0, &window, [&] { window.OnSetting(); });
                return;
            }
            if (login && !login->IsBusy() && login->OkButton()->isEnabled() &&
                login->UserEdit()->text().isEmpty()) {
                login->UserEdit()->setText(QStringLiteral("admin"));
                login->PasswordEdit()->setText(QStringLiteral("s3cret"));
                login->OkButton()->click();
                return;
            }
            if (login && login->IsBusy() && burst && burst->done) {
                QElapsedTimer cancel;
                cancel.start();
                login->CancelButton()->click();
                run.cancelMs = double(cancel.nsecsElapsed()) / 1e6;
                run.stallMs = double(worst);
                window.close();
            }
        });
        clock.start();
        tick.start(5);
        driver.start(20);
        window.RunUntilClosed();
    }
    return run;
}

// What the window meets at one moment of closing.
struct MOMENT {
    const char* name;
    std::function<void(CMainWindow&)> begin;        // sets the moment up, once the window runs
    std::function<bool(CMainWindow&, int)> reached; // given the Login dialogs filled so far
    CQuietCommand::Mode command = CQuietCommand::Mode::Silent;
    bool trickle = false; // one device, the trickling web server (else 5,000 of them)
    bool deadWeb = false; // the listed devices' web port answers nobody: the login goes by multicast
};

// Closes the window when the moment is reached, after `begin` has set it up; the time from the
// close request to the window's end (its destructor included).
double CloseAt(SimWebServer& device, const MOMENT& m) {
    CAppContext context;
    std::deque<std::shared_ptr<CQuietCommand>> commands;
    QElapsedTimer sinceClose;
    const int port = m.deadWeb ? sim_device::DeadLoopbackPort() : device.Port();
    {
        auto window = std::make_unique<CMainWindow>(&context);
        CMainWindow& w = *window;
        const auto requestClose = [&] {
            if (!sinceClose.isValid()) {
                sinceClose.start();
                w.close();
            }
        };
        window->Seams().readLocalAddress = [](Octets& o) { o = {127, 0, 0, 1}; };
        window->SetCommandFactories(
            [&] { return commands.emplace_back(std::make_shared<CQuietCommand>(m.command)); },
            [&] { return commands.emplace_back(std::make_shared<CQuietCommand>(m.command)); });
        window->Seams().makeSearch = [&] {
            return std::make_unique<CBurstSearch>(m.trickle ? 1 : 5000, port);
        };
        int logins = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (auto* login = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
                login && !login->IsBusy() && login->UserEdit()->text().isEmpty()) {
                ++logins;
                login->UserEdit()->setText(QStringLiteral("admin"));
                login->PasswordEdit()->setText(QStringLiteral("s3cret"));
                login->OkButton()->click();
            }
            if (m.reached(w, logins))
                requestClose();
        });
        driver.start(5);
        QTimer::singleShot(100, window.get(), [&] { m.begin(w); });
        window->RunUntilClosed();
        for (const auto& command : commands)
            command->Join();
        window.reset();
    }
    return double(sinceClose.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    SelectLanguage(9);
    SetMessageBoxHook([](uint16_t, const QString&) {});
    SimWebServer device("admin", "s3cret", sim_device::LoopbackSettings());
    std::string error;
    if (!device.Start("127.0.0.1", 0, error)) {
        std::fprintf(stderr, "bench_flow_times: %s\n", error.c_str());
        return 1;
    }
    SimWebBehaviour trickle;
    trickle.trickle = std::chrono::milliseconds(200);
    device.SetBehaviour(trickle);

    std::vector<double> stall, cancel;
    for (int i = 0; i < runs; ++i) {
        const RUN run = StallAndCancel(device);
        stall.push_back(run.stallMs);
        cancel.push_back(run.cancelMs);
    }
    std::printf("stall      median %7.1f ms  worst %7.1f ms   (goal <= 50)\n", Median(stall),
                *std::max_element(stall.begin(), stall.end()));
    std::printf("cancel     median %7.1f ms  worst %7.1f ms   (goal <= 200)\n", Median(cancel),
                *std::max_element(cancel.begin(), cancel.end()));

    const auto selectAndSet = [](CMainWindow& w) {
        w.List().SelectRow(0);
        w.OnListClick();
        w.OnSetting();
    };
    const MOMENT moments[] = {
        {"search", [](CMainWindow&) {}, [](CMainWindow& w, int) { return w.List().RowCount() > 100; }},
        {"web request", selectAndSet,
         [](CMainWindow&, int) {
             auto* login = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
             return login && login->IsBusy();
         },
         CQuietCommand::Mode::Silent, true},
        // The Login dialog is ready again: the try was refused by multicast.
        {"multicast login refused", selectAndSet,
         [](CMainWindow&, int logins) {
             auto* login = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
             return logins >= 1 && login && !login->IsBusy();
         },
         CQuietCommand::Mode::Refuse, true, true},
        {"multicast answer wait", selectAndSet,
         [](CMainWindow&, int logins) {
             auto* login = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
             return logins >= 1 && login && login->IsBusy();
         },
         CQuietCommand::Mode::Silent, true, true},
        {"two searches after a move",
         [](CMainWindow& w) {
             w.SettingFlow().MakeFlow(*w.Context()->m_pCurrentDevice)->ApplyMulticast(NETWORK_VALUES{});
         },
         [](CMainWindow&, int) { return true; }, CQuietCommand::Mode::Move},
    };
    for (const MOMENT& m : moments) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i)
            times.push_back(CloseAt(device, m));
        std::printf("close %-26s median %7.1f ms  worst %7.1f ms   (goal <= 1000)\n", m.name, Median(times),
                    *std::max_element(times.begin(), times.end()));
    }
    return 0;
}

// What the dialog tests share: device records as a search delivers them, a main window that never
// searches the network, a device command that sends nothing, and a driver that acts on each modal
// dialog as it comes up (a modal dialog runs its own event loop, so the test acts from a timer).
#pragma once

#include "app/CAppContext.h"
#include "commands/IDeviceCommand.h"
#include "discovery/ISearch.h"
#include "support/sim_device.h"
#include "ui/main/CMainWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dialog_test {

using sim_device::DeadLoopbackPort;
using sim_device::ReplyRecord;

// Counts the passes the window starts; reports nothing.
class CCountingSearch final : public ISearch {
public:
    explicit CCountingSearch(int& starts) : m_starts(starts) {}
    bool Start() override {
        ++m_starts;
        return true;
    }
    void Stop() override {}
    void AddObserver(IObserver*) override {}
    void NotifyObservers(DEVICE_RECORD&) override {}
    std::u16string GetName() const override { return u"Counting"; }
    int32_t GetThreadCount() const override { return 0; }
    void SetBrandList(std::vector<std::u16string>) override {}

private:
    int& m_starts;
};

// A device command that records what the dialog asks of it and sends nothing.
class CFakeCommand final : public IDeviceCommand {
public:
    void AddObserver(ICommandObserver* observer) override { observers.push_back(observer); }
    bool Start() override {
        ++starts;
        return true;
    }
    void Stop() override {}
    bool IsStopped() const override { return false; }
    std::thread::id GetThreadHandle() const override { return {}; }
    void OnReply(const DEVICE_RECORD&, bool) override {}
    void SetContext(ICommandContext* value) override { context = value; }
    void RemoveObserver(ICommandObserver*) override {}

    ICommandContext* context = nullptr;
    std::vector<ICommandObserver*> observers;
    int starts = 0;
};

// Waits until the dialog's web request has ended (it says so with its idle signal).
template <class Dialog> void WaitUntilIdle(Dialog& dialog) {
    if (!dialog.IsBusy()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(&dialog, &Dialog::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a stuck request fails the test, not the run
    loop.exec();
}

// The main window as the dialogs see it: its list, its same-subnet flag and its StartSearch, with
// this computer's address fixed and a search that only counts.
struct MAIN_WINDOW {
    explicit MAIN_WINDOW(std::array<int32_t, 4> local) {
        context.AddBrand(u"Halvorn");
        window = std::make_unique<CMainWindow>(&context);
        window->SetSearchFactory([this] { return std::make_unique<CCountingSearch>(searches); });
        window->SetLocalAddressReader([local](Octets& octets) { octets = local; });
    }

    // Lists the device, then selects its row and clicks it, as the user does before Setting.
    void ListAndSelect(const DEVICE_RECORD& record) {
        window->Notify(record);
        const int row = window->List().Model().FindRowByMac(QString::fromStdU16String(record.GetMac()));
        window->List().SelectRow(row);
        window->OnListClick();
    }

    CAppContext context;
    std::unique_ptr<CMainWindow> window;
    int searches = 0;
};

// Calls the handler once for every modal dialog that comes up, from a timer that also runs inside
// the dialogs' own event loops.
class CModalDriver : public QObject {
public:
    using Handler = std::function<void(QWidget* dialog)>;

    explicit CModalDriver(Handler handler) : m_handler(std::move(handler)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != m_last && modal->isVisible()) {
                m_last = modal;
                m_handler(modal);
            }
        });
        m_timer.start(10);
    }

private:
    Handler m_handler;
    QTimer m_timer;
    QPointer<QWidget> m_last; // cleared when that dialog is destroyed
};

} // namespace dialog_test

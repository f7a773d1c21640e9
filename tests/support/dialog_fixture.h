// What the dialog tests share: device records as a search delivers them, a main window that never
// searches the network, a case set-up with a device command that sends nothing and a simulated
// device web server, and a driver that acts on each modal dialog as it comes up (a modal dialog runs
// its own event loop, so the test acts from a timer).
#pragma once

#include "SimWebServer.h"
#include "app/CAppContext.h"
#include "app/strings.h"
#include "support/fake_command.h"
#include "support/fake_search.h"
#include "support/sim_device.h"
#include "ui/common/message_box.h"
#include "ui/main/CMainWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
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
// this computer's address fixed and a search that only counts its passes.
struct MAIN_WINDOW {
    explicit MAIN_WINDOW(std::array<int32_t, 4> local) {
        context.AddBrand(u"Halvorn");
        window = std::make_unique<CMainWindow>(&context);
        window->Seams().makeSearch = [this] {
            auto search = std::make_unique<CFakeSearch>();
            search->startTally = &searches;
            return search;
        };
        window->Seams().readLocalAddress = [local](Octets& octets) { octets = local; };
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

// The start and end of every case of a Login or Setting dialog test: English texts, message boxes
// recorded by their string id instead of shown, a fresh device command, and the device's web server
// on 127.0.0.1 with the user name "admin" and the password "s3cret".
class CDialogTest : public QObject {
protected:
    void SetUpCase(const SimNetworkSettings& settings) {
        SelectLanguage(9);
        m_messages.clear();
        m_command = std::make_shared<CFakeCommand>();
        m_commandsMade = 0;
        SetMessageBoxHook([this](uint16_t id, const QString&) { m_messages.push_back(id); });
        m_device = std::make_unique<SimWebServer>("admin", "s3cret", settings);
        std::string error;
        QVERIFY2(m_device->Start("127.0.0.1", 0, error), error.c_str());
    }
    void TearDownCase() {
        m_device.reset();
        SetMessageBoxHook({});
    }
    // What the window's command factory hands out: the one command, counted.
    std::shared_ptr<IDeviceCommand> MakeCommand() {
        ++m_commandsMade;
        return m_command;
    }

    std::unique_ptr<SimWebServer> m_device;
    std::vector<uint16_t> m_messages;
    std::shared_ptr<CFakeCommand> m_command;
    int m_commandsMade = 0;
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

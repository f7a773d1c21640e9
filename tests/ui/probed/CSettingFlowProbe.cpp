#include "ui/probed/CSettingFlowProbe.h"

#include "commands/CMulticastCommand.h"
#include "support/find_named.h"
#include "ui/common/CIPAddressEdit.h"
#include "ui/common/message_box.h"
#include "ui/journal/CChangesDlg.h"
#include "ui/login/CLoginDlg.h"
#include "ui/main/CMainWindow.h"
#include "ui/settings/CNetworkDlg.h"
#include "ui/settings/CSettingDlg.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>

CSettingFlowProbe::CSettingFlowProbe(CMainWindow& window) : QObject(&window), m_window(window) {
    bool listenGiven = false;
    const int listenMs = qEnvironmentVariableIntValue("TOVANIX_PROBE_LISTEN_MS", &listenGiven);
    if (listenGiven && listenMs > 0) {
        CMulticastCommand::SetListenPeriod(std::chrono::milliseconds(listenMs));
    }
    m_flows = qEnvironmentVariable("TOVANIX_PROBE_FLOW").split(u',', Qt::SkipEmptyParts);
    NextFlow();
    if (m_mac.isEmpty()) {
        return;
    }
    m_user = qEnvironmentVariable("TOVANIX_PROBE_USER");
    m_apply = qEnvironmentVariable("TOVANIX_PROBE_APPLY");
    m_applyIp = qEnvironmentVariable("TOVANIX_PROBE_APPLY_IP");
    m_applyGateway = qEnvironmentVariable("TOVANIX_PROBE_APPLY_GATEWAY");
    m_undoAt = qEnvironmentVariable("TOVANIX_PROBE_UNDO_AT");
    m_eventsPath = qEnvironmentVariable("TOVANIX_PROBE_EVENTS");

    // A message box would wait for a click that never comes; it is noted instead.
    SetMessageBoxHook([this](uint16_t id, const QString&) { Event(QStringLiteral("message %1").arg(id)); });
    connect(window.List().model(), &QAbstractItemModel::modelReset, this, [this] {
        m_listedIp.clear();
        Event(QStringLiteral("cleared"));
    });
    connect(&m_poll, &QTimer::timeout, this, &CSettingFlowProbe::OnPoll);
    m_poll.start(20);
}

// Takes the next flow of the list; the MAC stays empty when there is none (or it is malformed).
void CSettingFlowProbe::NextFlow() {
    ++m_flowIndex;
    m_entry.clear();
    m_mac.clear();
    m_started = false;
    m_logins = 0;
    m_quietSince.invalidate();
    if (m_flowIndex >= m_flows.size()) {
        return;
    }
    const QString& flow = m_flows[m_flowIndex];
    const qsizetype colon = flow.indexOf(u':');
    if (colon > 0) {
        m_entry = flow.left(colon);
        m_mac = flow.mid(colon + 1);
    }
}

// Runs from the window's event loop and from those of the modal dialogs alike.
void CSettingFlowProbe::OnPoll() {
    if (m_mac.isEmpty()) {
        return;
    }
    // The flow has shown its dialogs and ended (its wait for a multicast answer included).
    // The main window runs modally itself: only a dialog over it counts.
    QWidget* const active = QApplication::activeModalWidget();
    if (m_started && (!active || active == &m_window) && m_logins > 0) {
        if (!m_quietSince.isValid()) {
            m_quietSince.start();
        } else if (m_quietSince.elapsed() >= 2000 && m_flowIndex + 1 < m_flows.size()) {
            NextFlow();
            m_listedIp.clear();
        }
    } else {
        m_quietSince.invalidate();
    }
    const int row = m_window.List().Model().FindRowByMac(m_mac);
    if (row >= 0) {
        const QString ip = m_window.List().Model().Text(row, ColumnKind::Ip);
        if (!ip.isEmpty() && ip != m_listedIp) {
            m_listedIp = ip;
            if (m_firstIp.isEmpty()) {
                m_firstIp = ip;
            }
            Event(QStringLiteral("listed %1").arg(ip));
        }
        if (!m_started) {
            m_started = true;
            Event(QStringLiteral("flow %1:%2").arg(m_entry, m_mac));
            // The flow runs modal dialogs: start it from the event loop, not inside this poll.
            QTimer::singleShot(0, this, [this, row] { StartFlow(row); });
        }
    }
    PollUndo();
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == m_lastModal || !modal->isVisible()) {
        return;
    }
    m_lastModal = modal;
    if (auto* login = qobject_cast<CLoginDlg*>(modal)) {
        HandleLogin(*login);
    } else if (auto* setting = qobject_cast<CSettingDlg*>(modal)) {
        HandleSetting(*setting);
    } else if (auto* changes = qobject_cast<CChangesDlg*>(modal)) {
        HandleChanges(*changes);
    } else if (auto* question = qobject_cast<QMessageBox*>(modal)) {
        Event(QStringLiteral("question %1").arg(question->text()));
        question->done(QMessageBox::No);
    }
}

// Opens View > Changes once the last flow is over and the device is listed where it put it; ends
// the program once the undo has brought the device back to its first address.
void CSettingFlowProbe::PollUndo() {
    QWidget* const active = QApplication::activeModalWidget();
    const bool quiet = !active || active == &m_window;
    if (m_undo == Undo::Waiting && !m_undoAt.isEmpty() && m_flowIndex + 1 >= m_flows.size() && m_logins > 0 &&
        quiet && m_listedIp == m_undoAt) {
        m_undo = Undo::Opened;
        QTimer::singleShot(0, this, [this] { FindNamed<QAction>(m_window, "changesAction")->trigger(); });
    } else if (m_undo == Undo::Done && quiet && m_listedIp == m_firstIp) {
        m_undo = Undo::Waiting;
        m_undoAt.clear();
        QTimer::singleShot(0, &m_window, &QWidget::close);
    }
}

namespace {
// The dialogs do their web work on a worker and say when it has ended.
template <class Dialog> void WaitUntilIdle(Dialog& dialog) {
    if (!dialog.IsBusy()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(&dialog, &Dialog::idle, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

void CSettingFlowProbe::StartFlow(int row) {
    m_window.List().SelectRow(row);
    m_window.OnListClick();
    if (m_entry == QStringLiteral("upnp")) {
        FindNamed<QAction>(m_window, "upnpAction")->trigger();
    } else if (m_entry == QStringLiteral("network")) {
        FindNamed<QAction>(m_window, "networkAction")->trigger();
    } else {
        m_window.OnSetting();
    }
}

void CSettingFlowProbe::HandleLogin(CLoginDlg& login) {
    Event(QStringLiteral("login"));
    // A rejected multicast login brings the dialog back; the probe does not try for ever.
    if (++m_logins > kMaxLogins) {
        login.CancelButton()->click();
        return;
    }
    login.UserEdit()->setText(m_user);
    login.PasswordEdit()->setText(qEnvironmentVariable("TOVANIX_PASSWORD"));
    login.OkButton()->click();
    WaitUntilIdle(login);
    if (login.isVisible()) {
        Event(QStringLiteral("login-open"));
        login.CancelButton()->click();
    }
}

void CSettingFlowProbe::HandleSetting(CSettingDlg& setting) {
    WaitUntilIdle(setting);
    CNetworkDlg& page = *setting.NetworkPage();
    const auto address = [&page](int id) { return page.Address(id)->Text(); };
    Event(QStringLiteral("setting tab=%1 dhcp=%2 ip=%3 mask=%4 gateway=%5 dns1=%6 dns2=%7 host=%8")
              .arg(setting.Tabs()->currentIndex())
              .arg(page.GetCheckedRadioButton() == CNetworkDlg::IDC_DHCP ? 1 : 0)
              .arg(address(CNetworkDlg::IDC_IP), address(CNetworkDlg::IDC_MASK),
                   address(CNetworkDlg::IDC_GATEWAY), address(CNetworkDlg::IDC_DNS1),
                   address(CNetworkDlg::IDC_DNS2), QString::fromStdU16String(page.HostName())));
    if (m_apply != QStringLiteral("static")) {
        setting.CancelButton()->click();
        return;
    }
    page.StaticButton()->click();
    if (!m_applyIp.isEmpty()) {
        page.Address(CNetworkDlg::IDC_IP)->SetText(m_applyIp);
    }
    if (!m_applyGateway.isEmpty()) {
        page.Address(CNetworkDlg::IDC_GATEWAY)->SetText(m_applyGateway);
    }
    setting.ApplyButton()->click();
    WaitUntilIdle(setting);
    Event(QStringLiteral("applied web=%1 closed=%2")
              .arg(setting.WebPathChosen())
              .arg(setting.isVisible() ? 0 : 1));
    if (setting.isVisible()) {
        setting.CancelButton()->click();
    }
}

void CSettingFlowProbe::HandleChanges(CChangesDlg& changes) {
    // The dialog comes back to the top after the undo's own dialogs: it is handled once.
    if (m_undo != Undo::Opened) {
        return;
    }
    m_undo = Undo::Running;
    const auto noteRows = [this, &changes] {
        QTableWidget& table = *changes.Table();
        for (int row = 0; row < table.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table.columnCount(); ++column) {
                const QTableWidgetItem* item = table.item(row, column);
                cells << (item ? item->text() : QString());
            }
            Event(QStringLiteral("change ") + cells.join(u'\t'));
        }
    };
    noteRows();
    // Newest first: the change just made. The undo runs dialogs of its own: it starts from the
    // event loop, not inside this poll, so the poll goes on meanwhile.
    changes.Table()->selectRow(0);
    QTimer::singleShot(0, &changes, [this, &changes, noteRows] {
        // The undo's dialogs run inside the click, and the search after its write may list the
        // device meanwhile: what follows the click's start is the undo's doing.
        Event(QStringLiteral("undo clicked"));
        changes.UndoButton()->click();
        Event(QStringLiteral("undone"));
        noteRows();
        m_undo = Undo::Done;
        changes.reject();
    });
}

void CSettingFlowProbe::Event(const QString& line) const {
    if (m_eventsPath.isEmpty()) {
        return;
    }
    QFile file(m_eventsPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QTextStream(&file) << line << '\n';
    }
}

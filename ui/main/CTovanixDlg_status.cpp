// The main window's status bar: the running pass's progress, the counts of listed devices and of
// those outside this computer's subnet, the time of the last pass, and one plain message when a
// pass found nothing, could not listen, or may have missed devices that the system hides.
#include "app/CAppContext.h"
#include "app/network_settings.h"
#include "app/string_ids.h"
#include "app/strings.h"
#include "discovery/CMulticastSearch.h"
#include "discovery/packets.h"
#include "discovery/port_holder.h"
#include "discovery/reverse_path.h"
#include "ui/main/CTovanixDlg.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <unistd.h>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// Longer than any pass, so a search whose workers never report their end still ends its progress.
constexpr int kPassGraceMs = 3000;
// The thread count is read only after this: a pass that has not started its worker yet reads 0.
constexpr int kPassSettleMs = 300;

} // namespace

void CTovanixDlg::BuildStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(true);

    // The message may be long (the hidden-adapter notice names commands to run): it wraps onto more
    // lines rather than being cut, and it can be selected and copied.
    m_statusMessage = new QLabel(m_statusBar);
    m_statusMessage->setObjectName(QStringLiteral("statusMessage"));
    m_statusMessage->setWordWrap(true);
    m_statusMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hiddenNotice = new QLabel(m_statusBar);
    m_hiddenNotice->setObjectName(QStringLiteral("hiddenNotice"));
    m_hiddenNotice->setWordWrap(true);
    m_hiddenNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hiddenNotice->hide();
    auto* messages = new QWidget(m_statusBar);
    auto* messageLines = new QVBoxLayout(messages);
    messageLines->setContentsMargins(0, 0, 0, 0);
    messageLines->setSpacing(0);
    messageLines->addWidget(m_statusMessage);
    messageLines->addWidget(m_hiddenNotice);
    m_statusBar->addWidget(messages, 1);

    m_progress = new QProgressBar(m_statusBar);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, static_cast<int>(CMulticastSearch::kDefaultPass.count()));
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    m_progress->hide();
    m_statusBar->addPermanentWidget(m_progress);

    auto addField = [this](const char* name) {
        auto* label = new QLabel(m_statusBar);
        label->setObjectName(QString::fromLatin1(name));
        m_statusBar->addPermanentWidget(label);
        return label;
    };
    m_deviceCount = addField("deviceCount");
    m_foreignCount = addField("foreignCount");
    m_lastPass = addField("lastPass");
    m_lastPass->hide(); // until a pass has ended

    m_passTimer.setInterval(kPassTickMs);
    connect(&m_passTimer, &QTimer::timeout, this, &CTovanixDlg::OnPassTick);
    m_countTimer.setSingleShot(true);
    m_countTimer.setInterval(kCountMs);
    connect(&m_countTimer, &QTimer::timeout, this, &CTovanixDlg::UpdateCounts);
    m_watchTimer.setInterval(kWatchIntervalMs);
    connect(&m_watchTimer, &QTimer::timeout, this, &CTovanixDlg::StartWatchPass);
}

void CTovanixDlg::SetStatusCaptions() {
    m_statusBar->setAccessibleName(Text(IDS_NAME_STATUS));
    m_progress->setAccessibleName(Text(IDS_STATUS_SEARCHING));
    m_progress->setToolTip(Text(IDS_STATUS_SEARCHING));
    UpdateCounts();
    if (m_lastPassEnd.isValid()) {
        m_lastPass->setText(
            Text(IDS_STATUS_LAST_PASS).arg(m_lastPassEnd.toString(QStringLiteral("HH:mm:ss"))));
    }
    ShowPassMessage();
    ShowHiddenNotice();
}

bool CTovanixDlg::IsForeign(const QString& ip) const {
    return !SharesFirstThree(ip.toStdU16String(), m_localOctets);
}

void CTovanixDlg::ScheduleCounts() {
    if (!m_countTimer.isActive()) {
        m_countTimer.start();
    }
}

void CTovanixDlg::UpdateCounts() {
    m_countTimer.stop();
    m_deviceCount->setText(Text(IDS_STATUS_DEVICES).arg(m_list->RowCount()));
    m_foreignCount->setText(Text(IDS_STATUS_FOREIGN).arg(m_foreignRows));
}

void CTovanixDlg::OnPassStarted() {
    m_passRunning = true;
    m_passClock.start();
    m_failedBefore = 0;
    if (auto* multicast = dynamic_cast<CMulticastSearch*>(m_pSearch.get())) {
        m_failedBefore = multicast->GetFailedPassCount();
    }
    m_passProblem = {};
    m_statusMessage->setText(Text(IDS_STATUS_SEARCHING));
    m_progress->setValue(0);
    m_progress->show();
    m_passTimer.start();
}

void CTovanixDlg::OnPassTick() {
    const qint64 elapsed = m_passClock.elapsed();
    m_progress->setValue(static_cast<int>(std::min<qint64>(elapsed, m_progress->maximum())));
    const bool workersDone = elapsed >= kPassSettleMs && (!m_pSearch || m_pSearch->GetThreadCount() == 0);
    if (workersDone || elapsed >= m_progress->maximum() + kPassGraceMs) {
        OnPassEnded();
    }
}

void CTovanixDlg::OnPassEnded() {
    // The pass's workers are gone; what they left in the inbox belongs to this pass.
    ApplyInbox(-1);
    m_passTimer.stop();
    m_passRunning = false;
    m_progress->hide();
    m_lastPassEnd = QDateTime::currentDateTime();
    m_lastPass->setText(Text(IDS_STATUS_LAST_PASS).arg(m_lastPassEnd.toString(QStringLiteral("HH:mm:ss"))));
    m_lastPass->show();
    if (m_pSearch && m_readPassProblem) {
        m_passProblem = m_readPassProblem(*m_pSearch, m_failedBefore);
    }
    if (WatchMode()) {
        MarkStaleRows();
    }
    // The order the header shows (chosen now or remembered from the last run) takes in the rows
    // that came during the pass, which were appended at the end while it ran.
    m_list->SortAgain();
    UpdateCounts();
    ShowPassMessage();
    emit passEnded();
}

void CTovanixDlg::SetWatchMode(bool on) {
    if (QAction* item = MenuAction(ID_MENU_KEEP_SEARCHING); item && item->isChecked() != on) {
        item->setChecked(on); // comes back here through the item's toggled signal
        return;
    }
    if (!on) {
        m_watchTimer.stop();
        return;
    }
    m_watchTimer.start();
    StartWatchPass();
}

void CTovanixDlg::StartWatchPass() {
    // A pass still running is not doubled: the next tick looks again.
    if (m_shutDown || m_passRunning) {
        return;
    }
    DoStartSearch();
}

void CTovanixDlg::MarkStaleRows() {
    for (int row = 0; row < m_list->RowCount(); ++row) {
        const CDeviceListModel::ROW* cues = m_list->Model().Row(row);
        if (cues && !cues->bStale && m_nPass - cues->lastPass >= kStalePasses) {
            m_list->Model().SetCues(row, cues->bForeign, true);
        }
    }
}

void CTovanixDlg::ShowPassMessage() {
    if (m_passRunning) {
        m_statusMessage->setText(Text(IDS_STATUS_SEARCHING));
        return;
    }
    if (!m_lastPassEnd.isValid()) {
        m_statusMessage->clear();
        return;
    }
    const QString port = QString::number(wipcf::kPort);
    QString message;
    switch (m_passProblem.kind) {
    case PASS_PROBLEM::PortHeld:
        message = m_passProblem.holder.empty()
                      ? Text(IDS_STATUS_PORT_HELD).arg(port)
                      : Text(IDS_STATUS_PORT_HELD_BY).arg(port, QString::fromStdString(m_passProblem.holder));
        break;
    case PASS_PROBLEM::Failed:
        message = Text(IDS_STATUS_SEARCH_FAILED);
        break;
    case PASS_PROBLEM::NoAdapter:
        message = Text(IDS_STATUS_NO_ADAPTER);
        break;
    case PASS_PROBLEM::None:
        if (m_list->RowCount() == 0) {
            message = Text(IDS_STATUS_NO_DEVICE);
        }
        break;
    }
    m_statusMessage->setText(message);
}

CTovanixDlg::PASS_PROBLEM CTovanixDlg::ReadPassProblem(ISearch& search, int32_t failedBefore) {
    auto* multicast = dynamic_cast<CMulticastSearch*>(&search);
    if (!multicast) {
        return {};
    }
    const CMulticastSearch::PassProblem problem = multicast->GetLastPassProblem();
    if (multicast->GetFailedPassCount() > failedBefore) {
        if (problem != CMulticastSearch::PassProblem::NoSocket) {
            return {PASS_PROBLEM::Failed, {}};
        }
        // Our own sockets are no answer: the user needs the other program.
        const std::vector<PORT_HOLDER> holders = FindUdpPortHolders(wipcf::kPort, ::getpid());
        std::string names;
        for (const PORT_HOLDER& holder : holders) {
            if (holder.pid == 0) {
                continue;
            }
            names += (names.empty() ? "" : ", ") + holder.name + " (pid " + std::to_string(holder.pid) + ")";
        }
        return {PASS_PROBLEM::PortHeld, names};
    }
    if (problem == CMulticastSearch::PassProblem::NoAdapter) {
        return {PASS_PROBLEM::NoAdapter, {}};
    }
    return {};
}

void CTovanixDlg::ShowHiddenNotice() {
    if (m_hiddenAdapters.empty()) {
        return;
    }
    QStringList names;
    for (const std::string& name : m_hiddenAdapters) {
        names << QString::fromStdString(name);
    }
    const QString sysctl = QString::fromStdString(SysctlCommand(m_hiddenAdapters.front()));
    const QString text = Text(IDS_HIDDEN_DEVICES).arg(names.join(QStringLiteral(", "))) + QLatin1Char(' ') +
                         Text(IDS_HIDDEN_REMEDY).arg(QString::fromStdString(SetcapCommand()), sysctl);
    m_hiddenNotice->setText(text);
    m_hiddenNotice->setToolTip(text);
    m_hiddenNotice->show();
}

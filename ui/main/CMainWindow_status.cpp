// The main window's search passes: a pass's start, its progress in the status bar, and its end (the
// inbox emptied, the rows sorted again, watch mode's greying, the pass's problem said).
#include "app/network_settings.h"
#include "base/text.h"
#include "discovery/CMulticastSearch.h"
#include "ui/main/CMainWindow.h"

#include <algorithm>

namespace {

constexpr int kPassMs = static_cast<int>(CMulticastSearch::kDefaultPass.count());
// Longer than any pass, so a search whose workers never report their end still ends its progress.
constexpr int kPassGraceMs = 3000;
// The thread count is read only after this: a pass that has not started its worker yet reads 0.
constexpr int kPassSettleMs = 300;

} // namespace

bool CMainWindow::InSubnet(const DEVICE_RECORD& record, const std::vector<RAW_ADAPTER>& adapters,
                           const Octets& local) {
    // Each device is judged by its own segment: on a machine with several, one local address for
    // the whole machine would call every other segment's devices foreign.
    const bool arrivalKnown =
        !record.strArrivalAdapter.empty() &&
        std::any_of(adapters.begin(), adapters.end(), [&record](const RAW_ADAPTER& adapter) {
            return Utf8ToUtf16(adapter.name) == record.strArrivalAdapter;
        });
    if (arrivalKnown) {
        return InThisSubnet(record.strIp, record.strArrivalAdapter, adapters);
    }
    return SharesFirstThree(record.strIp, local);
}

bool CMainWindow::IsForeign(const DEVICE_RECORD& record) const {
    return !InSubnet(record, m_passAdapters, m_localOctets);
}

void CMainWindow::ShowCounts(bool soon) {
    const int devices = m_list->RowCount() - m_site->MissingRows();
    if (soon) {
        m_statusBar->SetCountsSoon(devices, m_foreignRows);
    } else {
        m_statusBar->SetCounts(devices, m_foreignRows);
    }
}

void CMainWindow::OnPassStarted() {
    m_passRunning = true;
    m_passClock.start();
    m_failedBefore = m_pSearch ? FailedPassCount(*m_pSearch) : 0;
    m_statusBar->PassStarted(kPassMs);
    m_passTimer.start();
}

void CMainWindow::OnPassTick() {
    const qint64 elapsed = m_passClock.elapsed();
    m_statusBar->PassProgress(elapsed);
    const bool workersDone = elapsed >= kPassSettleMs && (!m_pSearch || m_pSearch->GetThreadCount() == 0);
    if (workersDone || elapsed >= kPassMs + kPassGraceMs) {
        OnPassEnded();
    }
}

void CMainWindow::OnPassEnded() {
    // The pass's workers are gone; what they left in the inbox belongs to this pass.
    ApplyInbox(-1);
    m_passTimer.stop();
    m_passRunning = false;
    PASS_PROBLEM problem;
    if (m_pSearch && m_windowSeams.readPassProblem) {
        problem = m_windowSeams.readPassProblem(*m_pSearch, m_failedBefore);
    }
    m_watch.PassEnded(m_list->Model(), m_nPass);
    m_site->PassEnded(m_nPass);
    // The order the header shows (chosen now or remembered from the last run) takes in the rows
    // that came during the pass, which were appended at the end while it ran.
    m_list->SortAgain();
    ShowCounts(false);
    m_statusBar->PassEnded(problem);
    emit passEnded();
}

/*
 * A repeating timer asks one callback whether a pass is running and, if not, starts one through
 * the other. When a pass ends, its number is measured against each row's lastPass to decide which
 * rows turn stale.
 */
#include "ui/main/CWatchController.h"

#include "ui/main/CDeviceListModel.h"

#include <utility>

CWatchController::CWatchController(std::function<bool()> passRunning, std::function<void()> startPass,
                                   QObject* parent)
    : QObject(parent), m_passRunning(std::move(passRunning)), m_startPass(std::move(startPass)) {
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CWatchController::Tick);
}

void CWatchController::SetOn(bool on) {
    if (!on) {
        m_timer.stop();
        return;
    }
    m_timer.start();
    // The timer first fires after a full interval, so the first pass is started here by hand.
    Tick();
}

void CWatchController::Tick() {
    // A pass still running is not doubled: the next tick looks again.
    if (!m_passRunning()) {
        m_startPass();
    }
}

void CWatchController::PassEnded(CDeviceListModel& model, int pass) const {
    if (!IsOn()) {
        return;
    }
    for (int row = 0; row < model.RowCount(); ++row) {
        const DEVICE_ROW* listed = model.Row(row);
        // With kStalePasses at 3, a row last heard in pass 4 turns stale when pass 7 ends (7 - 4 =
        // 3). Rows already stale are not changed again.
        if (listed && !listed->stale && pass - listed->lastPass >= kStalePasses) {
            model.Change(row, [](DEVICE_ROW& missing) { missing.stale = true; });
        }
    }
}

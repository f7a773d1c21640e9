// The main window's status bar: the running pass's progress, the counts of listed devices and of
// those outside this computer's subnet (and, with a site plan open, of each state of its check), the time of
// the last pass, and one plain message when a pass found nothing, could not listen, or may have missed
// devices that the system hides. It keeps what it shows, so a language switch says all of it again in the new
// language.
#pragma once

#include "app/site_check.h"
#include "ui/main/pass_problem.h"

#include <QDateTime>
#include <QStatusBar>
#include <QTimer>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;

class CStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CStatusBar(QWidget* parent = nullptr);

    // Every text again, in the current language.
    void SetCaptions();

    // The counts at once, or (while devices keep coming) at most every kCountMs.
    void SetCounts(int devices, int foreign);
    void SetCountsSoon(int devices, int foreign);

    // A pass of `lengthMs` begins, goes on, and ends with the problem it had.
    void PassStarted(int lengthMs);
    void PassProgress(qint64 elapsedMs);
    void PassEnded(const PASS_PROBLEM& problem);

    // Adapters on which the system may hide devices of other subnets: said once, with the remedy.
    void ShowHiddenAdapters(const std::vector<std::string>& names);
    // The site check's counts, by SiteState; null hides them (no plan open, or no pass checked yet).
    void SetSiteCounts(const std::array<size_t, kSiteStateCount>* counts);
    // A one-off message (an export's outcome) until the next pass says its own.
    void ShowNotice(const QString& text);

private:
    void ShowCounts();
    void ShowPassMessage();
    void ShowHiddenNotice();

    static constexpr int kCountMs = 100;
    QLabel* m_message;
    QLabel* m_hiddenNotice;
    QProgressBar* m_progress;
    QLabel* m_deviceCount;
    QLabel* m_foreignCount;
    QLabel* m_lastPass;
    QLabel* m_siteCounts;
    QTimer m_countTimer;
    int m_devices = 0;
    int m_foreign = 0;
    bool m_passRunning = false;
    QDateTime m_lastPassEnd;
    PASS_PROBLEM m_problem;
    std::vector<std::string> m_hiddenAdapters; // kept for a language switch
    std::optional<std::array<size_t, kSiteStateCount>> m_site;
};

#include "app/CSearchAgain.h"

CSearchAgain::CSearchAgain(std::function<void()> search, Scheduler schedule)
    : m_search(std::move(search)), m_schedule(std::move(schedule)) {}

void CSearchAgain::SearchOnce() {
    m_search();
}

void CSearchAgain::OnAnswer(const DEVICE_RECORD&, bool) {
    // Copies, so that the scheduled calls never reach back into this observer.
    m_schedule(std::chrono::milliseconds(0), [search = m_search, schedule = m_schedule] {
        search();
        schedule(kSecondSearchAfter, search);
    });
}

#include "discovery/CSearch.h"

#include "discovery/local_adapters.h"

#include <algorithm>
#include <chrono>
#include <thread>

CSearch::CSearch(std::u16string name)
    : m_name(std::move(name)), m_brands(std::make_shared<const CBrandMatcher>()) {}

void CSearch::Stop() {
    m_bStop.store(true);
}

void CSearch::AddObserver(IObserver* observer) {
    if (!observer)
        return;
    std::lock_guard guard(m_observerLock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CSearch::SetBrandList(std::vector<std::u16string> brands) {
    auto matcher = std::make_shared<const CBrandMatcher>(std::move(brands));
    std::lock_guard guard(m_settingsLock);
    m_brands = std::move(matcher);
}

std::vector<std::u16string> CSearch::GetBrandList() const {
    return Brands()->Brands();
}

void CSearch::SetTraceSink(TraceSink sink) {
    auto shared = sink ? std::make_shared<const TraceSink>(std::move(sink)) : nullptr;
    std::lock_guard guard(m_settingsLock);
    m_trace = std::move(shared);
}

void CSearch::DetachAndWait() {
    {
        std::lock_guard guard(m_observerLock);
        m_observers.clear();
    }
    m_bStop.store(true);
    while (m_nRunning.load(std::memory_order_acquire) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

IObserver* CSearch::ObserverAt(size_t index) const {
    std::lock_guard guard(m_observerLock);
    return index < m_observers.size() ? m_observers[index] : nullptr;
}

std::shared_ptr<const CBrandMatcher> CSearch::Brands() const {
    std::lock_guard guard(m_settingsLock);
    return m_brands;
}

std::shared_ptr<const CSearch::TraceSink> CSearch::GetTraceSink() const {
    std::lock_guard guard(m_settingsLock);
    return m_trace;
}

size_t CSearch::EnumerateAdapters(LocalAdapterList& list) {
    std::lock_guard guard(m_workLock);
    return EnumerateLocalAdapters(list, m_workAdapter);
}

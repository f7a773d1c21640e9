// The search interface and its observer.
#pragma once

#include "discovery/DEVICE_RECORD.h"

#include <cstdint>
#include <string>
#include <vector>

class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void Notify(DEVICE_RECORD record) = 0;
};

class ISearch {
public:
    virtual ~ISearch() = default;
    // Starts one more search pass on a new worker thread; false when no thread could be started.
    virtual bool Start() = 0;
    // Asks running workers to end at the end of their current listening cycle; does not wait.
    virtual void Stop() = 0;
    virtual void AddObserver(IObserver* observer) = 0;
    virtual void NotifyObservers(DEVICE_RECORD& record) = 0;
    virtual std::u16string GetName() const = 0;
    virtual int32_t GetThreadCount() const = 0;
    virtual void SetBrandList(std::vector<std::u16string> brands) = 0;
};

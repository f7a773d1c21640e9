// A device command for window, dialog and batch tests that sends nothing: it records what it is
// asked and, when told to, answers a login from a thread of its own after a delay.
#pragma once

#include "commands/IDeviceCommand.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

class CFakeCommand final : public IDeviceCommand {
public:
    // What Start makes the login answer: Accept and Refuse after the delay, None never.
    enum class Answer { None, Refuse, Accept };

    CFakeCommand() = default;
    CFakeCommand(Answer answer, std::chrono::milliseconds delay) : m_answer(answer), m_delay(delay) {}
    ~CFakeCommand() override {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void AddObserver(ICommandObserver* observer) override { observers.push_back(observer); }
    void AddOwnedObserver(std::unique_ptr<ICommandObserver> observer) override {
        observers.push_back(observer.get());
        m_owned.push_back(std::move(observer));
    }
    bool Start() override {
        ++starts;
        if (m_answer == Answer::None || m_thread.joinable()) {
            return true;
        }
        m_thread = std::thread([this] {
            std::this_thread::sleep_for(m_delay);
            if (m_stopped.load()) {
                return;
            }
            for (ICommandObserver* observer : observers) {
                observer->OnAnswer(DEVICE_RECORD{}, m_answer == Answer::Accept);
            }
        });
        return true;
    }
    void Stop() override { m_stopped.store(true); }
    bool IsStopped() const override { return m_stopped.load(); }
    std::thread::id GetThreadHandle() const override { return {}; }
    void OnReply(const DEVICE_RECORD&, bool) override {}
    void SetContext(ICommandContext* value) override { context = value; }
    void RemoveObserver(ICommandObserver*) override {}

    ICommandContext* context = nullptr;
    std::vector<ICommandObserver*> observers;
    int starts = 0;

private:
    Answer m_answer = Answer::None;
    std::chrono::milliseconds m_delay{0};
    std::atomic<bool> m_stopped{false};
    std::thread m_thread;
    std::vector<std::unique_ptr<ICommandObserver>> m_owned;
};

// View > Keep searching: a pass every interval that empties nothing, and the greying of devices
// that missed kStalePasses passes in a row, until they answer again.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class CDeviceListModel;

class CWatchController : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 15000;
    static constexpr int kStalePasses = 3;

    // `passRunning` tells whether a pass runs now; `startPass` starts one.
    CWatchController(std::function<bool()> passRunning, std::function<void()> startPass,
                     QObject* parent = nullptr);

    // On: a pass at once and then every interval; a pass still running is not doubled.
    void SetOn(bool on);
    bool IsOn() const { return m_timer.isActive(); }
    void SetInterval(int ms) { m_timer.setInterval(ms); }
    void Stop() { m_timer.stop(); }

    // Pass number `pass` has ended: while watching, the rows whose device answered last
    // kStalePasses or more passes ago are greyed.
    void PassEnded(CDeviceListModel& model, int pass) const;

private:
    void Tick();

    std::function<bool()> m_passRunning;
    std::function<void()> m_startPass;
    QTimer m_timer;
};

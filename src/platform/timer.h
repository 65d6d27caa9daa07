#pragma once
// The window library's timer over QTimer: assigning the value a property
// already holds does nothing, a new value re-arms, interval 0 never ticks,
// and the interval is 32-bit unsigned milliseconds.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);

    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

    std::function<void()> OnTimer;

private:
    void Rearm();
    QTimer timer_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
};

#pragma once
// How late the window thread's 5 ms ticks come while a stage runs: a tick that
// comes late is time in which the window could not repaint or answer.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

class LatencyProbe {
public:
    LatencyProbe() {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(5);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            late_.push_back(std::max<double>(0, static_cast<double>(now - last_) - 5.0));
            last_ = now;
        });
    }
    void Start() {
        late_.clear();
        clock_.start();
        last_ = 0;
        tick_.start();
    }
    // Ends the stage: the time since the last tick counts as one more.
    std::vector<double> Stop() {
        late_.push_back(std::max<double>(0, static_cast<double>(clock_.elapsed() - last_) - 5.0));
        tick_.stop();
        return late_;
    }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<double> late_;
};

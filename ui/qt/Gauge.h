#pragma once
// The gauge widget: draws a GaugeState as a black bar on white with the whole percent
// centred. QProgressBar would ignore out-of-range values where the gauge clamps them.
#include <QWidget>
#include <cstdint>

#include "ui/GaugeState.h"

namespace ctflash {

class Gauge : public QWidget {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    void Show(const GaugeState& state);
    std::int32_t MaxValue() const { return state_.MaxValue(); }
    std::int32_t Progress() const { return state_.Progress(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GaugeState state_;
};

}  // namespace ctflash

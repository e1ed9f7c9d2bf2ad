#pragma once
// A horizontal progress gauge: black bar on white with the whole percent centred. Unlike
// QProgressBar it clamps out-of-range values instead of ignoring them.
#include <QWidget>
#include <cstdint>

namespace ctflash {

class Gauge : public QWidget {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    std::int32_t MaxValue() const { return max_; }
    // A maximum below the position pulls the position down to it. The minimum is 0, so a
    // negative maximum is taken as 0.
    void SetMaxValue(std::int32_t value);

    std::int32_t Progress() const { return progress_; }
    // Below 0 is taken as 0, above the maximum as the maximum.
    void SetProgress(std::int32_t value);

    // position × 100 ÷ maximum, fraction dropped; 0 at a maximum of 0.
    int PercentDone() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t max_ = 100;
    std::int32_t progress_ = 0;
};

}  // namespace ctflash

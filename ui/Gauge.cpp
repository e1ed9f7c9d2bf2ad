/*
 * Draws a percent bar from two clamped numbers. The setters keep progress_ between 0 and max_ and
 * ask for a repaint only when a value changes. paintEvent derives the bar and the text from them,
 * so a zero maximum is the one case it must treat apart.
 */
#include "ui/Gauge.h"

#include <QPainter>
#include <algorithm>

namespace ctflash {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {}

void Gauge::SetMaxValue(std::int32_t value) {
    value = std::max<std::int32_t>(value, 0);
    if (value == max_) return;
    max_ = value;
    progress_ = std::min(progress_, max_);
    update();
}

void Gauge::SetProgress(std::int32_t value) {
    value = std::clamp<std::int32_t>(value, 0, max_);
    if (value == progress_) return;
    progress_ = value;
    update();
}

int Gauge::PercentDone() const {
    if (max_ == 0) return 0;
    // Widened to 64 bits first: 30,000,000 * 100 would overflow 32 bits.
    return static_cast<int>(std::int64_t{progress_} * 100 / max_);
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect();
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(frame.adjusted(0, 0, -1, -1));  // thin border

    const QRect inside = frame.adjusted(1, 1, -1, -1);
    // At 1 of 3 in 200 pixels the bar takes 66 and the rest 134, so the two meet without a gap.
    const int filled =
        max_ == 0 ? 0 : static_cast<int>(std::int64_t{inside.width()} * progress_ / max_);
    const QRect bar(inside.left(), inside.top(), filled, inside.height());
    const QRect rest(inside.left() + filled, inside.top(), inside.width() - filled,
                     inside.height());
    p.fillRect(bar, Qt::black);
    p.fillRect(rest, Qt::white);

    // The text is drawn twice, each half clipped to its background, so it reads on both.
    const QString text = QString::number(PercentDone()) + QLatin1Char('%');
    p.setFont(font());
    p.setClipRect(rest);
    p.setPen(Qt::black);
    p.drawText(inside, Qt::AlignCenter, text);
    p.setClipRect(bar);
    p.setPen(Qt::white);
    p.drawText(inside, Qt::AlignCenter, text);
}

}  // namespace ctflash

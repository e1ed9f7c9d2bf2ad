// The gauge's numbers (clamping, percent) and what the Qt face draws of them.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <vector>

#include "ui/GaugeState.h"
#include "ui/qt/Gauge.h"

namespace ctflash {
namespace {

// One row of the table: `ops` are applied in order to a fresh GaugeState, and the other numbers
// are what it must hold after the last of them.
struct GaugeCase {
    const char* what;
    std::vector<std::pair<char, std::int32_t>> ops;  // 'm' MaxValue, 'p' Progress
    std::int32_t max, progress;
    int percent;
};

TEST(GaugeTest, ClampsAndShowsWholePercent) {
    // The first row pins the starting state, maximum 100 at position 0. Percentages are cut, not
    // rounded: 429 of 1000 is 42.9 and shows 42, and one step short of 16777227 still shows 99.
    // With maximum 0 the position drops to 0 and the percentage is 0.
    const std::vector<GaugeCase> cases{
        {"start", {}, 100, 0, 0},
        {"fraction dropped", {{'m', 1000}, {'p', 429}}, 1000, 429, 42},
        {"below zero", {{'m', 1000}, {'p', -5}}, 1000, 0, 0},
        {"above maximum", {{'m', 1000}, {'p', 2000}}, 1000, 1000, 100},
        {"maximum pulls position down", {{'m', 1000}, {'p', 800}, {'m', 500}}, 500, 500, 100},
        {"raising the maximum keeps the position", {{'p', 50}, {'m', 200}}, 200, 50, 25},
        {"maximum 0", {{'p', 50}, {'m', 0}}, 0, 0, 0},
        {"large image, no overflow", {{'m', 16777227}, {'p', 16777226}}, 16777227, 16777226, 99},
    };
    for (const auto& c : cases) {
        GaugeState g;
        // Any letter other than 'm' counts as a progress step.
        for (auto [op, v] : c.ops) op == 'm' ? g.SetMaxValue(v) : g.SetProgress(v);
        EXPECT_EQ(g.MaxValue(), c.max) << c.what;
        EXPECT_EQ(g.Progress(), c.progress) << c.what;
        EXPECT_EQ(g.PercentDone(), c.percent) << c.what;
        EXPECT_EQ(g.PercentText(), std::to_string(c.percent) + "%") << c.what;
    }
}

TEST(GaugeTest, DrawsBlackBarOnWhite) {
    GaugeState quarter;
    quarter.SetMaxValue(4);
    quarter.SetProgress(1);
    Gauge g;
    g.resize(200, 18);
    g.Show(quarter);
    // grab() renders the widget into a pixmap without a window being shown.
    const QImage img = g.grab().toImage();
    const int y = 3;  // above the centred text
    // One quarter of 200 pixels puts the bar's edge at x = 50, so 45 and 55 lie on either side of
    // it, while 10 and 190 check the two ends.
    EXPECT_EQ(img.pixelColor(10, y), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(45, y), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(55, y), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(190, y), QColor(Qt::white));
}

}  // namespace
}  // namespace ctflash

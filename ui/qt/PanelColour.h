#pragma once
// Fills a widget's background with a colour (group boxes, the status panel).
#include <QColor>
#include <QPalette>
#include <QWidget>

namespace ctflash {

inline void SetPanelColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace ctflash

#pragma once
// Enter presses a focused button, as Space does: both windows' buttons take it the same way.
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace ctflash {

// For a window's eventFilter: true when `event` was Enter on a button and the button was
// clicked (the event is then taken).
inline bool EnterPressedButton(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
    button->click();
    return true;
}

}  // namespace ctflash

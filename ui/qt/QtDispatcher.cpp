/*
 * Queues each task for this object's thread, even when posted from that thread.
 */
#include "ui/qt/QtDispatcher.h"

#include <QMetaObject>

namespace ctflash {

void QtDispatcher::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

}  // namespace ctflash

#pragma once
// The Qt face's dispatcher: a posted task is a queued call on an object that lives on the
// UI thread, so it runs from the event loop (main or nested) in the order posted.
#include <QObject>

#include "ui/jobs/Dispatcher.h"

namespace ctflash {

class QtDispatcher : public QObject, public Dispatcher {
    Q_OBJECT
public:
    // Made on the UI thread.
    using QObject::QObject;
    void Post(std::function<void()> task) override;
};

}  // namespace ctflash

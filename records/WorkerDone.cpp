#include "records/WorkerDone.h"

TWorkerDone::TWorkerDone(std::function<void()> onDone) {
    connect(this, &TWorkerDone::finished, this, std::move(onDone), Qt::QueuedConnection);
}

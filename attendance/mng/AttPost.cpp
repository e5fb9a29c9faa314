/*
 * Queues an event for its target's thread.
 */
#include "attendance/mng/AttPost.h"

void AttPostEvent(QObject* target, AttMsgEvent* ev)
{
    if (!target) {
        delete ev;
        return;
    }
    // Qt owns ev from here and may already have deleted it on return.
    QCoreApplication::postEvent(target, ev);
}

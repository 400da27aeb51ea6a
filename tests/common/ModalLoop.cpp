/*
 * Runs a nested QEventLoop with dialog flags until a single-shot timer quits it.
 */
#include "tests/common/ModalLoop.h"

#include <QEventLoop>
#include <QTimer>

namespace veltrixtest {

void RunModalLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

} // namespace veltrixtest

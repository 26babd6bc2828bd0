/*
 * Polls a condition between short runs of the Qt event loop, under one fixed deadline.
 */
#include "EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

bool Until(const std::function<bool()>& done) {
  const QDeadlineTimer limit(60000);
  while (!done()) {
    if (limit.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

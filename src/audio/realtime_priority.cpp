// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/realtime_priority.h"

#include <sched.h>
#include <sys/resource.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quellwyn::audio {
namespace {

// Gives a thread SCHED_FIFO scheduling, through the kernel call first and through a D-Bus request
// to RealtimeKit when that is refused. MakeRealtime leaves a thread that is already real-time
// alone, then tries sched_setscheduler, then AskRealtimeKit, which reads two service properties,
// lowers the process's RLIMIT_RTTIME and only then asks. MakeRealtime takes an empty string from
// it as granted; other text joins the kernel's refusal in `how`, which Describe words for the log.
// The timeout bounds each bus call on its own, and one request makes up to three.
constexpr int kBusTimeoutMs = 1000;
const char* const kService = "org.freedesktop.RealtimeKit1";
const char* const kPath = "/org/freedesktop/RealtimeKit1";

// Reads one of RealtimeKit's properties; an invalid QVariant when the bus or the service is
// missing.
QVariant RealtimeKitProperty(QDBusConnection& bus, const char* name, QString& error) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString(kService) << QString(name);
  const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return {};
  }
  // Properties.Get wraps its answer in a D-Bus variant, so the value has to be unwrapped once
  // more.
  return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// RealtimeKit grants only a process that limits its real-time CPU time, so a runaway thread
// cannot freeze the desktop; it says how much it allows.
std::string AskRealtimeKit(pid_t tid, int wanted, int& granted) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return "no system bus";
  QString error;
  const QVariant maxPriority = RealtimeKitProperty(bus, "MaxRealtimePriority", error);
  const QVariant maxRtTime = RealtimeKitProperty(bus, "RTTimeUSecMax", error);
  // A successful read leaves `error` untouched, so a failure of the first read survives the
  // second.
  if (!maxPriority.isValid() || !maxRtTime.isValid()) return error.toStdString();
  rlimit rtTime{};
  if (getrlimit(RLIMIT_RTTIME, &rtTime) != 0)
    return std::string("RLIMIT_RTTIME: ") + strerror(errno);
  const RtTimeLimit needed = LimitForRealtimeKit(
      {rtTime.rlim_cur, rtTime.rlim_max}, static_cast<unsigned long long>(maxRtTime.toLongLong()));
  rtTime = {static_cast<rlim_t>(needed.soft), static_cast<rlim_t>(needed.hard)};
  // The limit covers the whole process and stays lowered even if the request below is refused.
  // Passing the soft limit brings SIGXCPU, the hard one SIGKILL.
  if (setrlimit(RLIMIT_RTTIME, &rtTime) != 0)
    return std::string("RLIMIT_RTTIME: ") + strerror(errno);
  granted = std::min(wanted, maxPriority.toInt());
  QDBusMessage make =
      QDBusMessage::createMethodCall(kService, kPath, kService, "MakeThreadRealtime");
  // D-Bus matches arguments by type: the thread goes as a 64-bit and the priority as a 32-bit
  // unsigned integer.
  make << QVariant::fromValue(static_cast<qulonglong>(tid))
       << QVariant::fromValue(static_cast<uint>(granted));
  const QDBusMessage reply = bus.call(make, QDBus::Block, kBusTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return {};
  return reply.errorMessage().isEmpty() ? reply.errorName().toStdString()
                                        : reply.errorMessage().toStdString();
}

}  // namespace

// With both limits infinite and 200000 allowed, both become 200000; a soft limit of 100000 would
// stay. Taking the same minimum of both keeps soft at or below hard, as setrlimit requires.
RtTimeLimit LimitForRealtimeKit(RtTimeLimit current, unsigned long long allowed) {
  // RLIM_INFINITY is the largest value, so "no limit" is lowered like any other.
  return {std::min(current.soft, allowed), std::min(current.hard, allowed)};
}

RealtimePriority MakeRealtime(pid_t tid, int priority) {
  sched_param param{};
  // The policy comes back with the reset-on-fork flag that our own request sets.
  const int policy = sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK;
  if ((policy == SCHED_FIFO || policy == SCHED_RR) && sched_getparam(tid, &param) == 0)
    return {true, param.sched_priority, "already"};
  param.sched_priority = priority;
  if (sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0)
    return {true, priority, "SCHED_FIFO"};
  // Built before the bus calls, which may overwrite errno.
  const std::string refused = std::string("SCHED_FIFO refused: ") + strerror(errno);
  int granted = 0;
  const std::string rtkitError = AskRealtimeKit(tid, priority, granted);
  if (rtkitError.empty()) return {true, granted, "RealtimeKit"};
  return {false, 0, refused + "; RealtimeKit: " + rtkitError};
}

std::string Describe(const RealtimePriority& result) {
  if (!result.realtime) return "normal priority (" + result.how + ")";
  const std::string how = result.how == "already" ? "set by the sound library" : result.how;
  return "real-time priority " + std::to_string(result.priority) + " (" + how + ")";
}

}  // namespace quellwyn::audio

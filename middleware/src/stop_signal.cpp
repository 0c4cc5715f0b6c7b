/*
 * Records SIGINT or SIGTERM in an atomic flag once stop_on_signals installs the handler;
 * stop_requested polls that flag.
 */
#include "pelorin_dds/stop_signal.hpp"

#include <csignal>

namespace pelorin_middleware
{
namespace
{

volatile std::sig_atomic_t stop_signal = 0;

void request_stop(int signal)
{
  stop_signal = signal;
}

}  // namespace

void stop_on_signals()
{
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
}

bool stop_requested()
{
  return stop_signal != 0;
}

}  // namespace pelorin_middleware

#ifndef PELORIN_DDS__STOP_SIGNAL_HPP_
#define PELORIN_DDS__STOP_SIGNAL_HPP_

// SIGINT and SIGTERM ask our programs to stop: they then leave their loops and delete their
// DDS entities, which removes their shared-memory segments, instead of dying mid-way.
namespace pelorin_middleware
{

void stop_on_signals();
bool stop_requested();

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__STOP_SIGNAL_HPP_

/*
 * Gives the talker and the listener one failure report format and a wrapper that creates a domain
 * participant, runs the program's body on it and deletes it.
 */
#include "program.hpp"

#include <cstdio>
#include <exception>

#include "pelorin_dds/stop_signal.hpp"

namespace pelorin_middleware
{

int fail(const char * program, const std::string & reason)
{
  std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
  return 1;
}

int run_on_participant(const char * program, Transport transport,
  const std::function<int(eprosima::fastdds::dds::DomainParticipant *)> & body)
{
  // Installed before the participant exists, so a signal during setup or during the body shows up
  // in stop_requested.
  stop_on_signals();
  try {
    eprosima::fastdds::dds::DomainParticipant * participant =
      create_localhost_participant(domain_id_from_environment(), transport, program);
    if (participant == nullptr) {
      return fail(program, "cannot create the domain participant");
    }
    const int status = body(participant);
    // Reached only when body returns; an exception from body goes straight to the catch below.
    delete_participant(participant);
    return status;
  } catch (const std::exception & error) {
    return fail(program, error.what());
  }
}

}  // namespace pelorin_middleware

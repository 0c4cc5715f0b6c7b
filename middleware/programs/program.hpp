#ifndef PELORIN_DDS_PROGRAMS__PROGRAM_HPP_
#define PELORIN_DDS_PROGRAMS__PROGRAM_HPP_

#include <functional>
#include <string>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "pelorin_dds/localhost_participant.hpp"

// What the talker and the listener share: their common options and their life on one
// participant.
namespace pelorin_middleware
{

// Prints "<program>: <reason>" on stderr and returns 1.
int fail(const char * program, const std::string & reason);

// Creates a localhost participant on the domain in ROS_DOMAIN_ID, runs
// `body` on it, deletes it, and returns body's status; 1 with a message when the participant
// cannot be created or an exception escapes. Stop signals are heeded from here on.
int run_on_participant(const char * program, Transport transport,
  const std::function<int(eprosima::fastdds::dds::DomainParticipant *)> & body);

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS_PROGRAMS__PROGRAM_HPP_

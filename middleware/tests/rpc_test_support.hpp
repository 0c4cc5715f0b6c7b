// What the service and action tests share: participants on the test's own domain.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "fastrtps/attributes/LibrarySettingsAttributes.h"
#include "fastrtps/xmlparser/XMLProfileManager.h"
#include "pelorin_dds/localhost_participant.hpp"

namespace rpc_test
{

using namespace std::chrono_literals;

// Samples between participants of one process go through the transport, as between two
// processes, instead of Fast DDS's in-process shortcut: what is tested is what the wire carries.
inline bool through_the_transport()
{
  static const bool set = []() {
      eprosima::fastrtps::LibrarySettingsAttributes settings;
      settings.intraprocess_delivery = eprosima::fastrtps::INTRAPROCESS_OFF;
      eprosima::fastrtps::xmlparser::XMLProfileManager::library_settings(settings);
      return true;
    }();
  return set;
}

// Shared memory, or what PELORIN_TEST_TRANSPORT names ("udp").
inline pelorin_middleware::Transport test_transport()
{
  const char * text = std::getenv("PELORIN_TEST_TRANSPORT");
  pelorin_middleware::Transport transport = pelorin_middleware::Transport::shm;
  if (text != nullptr && !pelorin_middleware::parse_transport(text, transport)) {
    throw std::runtime_error(std::string("PELORIN_TEST_TRANSPORT: no transport ") + text);
  }
  return transport;
}

// A participant on the domain in ROS_DOMAIN_ID (with_free_domain.sh sets it), deleted with
// everything in it at the end of its scope.
class Participant
{
public:
  explicit Participant(pelorin_middleware::Transport transport = test_transport())
  : participant_(through_the_transport() ? pelorin_middleware::create_localhost_participant(
        pelorin_middleware::domain_id_from_environment(), transport, "rpc_test") : nullptr)
  {
    if (participant_ == nullptr) {
      throw std::runtime_error("cannot create a participant");
    }
  }
  ~Participant() {pelorin_middleware::delete_participant(participant_);}
  Participant(const Participant &) = delete;
  Participant & operator=(const Participant &) = delete;

  eprosima::fastdds::dds::DomainParticipant * get() const {return participant_;}
  operator eprosima::fastdds::dds::DomainParticipant *() const {return participant_;}

private:
  eprosima::fastdds::dds::DomainParticipant * participant_;
};

// Polls `condition` until it holds or the timeout passes.
inline bool eventually(const std::function<bool()> & condition,
  std::chrono::milliseconds timeout = 5000ms)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace rpc_test

#ifndef PELORIN_MIDDLEWARE__LOCALHOST_PARTICIPANT_HPP_
#define PELORIN_MIDDLEWARE__LOCALHOST_PARTICIPANT_HPP_

#include <cstdint>
#include <string>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "fastdds/dds/publisher/qos/DataWriterQos.hpp"
#include "fastdds/dds/subscriber/qos/DataReaderQos.hpp"

// Participants whose traffic never leaves this machine, and the endpoint QoS our programs share.
namespace pelorin_middleware
{

enum class Transport { shm, udp };

// "shm" or "udp"; false for anything else.
bool parse_transport(const std::string & text, Transport & transport);

// ROS_DOMAIN_ID as ROS 2 reads it: unset or empty means 0. Throws std::invalid_argument for
// anything but a number from 0 to 232 (the highest domain whose UDP ports exist).
uint32_t domain_id_from_environment();

// A participant with Fast DDS's built-in transports replaced by one of our own choosing:
// shared memory alone, or UDPv4 bound to 127.0.0.1 that discovers its peers by unicast on
// 127.0.0.1 (no multicast). Returns nullptr when Fast DDS refuses to create it.
eprosima::fastdds::dds::DomainParticipant * create_localhost_participant(
  uint32_t domain_id, Transport transport, const std::string & name);
// Deletes the participant and everything it created.
void delete_participant(eprosima::fastdds::dds::DomainParticipant * participant);

// Reliable, keep-all, with a bounded history, so that a slow reader holds the writer back
// instead of losing samples; quick heartbeats so that lost fragments are repaired promptly.
eprosima::fastdds::dds::DataWriterQos reliable_writer_qos();
eprosima::fastdds::dds::DataReaderQos reliable_reader_qos();

}  // namespace pelorin_middleware

#endif  // PELORIN_MIDDLEWARE__LOCALHOST_PARTICIPANT_HPP_

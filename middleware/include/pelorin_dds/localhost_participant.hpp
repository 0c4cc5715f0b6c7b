#ifndef PELORIN_DDS__LOCALHOST_PARTICIPANT_HPP_
#define PELORIN_DDS__LOCALHOST_PARTICIPANT_HPP_

#include <cstdint>
#include <string>

#include "fastdds/dds/domain/DomainParticipant.hpp"
#include "fastdds/dds/domain/DomainParticipantListener.hpp"
#include "fastdds/dds/publisher/qos/DataWriterQos.hpp"
#include "fastdds/dds/subscriber/qos/DataReaderQos.hpp"

// Participants whose traffic never leaves this machine, and the endpoint QoS our programs share.
namespace pelorin_middleware
{

// `both` reaches a peer over whichever of the two it has: shared memory for a peer with shared
// memory alone, loopback UDP for one with UDP alone, and a default ROS 2 node over either.
enum class Transport { shm, udp, both };

// "shm", "udp" or "both"; false for anything else.
bool parse_transport(const std::string & text, Transport & transport);

// ROS_DOMAIN_ID as ROS 2 reads it: unset or empty means 0. Throws std::invalid_argument for
// anything but a number from 0 to 232 (the highest domain whose UDP ports exist).
uint32_t domain_id_from_environment();

// A participant with Fast DDS's built-in transports replaced by one of our own choosing:
// shared memory alone; UDPv4 bound to 127.0.0.1 that discovers its peers by unicast on
// 127.0.0.1 (no multicast); or both, which discovers its peers over each of the two and
// answers on either. `listener`, when
// given, hears of every participant and endpoint discovered from the start (it must outlive the
// participant). Returns nullptr when Fast DDS refuses to create it.
eprosima::fastdds::dds::DomainParticipant * create_localhost_participant(
  uint32_t domain_id, Transport transport, const std::string & name,
  eprosima::fastdds::dds::DomainParticipantListener * listener = nullptr);
// Deletes the participant and everything it created.
void delete_participant(eprosima::fastdds::dds::DomainParticipant * participant);

// Reliable, keep-all, with a bounded history (64 samples), so that a slow reader holds the
// writer back instead of losing samples; quick heartbeats so that lost fragments are repaired
// promptly. While the history is full, `write` blocks for at most 1 s and then fails with
// TIMEOUT; Fast DDS 2.9 may also fail it with TIMEOUT a few milliseconds into that wait, as the
// acknowledgement that frees the history comes in. Either failure adds nothing to the history:
// a writer that must not lose a sample writes it again (as pelorin_talker does).
eprosima::fastdds::dds::DataWriterQos reliable_writer_qos();
eprosima::fastdds::dds::DataReaderQos reliable_reader_qos();

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS__LOCALHOST_PARTICIPANT_HPP_

#include "pelorin_dds/localhost_participant.hpp"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "fastdds/dds/domain/DomainParticipantFactory.hpp"
#include "fastdds/rtps/RTPSDomain.h"
#include "fastdds/rtps/attributes/RTPSParticipantAttributes.h"
#include "fastdds/rtps/participant/RTPSParticipant.h"
#include "fastdds/rtps/transport/UDPv4TransportDescriptor.h"
#include "fastdds/rtps/transport/shared_mem/SharedMemTransportDescriptor.h"
#include "fastrtps/utils/IPLocator.h"

namespace pelorin_middleware
{
namespace
{

namespace dds = eprosima::fastdds::dds;
using eprosima::fastrtps::rtps::IPLocator;
using eprosima::fastrtps::rtps::Locator_t;

// Keeps at most this many samples in either history; a full writer history blocks `write`
// until the reader has acknowledged older samples, for at most `write_blocking_time`.
constexpr int32_t history_depth = 64;
// Short, so that a writer waiting for a slow reader heeds its own deadline and stop signals.
const eprosima::fastrtps::Duration_t write_blocking_time{1, 0};

Locator_t loopback_locator()
{
  Locator_t locator;  // UDPv4; port 0: Fast DDS fills in the domain's well-known ports
  IPLocator::setIPv4(locator, 127, 0, 0, 1);
  return locator;
}

std::shared_ptr<eprosima::fastdds::rtps::UDPv4TransportDescriptor> loopback_udp()
{
  auto udp = std::make_shared<eprosima::fastdds::rtps::UDPv4TransportDescriptor>();
  udp->interfaceWhiteList.push_back("127.0.0.1");
  return udp;
}

void use_loopback_udp(dds::DomainParticipantQos & qos)
{
  qos.transport().user_transports.push_back(loopback_udp());
  // Unicast locators given explicitly: Fast DDS then adds no multicast ones.
  auto & builtin = qos.wire_protocol().builtin;
  builtin.metatrafficUnicastLocatorList.push_back(loopback_locator());
  builtin.initialPeersList.push_back(loopback_locator());
  qos.wire_protocol().default_unicast_locator_list.push_back(loopback_locator());
}

// Shared memory and loopback UDP in one participant. Fast DDS leaves out the shared-memory
// discovery locator whenever another transport offers a multicast one, and multicast does not
// cross the loopback interface, so every locator is given: shared memory's as Fast DDS makes
// them (they carry an id of this host, which only Fast DDS computes: a short-lived RTPS
// participant with shared memory alone is asked for them), then UDP on 127.0.0.1. Port 0 lets
// Fast DDS fill in the participant's well-known ports.
// False when Fast DDS cannot open shared memory.
bool use_shared_memory_and_loopback_udp(dds::DomainParticipantQos & qos, uint32_t domain_id,
  const std::shared_ptr<eprosima::fastdds::rtps::SharedMemTransportDescriptor> & shared_memory)
{
  namespace rtps = eprosima::fastrtps::rtps;
  rtps::RTPSParticipantAttributes probe_attributes;
  probe_attributes.useBuiltinTransports = false;
  probe_attributes.userTransports.push_back(shared_memory);
  rtps::RTPSParticipant * probe =
    rtps::RTPSDomain::createParticipant(domain_id, false, probe_attributes);
  if (probe == nullptr) {
    return false;
  }
  const auto & found = probe->getRTPSParticipantAttributes();
  const rtps::LocatorList_t discovery = found.builtin.metatrafficMulticastLocatorList;
  Locator_t unicast = *found.builtin.metatrafficUnicastLocatorList.begin();
  rtps::RTPSDomain::removeRTPSParticipant(probe);
  unicast.port = 0;

  qos.transport().user_transports.push_back(shared_memory);
  qos.transport().user_transports.push_back(loopback_udp());
  auto & builtin = qos.wire_protocol().builtin;
  for (const Locator_t & locator : discovery) {
    builtin.metatrafficMulticastLocatorList.push_back(locator);
    builtin.initialPeersList.push_back(locator);
  }
  builtin.metatrafficUnicastLocatorList.push_back(unicast);
  builtin.metatrafficUnicastLocatorList.push_back(loopback_locator());
  builtin.initialPeersList.push_back(loopback_locator());
  qos.wire_protocol().default_unicast_locator_list.push_back(unicast);
  qos.wire_protocol().default_unicast_locator_list.push_back(loopback_locator());
  return true;
}

}  // namespace

bool parse_transport(const std::string & text, Transport & transport)
{
  if (text == "shm") {
    transport = Transport::shm;
  } else if (text == "udp") {
    transport = Transport::udp;
  } else if (text == "both") {
    transport = Transport::both;
  } else {
    return false;
  }
  return true;
}

uint32_t domain_id_from_environment()
{
  const char * text = std::getenv("ROS_DOMAIN_ID");
  if (text == nullptr || *text == '\0') {
    return 0;
  }
  char * end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || text[0] == '-' || text[0] == '+' || value > 232) {
    throw std::invalid_argument(std::string("ROS_DOMAIN_ID must be a number from 0 to 232, not \"") +
      text + "\"");
  }
  return static_cast<uint32_t>(value);
}

dds::DomainParticipant * create_localhost_participant(
  uint32_t domain_id, Transport transport, const std::string & name,
  dds::DomainParticipantListener * listener)
{
  dds::DomainParticipantQos qos;
  qos.name(name);
  qos.transport().use_builtin_transports = false;
  auto shared_memory = std::make_shared<eprosima::fastdds::rtps::SharedMemTransportDescriptor>();
  if (transport == Transport::shm) {
    qos.transport().user_transports.push_back(shared_memory);
  } else if (transport == Transport::udp) {
    use_loopback_udp(qos);
  } else if (!use_shared_memory_and_loopback_udp(qos, domain_id, shared_memory)) {
    return nullptr;
  }
  // The listener hears of discoveries only; data goes to each reader's own listener.
  return dds::DomainParticipantFactory::get_instance()->create_participant(domain_id, qos,
           listener, dds::StatusMask::none());
}

void delete_participant(dds::DomainParticipant * participant)
{
  if (participant != nullptr) {
    participant->delete_contained_entities();
    dds::DomainParticipantFactory::get_instance()->delete_participant(participant);
  }
}

dds::DataWriterQos reliable_writer_qos()
{
  dds::DataWriterQos qos = dds::DATAWRITER_QOS_DEFAULT;
  qos.reliability().kind = dds::RELIABLE_RELIABILITY_QOS;
  qos.reliability().max_blocking_time = write_blocking_time;
  qos.history().kind = dds::KEEP_ALL_HISTORY_QOS;
  qos.resource_limits().max_samples = history_depth;
  qos.resource_limits().max_instances = 1;
  qos.resource_limits().max_samples_per_instance = history_depth;
  qos.durability().kind = dds::VOLATILE_DURABILITY_QOS;
  qos.publish_mode().kind = dds::SYNCHRONOUS_PUBLISH_MODE;
  // Samples vary in size: payloads are allocated to fit and grown when a larger one comes.
  qos.endpoint().history_memory_policy =
    eprosima::fastrtps::rtps::PREALLOCATED_WITH_REALLOC_MEMORY_MODE;
  qos.data_sharing().off();
  qos.reliable_writer_qos().times.heartbeatPeriod = {0, 100 * 1000 * 1000};
  return qos;
}

dds::DataReaderQos reliable_reader_qos()
{
  dds::DataReaderQos qos = dds::DATAREADER_QOS_DEFAULT;
  qos.reliability().kind = dds::RELIABLE_RELIABILITY_QOS;
  qos.history().kind = dds::KEEP_ALL_HISTORY_QOS;
  qos.resource_limits().max_samples = history_depth;
  qos.resource_limits().max_instances = 1;
  qos.resource_limits().max_samples_per_instance = history_depth;
  qos.durability().kind = dds::VOLATILE_DURABILITY_QOS;
  qos.endpoint().history_memory_policy =
    eprosima::fastrtps::rtps::PREALLOCATED_WITH_REALLOC_MEMORY_MODE;
  qos.data_sharing().off();
  return qos;
}

}  // namespace pelorin_middleware

// The shared helpers of the verbs that go on the network (built with Fast DDS).
#include <stdexcept>

#include "pelorin_dds/localhost_participant.hpp"
#include "verbs.hpp"

namespace pelorin_cli
{

uint32_t domain_id()
{
  try {
    return pelorin_middleware::domain_id_from_environment();
  } catch (const std::invalid_argument & error) {
    throw std::runtime_error(error.what());
  }
}

}  // namespace pelorin_cli

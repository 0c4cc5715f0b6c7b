// What the stand-in nav_msgs CDR functions write and leave behind.
#pragma once

#include <cstdint>

namespace seam
{
constexpr uint32_t kMarker = 0x5eaa5eaa;
constexpr int32_t kReadSeconds = 4242;
}  // namespace seam

// Places in a read sheet's record list where the writer puts the records of its conditional
// formats and validations. A sheet without them gets those records in its objects block.
#pragma once

#include <cstdint>

namespace ssxls {

constexpr std::uint16_t kPlaceCondFmts = 0x8107;
constexpr std::uint16_t kPlaceValidations = 0x8108;

}  // namespace ssxls

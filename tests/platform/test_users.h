// SPDX-License-Identifier: MIT
// The users and groups that the tests running as root give files to and run
// the tool as: none needs an entry in the password or group file.
#pragma once

#include <sys/types.h>

namespace tunetab::testing {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;
inline constexpr uid_t kOtherUser = 65533;  // a second ordinary user
inline constexpr gid_t kUsers = 100;

}  // namespace tunetab::testing

#pragma once

// Runs part of a test as another user: the suite runs as root, and what an ordinary user's program
// may and may not do is seen only in a process that has given root up.

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace testsupport {

// Ids no account on the test machine has: files given to them belong to "other users".
inline constexpr uid_t kOtherUser = 4242;
inline constexpr uid_t kThirdUser = 4243;

// Runs WORK in a child process that became user and group AUSER (with no other groups) and answers
// what WORK answered; nothing when the child could not become AUSER, threw or died. Only root can.
[[nodiscard]] std::optional<std::string> RunAsUser(uid_t AUser, const std::function<std::string()>& AWork);

} // namespace testsupport

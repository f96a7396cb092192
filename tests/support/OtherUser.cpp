/*
 * Forks a child that gives root up for one user, runs a piece of work there and sends its text
 * back through a pipe. The parent reads until the pipe closes, then waits for the child. A failed
 * pipe or fork, or any abnormal or nonzero exit, gives no answer.
 */
#include "support/OtherUser.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The child's side: gives root up for good, runs the work and writes its answer; never returns.
[[noreturn]] void ServeAs(uid_t user, const std::function<std::string()>& work, int answerFd)
{
    // The order matters: groups and gid must be dropped while still root, because after setresuid
    // the process can no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
        ::_exit(2);
    std::string answer;
    try {
        answer = work();
    } catch (...) {
        ::_exit(3);
    }
    // Partial writes resume from DONE, and a failed write exits with 4, so the parent gets no
    // answer rather than a cut one.
    for (std::size_t done = 0; done < answer.size();) {
        const ssize_t written = ::write(answerFd, answer.data() + done, answer.size() - done);
        if (written <= 0)
            ::_exit(4);
        done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
}

} // namespace

std::optional<std::string> RunAsUser(uid_t AUser, const std::function<std::string()>& AWork)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ServeAs(AUser, AWork, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[4096];
    while (child > 0) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

} // namespace testsupport

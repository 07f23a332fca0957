#pragma once
// Runs part of a test as an ordinary user. The suites run as root, which passes
// every permission check, so permission tests drop to the spare uid/gid 65534 in
// a forked child; a child of a non-root run keeps its own user. The body's text
// comes back to the parent, which makes the assertions.
//
// Tests where two users meet (one plants, the other is the victim) also use the
// second spare id 65533, which needs no passwd entry; only a root run can act
// as both.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace pictorn::testing {

inline constexpr unsigned kSpareId = 65534;
inline constexpr unsigned kSecondSpareId = 65533;

inline bool can_act_as_two_users() { return geteuid() == 0; }

// The body as uid and gid `id` (this process's own user when not root).
inline std::string as_user(unsigned id, const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(channel[0]);
        std::string answer;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)) {
            answer = "could not drop to the spare user";
        } else {
            answer = body();
        }
        for (size_t done = 0; done < answer.size();) {
            const ssize_t n = write(channel[1], answer.data() + done, answer.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the spare user's part ended abnormally";
    return answer;
}

inline std::string as_spare_user(const std::function<std::string()>& body) { return as_user(kSpareId, body); }
inline std::string as_second_spare_user(const std::function<std::string()>& body) {
    return as_user(kSecondSpareId, body);
}

}  // namespace pictorn::testing

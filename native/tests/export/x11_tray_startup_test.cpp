// The program on a display without a system tray: start-up reports the tray's
// failure on standard error and runs on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "export_test_support.h"

#ifndef PICTORN_PROGRAM
#error "PICTORN_PROGRAM names the program under test"
#endif

namespace {

TEST(TrayStartup, NoSystemTrayIsReportedAndTheProgramRunsOn) {
    pictorn::testing::ScratchFolder home;
    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        close(err_pipe[1]);
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.join("config").c_str(), 1);
        execl(PICTORN_PROGRAM, PICTORN_PROGRAM, "--silent", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err_pipe[1]);
    FILE* err = fdopen(err_pipe[0], "r");
    std::string tray_line;
    char line[4096];
    // Blocks until the line arrives (or the program ends).
    while (tray_line.empty() && fgets(line, sizeof line, err))
        if (std::string(line).starts_with("[Tray]")) tray_line = line;
    // Still running after the report: the failure is not fatal.
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
    fclose(err);
    EXPECT_EQ(tray_line, "[Tray] Error setting up system tray: No system tray is available on this display\n");
}

}  // namespace

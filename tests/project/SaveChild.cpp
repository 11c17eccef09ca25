// A program for the crash test of package saving. It loads two packages and
// says "ready" on its standard output. Then, for each byte read from its
// standard input, it forks a saver that saves the two packages in turn to the
// target package, forever, until the test kills it; it prints the saver's
// process id, waits for it to end and prints how it ended (its wait status).
// A fifth argument "no-exchange" makes it save the way of file systems that
// cannot exchange two names.
//
// Forking from a process that has loaded everything spares each of the test's
// many killed saves a program start and two package loads (seconds under the
// sanitizers); what the saver does is exactly the save the editor does.

#include "project/ProjectStore.h"
#include "project/detail/PackageWriter.h"

#include <tbb/global_control.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) return 2;
    if (argc == 5 && std::string(argv[4]) == "no-exchange") lv::package::setNameExchangeAllowed(false);
    // Loading may start the thread pool's workers; they end before the first
    // fork, so that each saver starts as a process of one thread.
    tbb::task_scheduler_handle pool{tbb::attach{}};
    const auto first = lv::ProjectStore::load(argv[1]);
    const auto second = lv::ProjectStore::load(argv[2]);
    if (!first || !second) return 3;
    if (!tbb::finalize(pool, std::nothrow)) return 5;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char command = 0;
    while (::read(STDIN_FILENO, &command, 1) == 1) {
        const pid_t saver = ::fork();
        if (saver < 0) return 6;
        if (saver == 0) {
            for (unsigned i = 0;; ++i) {
                const auto written = lv::ProjectStore::write(i % 2 ? *second : *first, argv[3], std::nullopt);
                if (!written) ::_exit(4);
            }
        }
        std::printf("%d\n", static_cast<int>(saver));
        std::fflush(stdout);
        int status = 0;
        if (::waitpid(saver, &status, 0) != saver) return 7;
        std::printf("%d\n", status);
        std::fflush(stdout);
    }
    return 0;
}

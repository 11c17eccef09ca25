// A program for the crash test of package saving: it loads two packages, says
// "ready" on its standard output, then saves them in turn to the target
// package, forever, until the test kills it. A fifth argument "no-exchange"
// makes it save the way of file systems that cannot exchange two names.

#include "project/ProjectStore.h"
#include "project/detail/PackageWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) return 2;
    if (argc == 5 && std::string(argv[4]) == "no-exchange") lv::package::setNameExchangeAllowed(false);
    const auto first = lv::ProjectStore::load(argv[1]);
    const auto second = lv::ProjectStore::load(argv[2]);
    if (!first || !second) return 3;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (unsigned i = 0;; ++i) {
        const auto written = lv::ProjectStore::write(i % 2 ? *second : *first, argv[3], std::nullopt);
        if (!written) return 4;
    }
}

// Another program for the tests of exclusive locks: takes Lock(argv[1], EXCLUSIVE_LOCK), says on
// stdout whether it has it ("held", or "refused" and the IoErr), and keeps it until stdin ends.
#include <cstdio>

#include <unistd.h>

#include "platform/dos/dos.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FileLock* lock = Lock(argv[1], EXCLUSIVE_LOCK);
    if (lock)
        std::printf("held\n");
    else
        std::printf("refused %ld\n", static_cast<long>(IoErr()));
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    UnLock(lock);
    return 0;
}

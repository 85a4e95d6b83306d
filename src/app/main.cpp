// The executable: the platform's start-up around the program's entry.
#include "app/greeting.h"
#include "platform/toolkit/startup.h"

int main(int argc, char** argv) { return runWithPlatform(argc, argv, programEntry); }

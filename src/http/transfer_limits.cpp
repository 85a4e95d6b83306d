// The limits in force for every transfer, and the clock they are measured on.
#include "http/transfer_limits.h"

TransferLimits& transferLimits() {
    static TransferLimits limits;
    return limits;
}

QUAD transferClock() {
    struct TimeVal now;
    GetUpTime(&now);
    return static_cast<QUAD>(now.Seconds) * 1000 + now.Microseconds / 1000;
}

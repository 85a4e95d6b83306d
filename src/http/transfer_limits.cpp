// The limits in force for every transfer.
#include "http/transfer_limits.h"

TransferLimits& transferLimits() {
    static TransferLimits limits;
    return limits;
}

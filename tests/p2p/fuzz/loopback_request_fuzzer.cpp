/*
 * Passes each libFuzzer input to the shared loopback request target.
 */
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ksv::fuzz::loopbackRequest(data, size);
    return 0;
}

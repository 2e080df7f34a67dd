/*
 * Hands each libFuzzer input to the shared DNS message target and always returns 0.
 */
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    kestrova::fuzz::dnsMessage(data, size);
    return 0;
}

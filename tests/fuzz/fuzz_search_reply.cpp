// A datagram from the network, decoded as a search reply and read through every getter.
#include "discovery/DEVICE_RECORD.h"
#include "discovery/packets.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> datagram(data, size);
    if (!wipcf::IsSearchReply(datagram))
        return 0;
    DEVICE_RECORD record;
    record.FillFromReply(datagram);
    volatile size_t sink = record.GetName().size() + record.GetMac().size() + record.GetModel().size() +
                           record.GetBrandText().size() + record.MakeWebUrl().size();
    (void)sink;
    return 0;
}

// A captured frame as the capture helper decodes it, then the record it would write, read back.
#include "capture/capture_record.h"
#include "capture/frame_decoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> frame(data, size);
    capture::UdpDatagram datagram;
    if (capture::DecodeEthernetFrame(frame, datagram)) {
        capture::DatagramData fields;
        fields.source = datagram.source;
        fields.sourcePort = datagram.sourcePort;
        fields.payload = datagram.payload;
        std::vector<uint8_t> stream;
        capture::AppendRecord(stream, capture::RecordKind::Datagram, "eth0",
                              capture::MakeDatagramData(fields));
        capture::Record record;
        size_t used = 0;
        if (capture::ReadRecord(stream, record, used) != capture::ReadResult::Record || used != stream.size())
            __builtin_trap();
    }
    // The same bytes as the helper's output stream, as the programs read it.
    capture::Record record;
    size_t used = 0;
    for (std::span<const uint8_t> rest = frame;
         capture::ReadRecord(rest, record, used) == capture::ReadResult::Record; rest = rest.subspan(used)) {
        capture::DatagramData fields;
        capture::ReadDatagramData(record.data, fields);
    }
    return 0;
}

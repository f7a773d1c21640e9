/*
 * Turns capture records into bytes and back, for a stream that can be cut at any point.
 * AppendRecord writes a four-byte header, the adapter name and the data; ReadRecord checks that
 * header before it trusts the lengths in it. MakeDatagramData and ReadDatagramData handle the
 * inner layout of a datagram record's data, so a datagram passes through both layers. The readers
 * return views into the caller's bytes, which must outlive the results.
 */
#include "capture/capture_record.h"

#include <algorithm>

namespace capture {
namespace {

bool KnownKind(uint8_t kind) {
    switch (static_cast<RecordKind>(kind)) {
    case RecordKind::Opened:
    case RecordKind::Failed:
    case RecordKind::Ready:
    case RecordKind::Datagram:
    case RecordKind::Statistics:
        return true;
    }
    return false;
}

} // namespace

bool AppendRecord(std::vector<uint8_t>& out, RecordKind kind, std::string_view adapter,
                  std::span<const uint8_t> data) {
    if (adapter.size() > kMaxAdapterName || data.size() > kMaxData)
        return false;
    // Both limits were checked first, so the lengths fit their one-byte and two-byte fields; 300
    // data bytes are written as 0x01, 0x2c.
    out.push_back(static_cast<uint8_t>(kind));
    out.push_back(static_cast<uint8_t>(adapter.size()));
    out.push_back(static_cast<uint8_t>(data.size() >> 8));
    out.push_back(static_cast<uint8_t>(data.size() & 0xff));
    out.insert(out.end(), adapter.begin(), adapter.end());
    out.insert(out.end(), data.begin(), data.end());
    return true;
}

ReadResult ReadRecord(std::span<const uint8_t> bytes, Record& record, size_t& used) {
    if (bytes.size() < kRecordHeader)
        return ReadResult::NeedMore;
    // Judged from the header alone, so a bad stream is reported at once instead of waiting for a
    // body that may never arrive.
    if (!KnownKind(bytes[0]) || bytes[1] > kMaxAdapterName)
        return ReadResult::Malformed;
    const size_t nameLength = bytes[1];
    const size_t dataLength = static_cast<size_t>(bytes[2]) << 8 | bytes[3];
    // With a 4-byte name and 20 data bytes this needs 28 bytes; until then `record` and `used`
    // stay untouched and the caller retries with a longer buffer.
    if (bytes.size() < kRecordHeader + nameLength + dataLength)
        return ReadResult::NeedMore;
    record.kind = static_cast<RecordKind>(bytes[0]);
    record.adapter.assign(bytes.begin() + kRecordHeader, bytes.begin() + kRecordHeader + nameLength);
    record.data = bytes.subspan(kRecordHeader + nameLength, dataLength);
    used = kRecordHeader + nameLength + dataLength;
    return ReadResult::Record;
}

bool ReadDatagramData(std::span<const uint8_t> data, DatagramData& out) {
    if (data.size() < kDatagramPrefix)
        return false;
    std::copy_n(data.begin(), 4, out.source.begin());
    out.sourcePort = static_cast<uint16_t>(data[4] << 8 | data[5]);
    std::copy_n(data.begin() + 6, 6, out.etherSource.begin());
    std::copy_n(data.begin() + 12, 4, out.destination.begin());
    // Exactly 16 bytes of data is valid and gives an empty payload.
    out.payload = data.subspan(kDatagramPrefix);
    return true;
}

// No length limit here: a payload above 65519 bytes makes data that AppendRecord refuses.
std::vector<uint8_t> MakeDatagramData(const DatagramData& datagram) {
    std::vector<uint8_t> data(datagram.source.begin(), datagram.source.end());
    data.push_back(static_cast<uint8_t>(datagram.sourcePort >> 8));
    data.push_back(static_cast<uint8_t>(datagram.sourcePort & 0xff));
    data.insert(data.end(), datagram.etherSource.begin(), datagram.etherSource.end());
    data.insert(data.end(), datagram.destination.begin(), datagram.destination.end());
    data.insert(data.end(), datagram.payload.begin(), datagram.payload.end());
    return data;
}

} // namespace capture

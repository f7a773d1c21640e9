// The records tovanix-capture writes to its standard output, one after another:
//
//   offset  size  field
//   0       1     kind: 'O' adapter opened, 'F' adapter failed (data: the reason, text),
//                 'R' ready (every adapter tried; no name, no data), 'D' datagram,
//                 'S' statistics of an adapter (data: received u32, dropped u32), written on exit
//   1       1     length of the adapter name (0..15)
//   2       2     length of the data (big-endian)
//   4       n     adapter name
//   4+n     m     data; for 'D': source address (4, network order), source port (2, big-endian),
//                 Ethernet source (6), destination address (4), then the UDP payload
//
// Records are read from a byte stream, so the reader takes a buffer that may hold several records
// or a part of one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

inline constexpr size_t kRecordHeader = 4;
inline constexpr size_t kMaxAdapterName = 15; // IFNAMSIZ less its terminator
inline constexpr size_t kDatagramPrefix = 16; // source, port, Ethernet source, destination
inline constexpr size_t kMaxData = 0xffff;

enum class RecordKind : uint8_t {
    Opened = 'O',
    Failed = 'F',
    Ready = 'R',
    Datagram = 'D',
    Statistics = 'S',
};

struct Record {
    RecordKind kind = RecordKind::Ready;
    std::string adapter;
    std::span<const uint8_t> data; // points into the reader's buffer
};

// Appends one record; false (nothing appended) when the name or the data is too long.
bool AppendRecord(std::vector<uint8_t>& out, RecordKind kind, std::string_view adapter,
                  std::span<const uint8_t> data);

enum class ReadResult { Record, NeedMore, Malformed };
// Reads the record at the start of `bytes`; on Record, `used` is its whole length.
ReadResult ReadRecord(std::span<const uint8_t> bytes, Record& record, size_t& used);

// The fields of a 'D' record's data.
struct DatagramData {
    std::array<uint8_t, 4> source{};
    uint16_t sourcePort = 0;
    std::array<uint8_t, 6> etherSource{};
    std::array<uint8_t, 4> destination{};
    std::span<const uint8_t> payload;
};
bool ReadDatagramData(std::span<const uint8_t> data, DatagramData& out);
std::vector<uint8_t> MakeDatagramData(const DatagramData& datagram);

} // namespace capture

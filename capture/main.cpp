// tovanix-capture ADAPTER...: receives the protocol's UDP datagrams on the named adapters below the
// host's IP filters (reverse-path filtering, firewall input rules), so a device in a foreign subnet
// is heard although the kernel would drop its answer. It is the only Tovanix program that may hold
// the capture capability (granted with setcap at install, never setuid): it links libpcap and the
// standard library only, takes nothing but adapter names, and captures nothing but UDP datagrams to
// the protocol port. Records (capture_record.h) go to standard output until standard input closes.
#include "capture/capture_record.h"
#include "capture/frame_decoder.h"
#include "program_version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <linux/capability.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kFilter[] = "udp dst port 14675";
constexpr uint16_t kPort = 14675;
// Room for the whole frame of any datagram the programs read (they read at most 4096 bytes of
// payload), with link, VLAN, IP option and UDP headers.
constexpr int kSnapLength = 4096 + 128;
// A burst of 10,000 devices answering at once: each answer is one ~300-byte frame, which the
// kernel's ring stores in about 512 bytes. Twice that, so a slow reader loses nothing.
constexpr int kCaptureBuffer = 10'000 * 512 * 2;
constexpr size_t kMaxAdapters = 64;
constexpr size_t kFlushAt = 64 * 1024;

struct Capture {
    std::string adapter;
    pcap_t* handle = nullptr;
    int fd = -1;
};

std::vector<uint8_t> g_out;

bool WriteAll(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool Flush() {
    const bool ok = WriteAll(g_out);
    g_out.clear();
    return ok;
}

void Emit(capture::RecordKind kind, std::string_view adapter, std::string_view text = {}) {
    capture::AppendRecord(g_out, kind, adapter,
                          std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool ValidAdapterName(std::string_view name) {
    if (name.empty() || name.size() > capture::kMaxAdapterName || name[0] == '-')
        return false;
    for (const char c : name)
        if (c == '/' || c <= ' ' || c > '~')
            return false;
    return true;
}

std::string Open(Capture& capture) {
    char error[PCAP_ERRBUF_SIZE] = {};
    capture.handle = pcap_create(capture.adapter.c_str(), error);
    if (capture.handle == nullptr)
        return error;
    pcap_t* p = capture.handle;
    pcap_set_snaplen(p, kSnapLength);
    pcap_set_promisc(p, 0);
    pcap_set_immediate_mode(p, 1);
    pcap_set_buffer_size(p, kCaptureBuffer);
    const int activated = pcap_activate(p);
    if (activated < 0)
        return pcap_geterr(p);
    if (pcap_datalink(p) != DLT_EN10MB)
        return "not an Ethernet adapter";
    bpf_program program{};
    if (pcap_compile(p, &program, kFilter, 1, PCAP_NETMASK_UNKNOWN) != 0)
        return pcap_geterr(p);
    const int filtered = pcap_setfilter(p, &program);
    pcap_freecode(&program);
    if (filtered != 0)
        return pcap_geterr(p);
    // Only what arrives: the programs never want their own requests back.
    if (pcap_setdirection(p, PCAP_D_IN) != 0)
        return pcap_geterr(p);
    if (pcap_setnonblock(p, 1, error) != 0)
        return error;
    capture.fd = pcap_get_selectable_fd(p);
    if (capture.fd < 0)
        return "no selectable descriptor";
    return {};
}

// The captures are open; nothing later needs a privilege, so none is kept.
void DropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capset, &header, data);
}

void OnFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    const auto* capture = reinterpret_cast<const Capture*>(user);
    capture::UdpDatagram datagram;
    if (!capture::DecodeEthernetFrame(std::span(bytes, header->caplen), datagram) ||
        datagram.destinationPort != kPort)
        return;
    capture::DatagramData data;
    data.source = datagram.source;
    data.sourcePort = datagram.sourcePort;
    data.etherSource = datagram.etherSource;
    data.destination = datagram.destination;
    data.payload = datagram.payload;
    capture::AppendRecord(g_out, capture::RecordKind::Datagram, capture->adapter,
                          capture::MakeDatagramData(data));
}

void EmitStatistics(const Capture& capture) {
    pcap_stat stat{};
    if (pcap_stats(capture.handle, &stat) != 0)
        return;
    const uint32_t dropped = stat.ps_drop + stat.ps_ifdrop;
    const uint8_t data[8] = {
        static_cast<uint8_t>(stat.ps_recv >> 24), static_cast<uint8_t>(stat.ps_recv >> 16),
        static_cast<uint8_t>(stat.ps_recv >> 8),  static_cast<uint8_t>(stat.ps_recv),
        static_cast<uint8_t>(dropped >> 24),      static_cast<uint8_t>(dropped >> 16),
        static_cast<uint8_t>(dropped >> 8),       static_cast<uint8_t>(dropped),
    };
    capture::AppendRecord(g_out, capture::RecordKind::Statistics, capture.adapter, data);
}

constexpr char kUsage[] = "usage: tovanix-capture ADAPTER...\n"
                          "       tovanix-capture --help | --version\n"
                          "Writes the protocol's datagrams received on the adapters to standard output\n"
                          "until standard input closes. Started by tovanix and tovanix-cli.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 64;
}

// --help and --version alone, answered before any adapter is opened.
bool AnswerInfoOption(int argc, char** argv, int& rc) {
    if (argc != 2)
        return false;
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h")
        std::fputs(kUsage, stdout);
    else if (arg == "--version")
        std::printf("tovanix-capture %s\n", kProgramVersion);
    else
        return false;
    rc = std::fflush(stdout) == 0 ? 0 : 1;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (int rc = 0; AnswerInfoOption(argc, argv, rc))
        return rc;
    if (argc < 2 || static_cast<size_t>(argc - 1) > kMaxAdapters)
        return Usage();
    std::vector<Capture> captures;
    for (int i = 1; i < argc; ++i) {
        if (!ValidAdapterName(argv[i]))
            return Usage();
        captures.push_back(Capture{argv[i]});
    }
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
    std::vector<Capture*> polled;
    for (Capture& capture : captures) {
        const std::string failure = Open(capture);
        if (failure.empty()) {
            Emit(capture::RecordKind::Opened, capture.adapter);
            fds.push_back({capture.fd, POLLIN, 0});
            polled.push_back(&capture);
        } else {
            Emit(capture::RecordKind::Failed, capture.adapter, failure.substr(0, 200));
            if (capture.handle != nullptr) {
                pcap_close(capture.handle);
                capture.handle = nullptr;
            }
        }
    }
    DropCapabilities();
    Emit(capture::RecordKind::Ready, {});
    bool writing = Flush();

    while (writing) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0) {
            char scrap[256];
            if (read(STDIN_FILENO, scrap, sizeof scrap) <= 0)
                break;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            // Everything queued, in slices, so the output is written while a burst still arrives.
            while (pcap_dispatch(polled[i - 1]->handle, 256, OnFrame,
                                 reinterpret_cast<u_char*>(polled[i - 1])) > 0) {
                if (g_out.size() >= kFlushAt && !(writing = Flush()))
                    break;
            }
        }
        if (writing)
            writing = Flush();
    }
    for (Capture* capture : polled)
        EmitStatistics(*capture);
    Flush();
    for (Capture& capture : captures)
        if (capture.handle != nullptr)
            pcap_close(capture.handle);
    return 0;
}

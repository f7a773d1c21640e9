// The simulated devices: what each one answers (name, MAC, tag, address, brand, model, web port) and
// what the other responders need (login, the address it takes under DHCP).
//
// A configuration file holds one [device] section per device, keys as below; blank lines and lines
// starting with '#' or ';' are ignored:
//
//     [device]
//     name = Lobby NVR
//     mac = 02:00:5e:10:00:01
//     tag = 1a2b                 four hex digits: the two tag bytes in wire order
//     ip = 192.0.2.10            empty: the address of the adapter a request came in on
//     brand = Halvorn NVR
//     model = HN-1608
//     web_port = 80
//     user = admin
//     password_env = NVR1_PASS   the password is read from this environment variable
//     password = ...             or written here (keep such a file private)
//     dhcp = 192.0.2.50          the address the device takes when told to use DHCP
//     gateway = 192.0.2.1        the settings its web interface reports (default none)
//     dns1 = 192.0.2.53
//     dns2 = 198.51.100.53
//     settings_layout = gateway-first-crlf
//                                its settings reply lists the gateway before the address and ends
//                                each line with CR LF, as many CGI programs do (default: address
//                                first, LF only)
//     multicast_login = silent   it never answers a multicast login, as a device whose answers are
//                                lost on the way (default: answer)
//     login_delay_ms = 2000      it answers a multicast login this long after the request, as a busy
//                                device does (0 to 60000; default 0). The simulator answers nothing
//                                else meanwhile.
//
// Passwords never come from the command line: it is visible to every user of the machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SimDevice {
    std::string name = "Tovanix NVR";
    std::string mac = "02:00:5e:00:00:01";
    std::array<uint8_t, 2> tag{0x00, 0x01};
    std::string ip;
    std::string brand = "Halvorn";
    std::string model = "HN-0800";
    int webPort = 80;
    std::string user = "admin";
    std::string password;
    std::string dhcpAddress;
    std::string gateway;
    std::string dns1;
    std::string dns2;
    bool gatewayFirstCrLf = false;
    bool silentLogin = false;
    int loginDelayMs = 0;
};

// Parses a configuration text into devices. False with a message naming the line on any error:
// an unknown key, a value wider than its wire field, a bad tag or port, a key outside a section.
bool ParseSimConfig(std::string_view text, std::vector<SimDevice>& devices, std::string& error);
bool LoadSimConfig(const std::string& path, std::vector<SimDevice>& devices, std::string& error);

// Four hex digits, the first two for the first byte on the wire.
bool ParseTag(std::string_view text, std::array<uint8_t, 2>& tag);
// Checks one device against the wire widths; false with a message.
bool ValidateDevice(const SimDevice& device, std::string& error);

// `count` distinct devices made from `base`: numbered names, MACs and tags, the rest shared.
std::vector<SimDevice> MakeBurstDevices(const SimDevice& base, int count);

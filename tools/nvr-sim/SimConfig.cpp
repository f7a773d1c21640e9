/*
 * Turns the text of a configuration file into a list of simulated devices. LoadSimConfig reads the
 * file and passes its text to ParseSimConfig, which goes line by line, opens a device at each
 * [device] header and gives every key line to SetKey for the device opened last. A device is
 * validated once its section ends, at the next header or at the end of the text. Errors gain
 * context on the way out: the line number first, then the path. MakeBurstDevices stands apart and
 * multiplies one device into many.
 */
#include "SimConfig.h"

#include "discovery/packets.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Stripping "\r" as well lets files with CRLF line ends parse like those with LF.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// A decimal number from 0 to `most`, digits only.
bool ParseNumber(std::string_view text, int most, int& number) {
    // Five digits are enough for the limits used here, and 99999 at most cannot overflow the int.
    // Leading zeros count, so "000080" is refused.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > most)
        return false;
    number = value;
    return true;
}

// Port 0 is refused although ParseNumber takes it; the port is left as it was on failure.
bool ParsePort(std::string_view text, int& port) {
    int value = 0;
    if (!ParseNumber(text, 65535, value) || value < 1)
        return false;
    port = value;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Applies one key of a [device] section; false with a message.
bool SetKey(SimDevice& d, std::string_view key, std::string_view value, std::string& error) {
    if (key == "name")
        d.name = value;
    else if (key == "mac")
        d.mac = value;
    else if (key == "ip")
        d.ip = value;
    else if (key == "brand")
        d.brand = value;
    else if (key == "model")
        d.model = value;
    else if (key == "user")
        d.user = value;
    else if (key == "password")
        d.password = value;
    else if (key == "dhcp")
        d.dhcpAddress = value;
    else if (key == "gateway")
        d.gateway = value;
    else if (key == "dns1")
        d.dns1 = value;
    else if (key == "dns2")
        d.dns2 = value;
    else if (key == "settings_layout") {
        // Checked before it is assigned, so a misspelt value is an error and does not quietly
        // select the other layout.
        if (value != "gateway-first-crlf" && value != "address-first") {
            error = "settings_layout must be address-first or gateway-first-crlf";
            return false;
        }
        d.gatewayFirstCrLf = value == "gateway-first-crlf";
    } else if (key == "multicast_login") {
        if (value != "silent" && value != "answer") {
            error = "multicast_login must be answer or silent";
            return false;
        }
        d.silentLogin = value == "silent";
    } else if (key == "login_delay_ms") {
        if (!ParseNumber(value, 60000, d.loginDelayMs)) {
            error = "login_delay_ms must be a number from 0 to 60000";
            return false;
        }
    } else if (key == "tag") {
        if (!ParseTag(value, d.tag)) {
            error = "tag must be four hex digits";
            return false;
        }
    } else if (key == "web_port") {
        if (!ParsePort(value, d.webPort)) {
            error = "web_port must be a number from 1 to 65535";
            return false;
        }
    } else if (key == "password_env") {
        // getenv needs a terminated string, which a view into the middle of the text is not. This
        // key and "password" set the same field, so the later line wins.
        const char* secret = std::getenv(std::string(value).c_str());
        if (!secret) {
            error = "environment variable " + std::string(value) + " is not set";
            return false;
        }
        d.password = secret;
    } else {
        error = "unknown key '" + std::string(key) + "'";
        return false;
    }
    return true;
}

} // namespace

// The digits are the two bytes in the order they are written: "0a6E" gives 0x0a, 0x6e. The tag is
// left alone unless all four are hex digits.
bool ParseTag(std::string_view text, std::array<uint8_t, 2>& tag) {
    if (text.size() != 4)
        return false;
    int digits[4];
    for (size_t i = 0; i < 4; ++i)
        if ((digits[i] = HexDigit(text[i])) < 0)
            return false;
    tag = {static_cast<uint8_t>(digits[0] * 16 + digits[1]),
           static_cast<uint8_t>(digits[2] * 16 + digits[3])};
    return true;
}

// Checks that texts fit their fields in the search reply, so a name that is too long is reported
// here. The DHCP address is held to one byte less than the address field.
bool ValidateDevice(const SimDevice& d, std::string& error) {
    namespace L = wipcf::search_reply;
    const struct {
        const char* key;
        const std::string& value;
        size_t width;
    } texts[] = {{"name", d.name, L::Name.width},    {"mac", d.mac, L::Mac.width},
                 {"ip", d.ip, L::Ip.width},          {"brand", d.brand, L::Brand.width},
                 {"model", d.model, L::Model.width}, {"dhcp", d.dhcpAddress, L::Ip.width - 1}};
    for (const auto& t : texts) {
        if (t.value.size() > t.width) {
            error = std::string(t.key) + " is longer than the " + std::to_string(t.width) + " bytes it has";
            return false;
        }
    }
    return true;
}

// `devices` is replaced only when the whole text is valid; on failure it keeps its old content.
bool ParseSimConfig(std::string_view text, std::vector<SimDevice>& devices, std::string& error) {
    std::vector<SimDevice> parsed;
    bool inDevice = false;
    size_t lineNo = 0;
    auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(lineNo) + ": " + message;
        return false;
    };
    while (!text.empty()) {
        ++lineNo;
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // The last line may lack its newline; emptying the view then ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A comment must fill its own line; '#' or ';' after a value stays part of the value.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[') {
            if (line != "[device]")
                return fail("unknown section " + std::string(line));
            // The section that just ended is checked here, so the line number in the message is
            // that of the new header.
            if (inDevice && !ValidateDevice(parsed.back(), error))
                return fail(error);
            parsed.emplace_back();
            inDevice = true;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail("expected key = value");
        if (!inDevice)
            return fail("key outside a [device] section");
        std::string message;
        // Split at the first '=', so a value, such as a password, may itself contain '='.
        if (!SetKey(parsed.back(), Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), message))
            return fail(message);
    }
    if (parsed.empty()) {
        error = "no [device] section";
        return false;
    }
    // No header follows the last device, so the loop has not checked it.
    if (!ValidateDevice(parsed.back(), error)) {
        error = "line " + std::to_string(lineNo) + ": " + error;
        return false;
    }
    devices = std::move(parsed);
    return true;
}

bool LoadSimConfig(const std::string& path, std::vector<SimDevice>& devices, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseSimConfig(text.str(), devices, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Copies of `base` that differ in MAC, name and tag; a count of 0 or less gives an empty list.
std::vector<SimDevice> MakeBurstDevices(const SimDevice& base, int count) {
    std::vector<SimDevice> devices;
    devices.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int n = 1; n <= count; ++n) {
        SimDevice d = base;
        char mac[18];
        // For n = 258 the MAC ends in 00:01:02 and the tag is 02 01, low byte first. Tags repeat
        // after 65536 devices, MACs only after 2^24.
        std::snprintf(mac, sizeof mac, "02:42:00:%02x:%02x:%02x", (n >> 16) & 0xFF, (n >> 8) & 0xFF,
                      n & 0xFF);
        d.mac = mac;
        // The base name is cut to 25 characters to leave room for the number within the name
        // field's width.
        d.name = base.name.substr(0, 25) + "-" + std::to_string(n);
        d.tag = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>((n >> 8) & 0xFF)};
        devices.push_back(std::move(d));
    }
    return devices;
}

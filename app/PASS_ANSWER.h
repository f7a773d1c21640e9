// One answer of a search pass, as a multicast command's check and the list's duplicate-MAC cue
// read it (app/pass_answers.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct PASS_ANSWER {
    std::u16string mac; // the MAC text of the reply, the table's key
    std::u16string ip;  // the address in the reply
    std::u16string name;
    std::array<uint8_t, 2> tag{};
    std::u16string adapter; // the local adapter the reply came in on; empty when not known
    int32_t round = 0;      // the request round of the pass it answered
    int32_t port = 0;       // the device's web port
};

// Reading the device's "key=value" reply into NETWORK_INFO.
#pragma once

#include "web/NETWORK_INFO.h"

#include <string>
#include <string_view>

// The value of `key` in a reply: the text after the key's first occurrence anywhere in the reply
// (case-sensitive, not only at a line start) up to the next line feed. Empty when the key does not
// occur or no line feed follows it. Nothing is trimmed, so a CR of a CRLF line stays in the value.
std::u16string ReplyValue(std::u16string_view reply, std::u16string_view key);

// All seven fields by the rule above; keys that are missing give empty fields.
NETWORK_INFO ParseNetworkInfo(std::u16string_view reply);

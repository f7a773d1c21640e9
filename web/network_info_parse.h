// Reading the device's "key=value" reply into NETWORK_INFO.
#pragma once

#include "web/NETWORK_INFO.h"

#include <string>
#include <string_view>

// The value of `key` in a reply: the rest of the first line that starts with the key (case-sensitive),
// up to the line feed or the end of the text. One carriage return before the line end is line ending
// and not part of the value; nothing else is trimmed. Empty when no line starts with the key.
std::u16string ReplyValue(std::u16string_view reply, std::u16string_view key);

// All seven fields by the rule above; keys that are missing give empty fields.
NETWORK_INFO ParseNetworkInfo(std::u16string_view reply);

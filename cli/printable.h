// Device texts come from the network: before they reach a terminal, control characters (escape
// sequences, tabs that would shift columns) are shown as '?'.
#pragma once

#include <string>

std::string Printable(const std::u16string& text);

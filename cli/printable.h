// Device texts come from the network: before they reach a terminal, control characters (escape
// sequences, tabs that would shift columns) and the bidirectional embedding, override and isolate
// controls (which would reorder the columns after them) are shown as '?'.
#pragma once

#include <string>

std::string Printable(const std::u16string& text);

// Text codecs the simulated devices' CGI programs need: form bodies and HTTP Basic credentials.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Reads "name=value&..." the way a CGI does: "+" is a space, "%XX" a byte (a "%" not followed by
// two hex digits stays as it is). The first occurrence of a name wins.
std::map<std::string, std::string> ParseForm(std::string_view body);

std::string Base64Encode(std::string_view bytes);

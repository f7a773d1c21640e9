// Encoding of the values that the CGI operations insert into their forms.
#pragma once

#include <string>
#include <string_view>

// The value as UTF-8 with every byte outside the unreserved set (letters, digits, "-", ".", "_",
// "~") written as "%XX" in upper-case hex. A space becomes "%20", not "+": every form decoder reads
// both, and "%20" also survives a decoder that knows only percent escapes. So "&", "=", "%" and
// non-ASCII letters reach the device as typed, and dotted addresses pass unchanged.
std::u16string FormEncode(std::u16string_view value);

// The settings reply is a device's text: any bytes must parse, no value may run past its line, and
// encoding any text for a form must leave nothing that could split or end a form parameter.
#include "base/text.h"
#include "web/form_encoding.h"
#include "web/network_info_parse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsFormSafe(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'.' || c == u'_' || c == u'~' || c == u'%';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string reply = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    const NETWORK_INFO info = ParseNetworkInfo(reply);
    for (const std::u16string* value :
         {&info.strHostName, &info.strIpAddress, &info.strSubnetMask, &info.strDefaultGateway,
          &info.strPreferredDns, &info.strAlternateDns}) {
        if (value->find(u'\n') != std::u16string::npos)
            std::abort();
    }
    for (const char16_t c : FormEncode(reply)) {
        if (!IsFormSafe(c))
            std::abort();
    }
    return 0;
}

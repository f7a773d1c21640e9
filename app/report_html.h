// The handover report as one self-contained HTML page: UTF-8, inline CSS, no script, nothing that
// loads when the file opens (the only references are plain links to the devices' own web pages),
// laid out for the screen and for printing on A4 or Letter. Headings come from the string table of
// the calling thread's language.
#pragma once

#include "app/site_report.h"

#include <string>
#include <string_view>

// Text safe in HTML content and in a quoted attribute: '&', '<', '>', '"' and '\'' become character
// references; bytes that are not UTF-8 and control characters other than tab, line feed and
// carriage return become U+FFFD.
std::string HtmlText(std::string_view utf8);

// The whole page.
std::string WriteReportHtml(const SITE_REPORT& report);

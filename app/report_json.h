// The handover report as data: the same content as the HTML page, for programs. One JSON object,
// two-space indented; texts that are not UTF-8 are replaced, so the file is always valid JSON.
#pragma once

#include "app/site_report.h"

#include <string>

std::string WriteReportJson(const SITE_REPORT& report);

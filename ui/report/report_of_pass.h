// The site report's facts from one search pass without a plan: the devices by ascending address
// (numbers first, texts that are no address after them), with the computer and its adapters.
#pragma once

#include "app/site_report.h"

#include <vector>

SITE_REPORT ReportOfPass(std::vector<EXPORT_ROW> devices, std::vector<REPORT_ADAPTER> adapters);

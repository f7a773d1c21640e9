// File > Export's JSON object of one device, for the writers that extend it (the site report).
#pragma once

#include "app/device_export.h"

#include <nlohmann/json.hpp>

nlohmann::ordered_json ExportObject(const EXPORT_ROW& row);

// Which listed device a command-line selector names: by MAC text, loosely written, or by the address
// the device answered with. Ambiguity is the caller's to report, never resolved by a guess.
#pragma once

#include "app/network_settings.h"

#include <string>
#include <string_view>
#include <vector>

// The text by which MACs are compared: ASCII letters in lower case, the separators '-' and ':'
// dropped. Other characters stay, so a text that is no MAC still has a key of its own.
std::u16string MacKey(std::u16string_view text);

// MAC texts equal once ASCII letter case and the separators '-' and ':' are ignored
// ("02-00-5E-10-00-01" and "02:00:5e:10:00:01").
bool SameMacText(std::u16string_view a, std::u16string_view b);

// Rows selected by `mac` (loose MAC match) or, when `mac` is empty, by `at` (the address text the
// device answered with; equal as IPv4 addresses, so "192.0.2.010" is not "192.0.2.10" but a text
// that is no address compares as text). One entry per listed row, in list order.
std::vector<LISTED_DEVICE> MatchListedDevices(const std::vector<LISTED_DEVICE>& rows, std::u16string_view mac,
                                              std::u16string_view at);

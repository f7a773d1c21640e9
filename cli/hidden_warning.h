// The one warning of a run when devices in other subnets may have stayed hidden.
#pragma once

#include "discovery/reverse_path.h"

// Writes the warning and its two remedies to stderr, once per run; nothing when the list is empty.
void WarnHiddenAdapters(const HiddenAdapterList& hidden);

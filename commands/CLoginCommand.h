// The authentication command: asks the device whether a user name and password are valid. The
// device's first answer of a run reaches every observer's OnAnswer once.
#pragma once

#include "commands/CMulticastCommand.h"

class CLoginCommand final : public CMulticastCommand {
public:
    CLoginCommand();
    ~CLoginCommand() override;
};

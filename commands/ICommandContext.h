// What a device command reads from the program that runs it: the device to act on. The program's
// application context provides it, so the commands need nothing else of the program.
#pragma once

struct DEVICE_RECORD;

class ICommandContext {
public:
    // The device a started run acts on; null when there is none.
    virtual const DEVICE_RECORD* CurrentDevice() const = 0;

protected:
    ~ICommandContext() = default;
};

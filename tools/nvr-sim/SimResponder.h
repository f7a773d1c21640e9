// One kind of request the simulated devices answer. The main loop hands every received datagram to
// each responder in turn until one takes it.
#pragma once

#include "SimEndpoint.h"

class SimResponder {
public:
    virtual ~SimResponder() = default;
    // True when the datagram was this responder's kind of request (answered or deliberately not).
    virtual bool Handle(const SimDatagram& request) = 0;
};

// One HTTP request exactly as it arrived at a simulated device.
#pragma once

#include <string>
#include <vector>

struct WireRequest {
    std::string requestLine;          // e.g. "POST /login.cgi/cgi_main.cgi HTTP/1.0"
    std::vector<std::string> headers; // "Name: value" lines in the order they were sent
    std::string body;
    int connection = 0; // which TCP connection carried it, counted from 1 per server
};

// Names of the user-interface string ids. The texts live in resources/strings/<LCID>.json, keyed by
// these numbers; every table holds every id, so a name here always loads a text.
#pragma once

#include <cstdint>

enum StringId : uint16_t {
    IDS_ABOUT_MENU = 101,        // "&About Tovanix..."
    IDS_FILE = 102,              // "File"
    IDS_EXIT = 103,              // "Exit"
    IDS_SETTING = 104,           // "Setting"
    IDS_UPNP = 105,              // "UPnP"
    IDS_NETWORK = 106,           // "Network"
    IDS_OPTION = 107,            // "Option"
    IDS_LANGUAGE = 108,          // "Language"
    IDS_COLUMN_NO = 109,         // "NO"
    IDS_COLUMN_NAME = 110,       // "Name"
    IDS_IP_ADDRESS = 111,        // "IP Address"
    IDS_SEARCH = 112,            // "Search"
    IDS_CONNECT = 113,           // "Connect"
    IDS_LIST_TITLE = 116,        // "Stand-alone NVR List"
    IDS_OK = 117,                // "OK"
    IDS_CANCEL = 118,            // "Cancel"
    IDS_LOGIN = 119,             // "Login"
    IDS_USERNAME = 120,          // "Username"
    IDS_PASSWORD = 121,          // "Password"
    IDS_ERROR = 122,             // "Error"
    IDS_UPNP_NAME = 123,         // "UPnP Name"
    IDS_SUBNET_MASK = 124,       // "Subnet Mask"
    IDS_DEFAULT_GATEWAY = 125,   // "Default Gateway"
    IDS_PREFERRED_DNS = 126,     // "Preferred DNS server"
    IDS_ALTERNATE_DNS = 127,     // "Alternate DNS server"
    IDS_DHCP = 128,              // "Obtain an IP address automatically"
    IDS_STATIC = 129,            // "Use the following IP address"
    IDS_APPLY = 130,             // "Apply"
    IDS_SET_IP_FIRST = 139,      // "Please select the "Setting Button" to set the IP address first."
    IDS_INVALID_LOGIN = 140,     // "Invalid Username and Password"
    IDS_INVALID_GATEWAY = 142,   // "Invalid Default Gateway address!"
    IDS_INVALID_MASK = 143,      // "Invalid subnet mask address!"
    IDS_INVALID_IP = 144,        // "Invalid IP address!"
    IDS_IP_USED = 145,           // "The IP has been used."
    IDS_MAC_ADDRESS = 146,       // "Mac Address"
    IDS_MODEL_NAME = 147,        // "Model Name"
    IDS_SELECT_ITEM_FIRST = 148, // "Please select item first."
    IDS_HELP = 152,              // "Help"
    IDS_ABOUT = 153,             // "About"
    IDS_HIDDEN_DEVICES = 160,    // "Devices in other subnets may stay hidden on %1: ..."
    IDS_HIDDEN_REMEDY = 161,     // "To see them, run %1 or %2"
    // 180-199: the batch addressing dialog.
    // 200-239: the main window's status bar, filter, columns and export.
};

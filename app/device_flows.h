// The device flows behind the Login and Setting dialogs, without widgets: the web login and what
// its result means, the settings shown when the Setting dialog opens, and the web write of an apply.
// The dialogs and the CLI call the same functions and only choose the words.
#pragma once

#include "app/network_settings.h"
#include "discovery/DEVICE_RECORD.h"
#include "discovery/local_adapters.h"
#include "web/NETWORK_INFO.h"

#include <functional>
#include <string>
#include <vector>

class CCgiSession;

// What a web login result means for the Login dialog.
enum class LoginOutcome {
    Rejected,       // the device refused the credentials: IDS_INVALID_LOGIN, the dialog stays open
    LoggedIn,       // the device accepted them over HTTP
    NeedsMulticast, // the web server did not settle it: ask the device by multicast
};
LoginOutcome DecideLoginOutcome(int cgiResult);

// Opens a session on the URL, logs in and closes: the Login dialog's web login.
int WebLogin(const std::u16string& url, const std::u16string& user, const std::u16string& password);

// Logs in by web and records the outcome in the record: LoggedIn sets bLoggedIn; NeedsMulticast
// stores the credentials for the multicast command. Credentials too long for the record's Login
// block cannot be sent by multicast: Rejected, and the record keeps what it held. Starting the
// multicast command is the caller's part.
LoginOutcome RunWebLogin(DEVICE_RECORD& record, const std::u16string& url, const std::u16string& user,
                         const std::u16string& password);

// What the Setting dialog shows when it opens.
struct SETTINGS_OPENING {
    bool fromDevice = false; // read through the web interface
    bool staticIp = false;
    std::u16string hostName;
    Octets ip{}, mask{}, gateway{}, dns1{}, dns2{}; // as the Network page shows them
    Octets reference{};                             // the address an apply compares with
};

// For a device in this computer's subnet: log in and read get_info_nvr.cgi (nothing filled when
// either fails). Otherwise: the proposal from the adapter its reply arrived on (else the last usable
// one), with the record's reply name as host name.
SETTINGS_OPENING OpenSettings(bool sameSubnet, const DEVICE_RECORD& record, const std::u16string& url,
                              const std::u16string& user, const std::u16string& password,
                              const std::vector<RAW_ADAPTER>& adapters);

// Logs in on `session` (opened here on the URL) and reads get_info_nvr.cgi into `opening`; nothing
// is filled when either fails. The session is closed afterwards.
void ReadSettings(CCgiSession& session, const std::u16string& url, const std::u16string& user,
                  const std::u16string& password, SETTINGS_OPENING& opening);

// The web path of an apply.
struct WEB_APPLY_RESULT {
    int result = 0;           // the login's code when it failed, else the write's code
    bool loginFailed = false; // show IDS_ERROR
    bool searchAgain = false; // the write went through (or timed out while the device moved)
    bool notSent = false;     // `beforeWrite` refused: the write never left (result CGI_ERROR)
};
WEB_APPLY_RESULT ApplyViaWeb(const std::u16string& url, const std::u16string& user,
                             const std::u16string& password, const NETWORK_VALUES& values);
// The same on a session of the caller's (which may cancel it from another thread). `beforeWrite`
// runs after the login, just before the write is sent; when it returns false nothing is written.
WEB_APPLY_RESULT ApplyViaWeb(CCgiSession& session, const std::u16string& url, const std::u16string& user,
                             const std::u16string& password, const NETWORK_VALUES& values,
                             const std::function<bool()>& beforeWrite = {});

// The dialog closes after the web path returned CGI_OK or CGI_TIMEOUT; the multicast path always
// closes it.
bool ApplyEndsDialog(bool webPath, int result);

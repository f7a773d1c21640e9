/*
 * Holds the login, read and write steps for one device's settings over its web interface, and the
 * decision when multicast has to take over. Each web step opens a session, logs in, does its work
 * and closes the session on every way out. Results are CGI codes, which the functions here turn
 * into outcomes and flags for the caller.
 */
#include "app/device_flows.h"

#include "base/text.h"
#include "web/CCgiSession.h"

// Only an explicit refusal of the credentials rejects, and only success logs in. Any other code
// says nothing about the password, so the login is tried by multicast.
LoginOutcome DecideLoginOutcome(int cgiResult) {
    if (cgiResult == CGI_UNAUTHORIZED)
        return LoginOutcome::Rejected;
    if (cgiResult == CGI_OK)
        return LoginOutcome::LoggedIn;
    return LoginOutcome::NeedsMulticast;
}

int WebLogin(const std::u16string& url, const std::u16string& user, const std::u16string& password) {
    CCgiSession session;
    session.Open(user, password, url);
    const int result = session.Login(user, password);
    session.Close();
    return result;
}

// The record changes only on success, when it is marked as logged in, or when multicast must
// follow and needs the credentials in it. A rejection leaves it as it was.
LoginOutcome RunWebLogin(DEVICE_RECORD& record, const std::u16string& url, const std::u16string& user,
                         const std::u16string& password) {
    const LoginOutcome outcome = DecideLoginOutcome(WebLogin(url, user, password));
    if (outcome == LoginOutcome::LoggedIn) {
        record.bLoggedIn = 1;
    } else if (outcome == LoginOutcome::NeedsMulticast) {
        // The multicast command sends the record's Login block. Credentials too long for it are
        // refused: keeping the earlier ones there would log in with something other than was typed.
        DEVICE_RECORD fits;
        // Tried on a scratch record first: a user name that fits with a password that does not
        // would otherwise leave the real record half changed.
        if (!fits.SetLoginUser(user) || !fits.SetLoginPassword(password))
            return LoginOutcome::Rejected;
        record.SetLoginUser(user);
        record.SetLoginPassword(password);
    }
    return outcome;
}

SETTINGS_OPENING OpenSettings(bool sameSubnet, const DEVICE_RECORD& record, const std::u16string& url,
                              const std::u16string& user, const std::u16string& password,
                              const std::vector<RAW_ADAPTER>& adapters) {
    SETTINGS_OPENING opening;
    if (sameSubnet) {
        CCgiSession session;
        ReadSettings(session, url, user, password, opening);
        return opening;
    }
    // Outside the subnet the device is not asked over the web. The values are proposed from this
    // computer's adapters, the name in the device's search reply and the adapter that reply
    // arrived on.
    const NETWORK_PROPOSAL proposal = ProposeFromAdapters(
        adapters, Utf8ToUtf16(record.GetReplyText(wipcf::search_reply::Name)), record.strArrivalAdapter);
    opening.hostName = proposal.values.hostName;
    opening.ip = proposal.values.ip;
    opening.mask = proposal.values.mask;
    opening.gateway = proposal.values.gateway;
    opening.dns1 = proposal.values.dns1;
    opening.dns2 = proposal.values.dns2;
    opening.reference = proposal.reference;
    return opening;
}

// When the login or the read fails, the opening keeps what the caller put in it, and fromDevice is
// not set.
void ReadSettings(CCgiSession& session, const std::u16string& url, const std::u16string& user,
                  const std::u16string& password, SETTINGS_OPENING& opening) {
    session.Open(user, password, url);
    NETWORK_INFO info;
    if (session.Login(user, password) == CGI_OK && session.GetNetworkInfo(info) == CGI_OK) {
        opening.fromDevice = true;
        opening.staticIp = info.bStatic;
        opening.hostName = info.strHostName;
        // The device's texts as the address editor reads them, so the CLI and the dialog start
        // from the same numbers.
        opening.ip = ParseOctets(std::u16string_view(info.strIpAddress));
        opening.mask = ParseOctets(std::u16string_view(info.strSubnetMask));
        opening.gateway = ParseOctets(std::u16string_view(info.strDefaultGateway));
        opening.dns1 = ParseOctets(std::u16string_view(info.strPreferredDns));
        opening.dns2 = ParseOctets(std::u16string_view(info.strAlternateDns));
        // The reference is the device's own current address, as it reported it.
        opening.reference = opening.ip;
    }
    session.Close();
}

WEB_APPLY_RESULT ApplyViaWeb(const std::u16string& url, const std::u16string& user,
                             const std::u16string& password, const NETWORK_VALUES& values) {
    CCgiSession session;
    return ApplyViaWeb(session, url, user, password, values);
}

// The order matters: beforeWrite runs after a successful login and directly before the write, so
// it is not called for a change that the login already stopped. When it returns false, nothing is
// written.
WEB_APPLY_RESULT ApplyViaWeb(CCgiSession& session, const std::u16string& url, const std::u16string& user,
                             const std::u16string& password, const NETWORK_VALUES& values,
                             const std::function<bool()>& beforeWrite) {
    WEB_APPLY_RESULT out;
    session.Open(user, password, url);
    const int login = session.Login(user, password);
    // A cancelled login is kept apart from a failed one: the code is returned, but loginFailed
    // stays unset.
    if (login == CGI_CANCELLED) {
        session.Close();
        out.result = login;
        return out;
    }
    if (login != CGI_OK) {
        session.Close();
        out.result = login;
        out.loginFailed = true;
        return out;
    }
    if (beforeWrite && !beforeWrite()) {
        session.Close();
        // No request gave this code; notSent is what tells the caller why.
        out.result = CGI_ERROR;
        out.notSent = true;
        return out;
    }
    if (values.dhcp) {
        out.result = session.SetNetworkDhcp(values.hostName);
    } else {
        std::string dns2 = FormatOctets(values.dns2);
        if (dns2 == "0.0.0.0")
            dns2.clear();
        out.result = session.SetNetworkStatic(values.hostName, AsciiToUtf16(FormatOctets(values.ip)),
                                              AsciiToUtf16(FormatOctets(values.mask)),
                                              AsciiToUtf16(FormatOctets(values.gateway)),
                                              AsciiToUtf16(FormatOctets(values.dns1)), AsciiToUtf16(dns2));
    }
    session.Close();
    // A device that takes its new address may drop the connection before it answers.
    out.searchAgain = out.result == CGI_OK || out.result == CGI_TIMEOUT;
    return out;
}

// A multicast apply ends the dialog whatever the result. A web apply does so only for the two
// codes that also set searchAgain; after any other the dialog stays open.
bool ApplyEndsDialog(bool webPath, int result) {
    return !webPath || result == CGI_OK || result == CGI_TIMEOUT;
}

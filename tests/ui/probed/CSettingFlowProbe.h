// A hook for lab tests of the running program: walks the Setting flow the way a user does and
// notes what the dialogs show, switched on by environment variables and inert when none is set. It
// reads and drives the dialogs through their widgets, never by pixel.
//
//   TOVANIX_PROBE_FLOW=<entry>:<mac>  once the device with this MAC is listed, click its row and start
//                                     the Setting flow from <entry>: setting (the button), upnp or
//                                     network (the Setting menu's items). Several, separated by
//                                     commas, run one after the other: the next starts once no
//                                     dialog has been up for two seconds after the previous one's
//   TOVANIX_PROBE_USER=<name>         the user name typed into the Login dialog; the password comes
//                                     from TOVANIX_PASSWORD (never from the command line)
//   TOVANIX_PROBE_APPLY=static        in the Setting dialog choose a static address and press Apply;
//                                     otherwise the dialog is cancelled after it has been noted
//   TOVANIX_PROBE_APPLY_IP=<address>  ... with this IP address typed in instead of the one shown
//   TOVANIX_PROBE_APPLY_GATEWAY=<address>  ... and this default gateway
//   TOVANIX_PROBE_UNDO_AT=<address>   once the flows are done and the device is listed at this
//                                     address, open View > Changes, undo the newest change, close
//                                     the dialog, and close the window once the device is listed at
//                                     the address it had first
//   TOVANIX_PROBE_LISTEN_MS=<ms>      the multicast commands listen this long for an answer (not 30 s)
//   TOVANIX_PROBE_EVENTS=<file>       one line per event, written as it happens:
//       flow <entry>:<mac>            a flow was started
//       login                         the Login dialog came up (and was filled in and confirmed)
//       login-open                    it was still open after OK (a refused or unanswered login), then
//                                     cancelled
//       setting tab=<0|1> dhcp=<0|1> ip=.. mask=.. gateway=.. dns1=.. dns2=.. host=..
//       applied web=<0|1> closed=<0|1>
//       message <id>                  a message box the program showed (not opened, only noted)
//       cleared                       the list was emptied for a new search
//       listed <ip>                   the device's row shows this address (noted on every change)
//       change <cells>                a row of the Changes dialog, its cells tab-separated (noted
//                                     when it opens and after the undo)
//       undone                        Undo has returned
//       question <text>               a question the program asked (answered No)
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class CChangesDlg;
class CLoginDlg;
class CSettingDlg;
class CMainWindow;

class CSettingFlowProbe : public QObject {
    Q_OBJECT
public:
    explicit CSettingFlowProbe(CMainWindow& window);

private:
    void OnPoll();
    void NextFlow();
    void StartFlow(int row);
    void HandleLogin(CLoginDlg& login);
    void HandleSetting(CSettingDlg& setting);
    void HandleChanges(CChangesDlg& changes);
    void PollUndo();
    void Event(const QString& line) const;

    CMainWindow& m_window;
    QStringList m_flows;
    int m_flowIndex = -1;
    QElapsedTimer m_quietSince; // no dialog up since, once the current flow has shown one
    QString m_entry;
    QString m_mac;
    QString m_user;
    QString m_apply;
    QString m_applyIp;
    QString m_applyGateway;
    QString m_eventsPath;
    bool m_started = false;
    static constexpr int kMaxLogins = 3;
    int m_logins = 0;
    QString m_listedIp;
    QString m_firstIp; // the device's first listed address
    QString m_undoAt;
    enum class Undo { Waiting, Opened, Running, Done } m_undo = Undo::Waiting;
    QPointer<QWidget> m_lastModal; // cleared when that dialog is destroyed
    QTimer m_poll;
};

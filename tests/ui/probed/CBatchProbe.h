// A hook for the lab test of the "Assign addresses..." dialog in the running program, switched on
// by an environment variable and inert without it. It drives the dialog through its widgets.
//
//   TOVANIX_PROBE_BATCH=<first>-<last>/<gateway>  when a search pass has ended with at least
//                                  TOVANIX_PROBE_BATCH_ROWS rows (default 1), select every row,
//                                  click "Assign addresses...", type this range and gateway, the
//                                  user of TOVANIX_PROBE_USER and the password of TOVANIX_PASSWORD,
//                                  and Apply. When the batch ends, write the events and close the
//                                  program.
//   TOVANIX_PROBE_BATCH_CANCEL=1   press Cancel as soon as the batch has started
//   TOVANIX_PROBE_BATCH_EVENTS=<file>  one line per event:
//       preview <mac> <new address> <path> <state>   a row of the preview before Apply
//       batch <mac> <old address> <new address> <path> <state>   a row when the batch ended
//       listed <mac> <address>     a row of the main window's list after the batch
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class CBatchDlg;
class CMainWindow;

class CBatchProbe : public QObject {
    Q_OBJECT
public:
    explicit CBatchProbe(CMainWindow& window);

private:
    void OnPassEnded();
    void OnPoll();
    void Drive(CBatchDlg& dialog);
    void OnFinished(CBatchDlg& dialog);
    void Event(const QString& line) const;

    CMainWindow& m_window;
    QString m_range;
    QString m_gateway;
    QString m_eventsPath;
    int m_rows = 1;
    bool m_cancel = false;
    bool m_opened = false;
    QPointer<CBatchDlg> m_dialog;
    QTimer m_poll;
};

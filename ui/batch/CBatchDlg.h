// The "Assign addresses..." dialog: gives the devices chosen in the main window a range of static
// addresses in one go, or ("As planned") each one its entry of the open site plan. The range
// fields, one user name and password, and a preview of what each device will get (and which path
// it takes, or which rule refuses it) that follows every keystroke. Apply runs the batch
// (CBatchRun) on a worker thread; its progress comes back to the dialog through the event loop,
// one state per row, so the window never waits on a device.
//
// Cancel starts no further device and lets the running ones finish or time out. Closing the dialog
// while the batch runs aborts it: the running devices stop at once, and the dialog waits for the
// worker with its event loop running (the worker may be waiting for the main window's search).
#pragma once

#include "app/batch_plan.h"
#include "app/batch_run.h"
#include "app/pass_answers.h"

#include <QDialog>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CIPAddressEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// What the main window hands the dialog.
struct BATCH_SOURCE {
    std::vector<DEVICE_RECORD> devices; // the chosen devices, in the order the list shows them
    std::vector<DEVICE_RECORD> pass;    // every device of the list: rule B and shared addresses
    std::vector<Octets> localAddresses; // this computer's: never given to a device
    // The answers of the latest pass, against which each multicast command is checked.
    std::vector<PASS_ANSWER> answers;
    std::function<bool(const DEVICE_RECORD& device)> sameSubnet;
    CSettingFlow::CommandFactory makeAuthCommand;
    CSettingFlow::CommandFactory makeNetworkCommand;
    std::function<std::vector<RAW_ADAPTER>()> readAdapters;
    // One search pass after the writes, from the batch's worker; `stopped` turns true when the
    // dialog no longer waits for it.
    std::function<std::vector<LISTED_DEVICE>(const std::function<bool()>& stopped)> confirmPass;
    // A site plan is open: "As planned" takes each chosen device's settings from `planned`, the
    // plan's entries for the chosen devices that it names.
    bool planOpen = false;
    std::vector<BATCH_ENTRY> planned;
};

class CBatchDlg : public QDialog {
    Q_OBJECT
public:
    // The preview's columns.
    enum Column : int { ColName, ColMac, ColCurrent, ColNew, ColPath, ColState, kColumnCount };
    // The range fields, in their order on the screen.
    enum Field : int { First, Last, Mask, Gateway, Dns1, Dns2, kFieldCount };

    explicit CBatchDlg(BATCH_SOURCE source, QWidget* parent = nullptr);
    ~CBatchDlg() override;

    CIPAddressEdit* Address(Field field) const { return m_fields.at(static_cast<size_t>(field)); }
    QCheckBox* AsPlannedBox() const { return m_asPlanned; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QTableWidget* Table() const { return m_table; }
    QPushButton* ApplyButton() const { return m_btnApply; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QPushButton* CloseButton() const { return m_btnClose; }
    // The line under the table: a range without room for every device, or the batch's progress.
    QLabel* Status() const { return m_status; }

    // The devices as the preview or the batch has them now, in the table's order.
    const std::vector<BATCH_DEVICE>& Devices() const { return m_devices; }
    bool Running() const { return m_worker.joinable() && !m_finished; }
    bool Finished() const { return m_finished; }

    void OnApply();
    void OnCancel();
    // Closing, however it happens: a running batch is aborted and its worker waited for.
    void done(int result) override;

signals:
    // The batch has ended: every row holds its final state.
    void batchFinished();

private:
    void UpdatePreview();
    void PreviewRange();
    void PreviewAsPlanned();
    // The rows show what each device is to get: a range with room for all, or the site plan.
    bool PlanReady() const;
    void ShowRow(int row);
    void ShowProgress();
    void UpdateButtons();
    void OnProgress(size_t index, const BATCH_DEVICE& device);
    void OnRunEnded();
    void StopWorker();

    BATCH_SOURCE m_source;
    std::array<CIPAddressEdit*, kFieldCount> m_fields{};
    QCheckBox* m_asPlanned = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_btnApply = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnClose = nullptr;

    std::vector<BATCH_DEVICE> m_devices;
    bool m_rangeGiven = false; // first and last address typed in
    bool m_rangeFits = false;  // ... with a free address for every device
    // Per row, why the site plan gives the device nothing (IDS_BATCH_NOT_PLANNED or
    // IDS_BATCH_PLAN_NO_MODE); 0 when it does, or when the range is used.
    std::vector<uint16_t> m_planRefusal;
    std::unique_ptr<CBatchRun> m_run;
    std::thread m_worker;
    std::atomic<bool> m_workerDone{false};
    bool m_finished = false;
    bool m_cancelled = false;
};

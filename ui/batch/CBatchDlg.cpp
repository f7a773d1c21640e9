/*
 * Fills one table row per chosen device with what it is to get, and hands that list to a batch run
 * on a worker thread. Until Apply, a change to the address fields or the check box runs
 * UpdatePreview, which rebuilds m_devices from the range or the site plan, redraws the rows and
 * sets which controls are enabled. Once OnApply has created m_run the preview is frozen, and
 * m_devices changes through OnProgress and OnRunEnded, both queued to the window's thread.
 * m_workerDone is the flag the worker itself sets. StopWorker has to run before the dialog goes,
 * so both done and the destructor call it.
 */
#include "ui/batch/CBatchDlg.h"

#include "app/device_selector.h"
#include "app/strings.h"
#include "ui/common/CIPAddressEdit.h"
#include "ui/common/CWaitCursor.h"
#include "ui/common/dialog_units.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

// Gives a text of the string table as a QString; the texts with placeholders are completed by the
// callers with arg().
QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// A blank address field reads as 0, so an address of four zeros stands for one not typed in.
bool IsZero(const Octets& octets) {
    return octets == Octets{};
}

// What the state column says of a device.
QString StateText(const BATCH_DEVICE& device) {
    switch (device.state) {
    case BatchState::Pending:
        // Pending covers two stages: a device not yet dealt with shows nothing, while one whose
        // settings have been written shows so until its state changes.
        return device.written ? Text(IDS_BATCH_WRITTEN) : QString();
    case BatchState::Confirmed:
        return Text(IDS_BATCH_CONFIRMED);
    case BatchState::NotSeen:
        return Text(IDS_BATCH_NOT_SEEN);
    case BatchState::Refused:
        // The check that refused the device is itself a string id, so its text can be put straight
        // into the message.
        return Text(IDS_BATCH_REFUSED).arg(Text(static_cast<uint16_t>(device.check)));
    case BatchState::LoginFailed:
        return Text(IDS_BATCH_LOGIN_FAILED);
    case BatchState::NoAnswer:
        return Text(IDS_BATCH_NO_ANSWER);
    case BatchState::Cancelled:
        return Text(IDS_BATCH_CANCELLED);
    case BatchState::NotSent:
        return Text(IDS_ERROR);
    }
    // The switch has no default; a value outside the listed states ends here with an empty cell.
    return QString();
}

} // namespace

CBatchDlg::CBatchDlg(BATCH_SOURCE source, QWidget* parent) : QDialog(parent), m_source(std::move(source)) {
    setWindowTitle(Text(IDS_BATCH_TITLE));
    const DIALOG_UNITS du = DialogUnitsFor(font());

    constexpr StringId kFieldCaption[kFieldCount] = {IDS_BATCH_FIRST,   IDS_BATCH_LAST,
                                                     IDS_SUBNET_MASK,   IDS_DEFAULT_GATEWAY,
                                                     IDS_PREFERRED_DNS, IDS_ALTERNATE_DNS};
    auto* fields = new QFormLayout;
    m_asPlanned = new QCheckBox(Text(IDS_BATCH_AS_PLANNED), this);
    m_asPlanned->setObjectName(QStringLiteral("asPlanned"));
    // The check box switches between the two sources of the preview, so toggling it rebuilds all
    // rows.
    connect(m_asPlanned, &QCheckBox::toggled, this, &CBatchDlg::UpdatePreview);
    fields->addRow(m_asPlanned);
    for (int i = 0; i < kFieldCount; ++i) {
        auto* edit = new CIPAddressEdit(this);
        edit->setObjectName(QStringLiteral("field%1").arg(i));
        // Uses textChanged, which setText fires as well, so addresses set by code update the
        // preview just as typed ones do.
        for (int part = 0; part < 4; ++part)
            connect(edit->Field(part), &QLineEdit::textChanged, this, &CBatchDlg::UpdatePreview);
        m_fields[static_cast<size_t>(i)] = edit;
        fields->addRow(Text(kFieldCaption[i]), edit);
    }

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("user"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    connect(m_user, &QLineEdit::textChanged, this, &CBatchDlg::UpdateButtons);
    auto* login = new QFormLayout;
    login->addRow(Text(IDS_USERNAME), m_user);
    login->addRow(Text(IDS_PASSWORD), m_password);
    auto* top = new QHBoxLayout;
    top->addLayout(fields);
    top->addSpacing(du.Width(16));
    top->addLayout(login);
    top->addStretch(1);

    m_table = new QTableWidget(0, kColumnCount, this);
    m_table->setObjectName(QStringLiteral("preview"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(ColState, QHeaderView::Stretch);
    m_table->setHorizontalHeaderLabels({Text(IDS_COLUMN_NAME), Text(IDS_MAC_ADDRESS), Text(IDS_BATCH_CURRENT),
                                        Text(IDS_BATCH_NEW), Text(IDS_BATCH_PATH), Text(IDS_BATCH_STATE)});
    m_table->setMinimumSize(du.Size(420, 120));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);

    m_btnApply = new QPushButton(Text(IDS_APPLY), this);
    m_btnApply->setObjectName(QStringLiteral("apply"));
    m_btnCancel = new QPushButton(Text(IDS_CANCEL), this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));
    m_btnClose = new QPushButton(Text(IDS_BATCH_CLOSE), this);
    m_btnClose->setObjectName(QStringLiteral("close"));
    for (QPushButton* button : {m_btnApply, m_btnCancel, m_btnClose}) {
        // Without this, Enter in a line edit could press one of these buttons, and so start or
        // close the batch by accident.
        button->setAutoDefault(false);
        button->setMinimumWidth(std::max(du.Width(50), button->sizeHint().width()));
    }
    connect(m_btnApply, &QPushButton::clicked, this, &CBatchDlg::OnApply);
    connect(m_btnCancel, &QPushButton::clicked, this, &CBatchDlg::OnCancel);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_btnApply);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnClose);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(m_table, 1);
    outer->addLayout(buttons);

    // One row per chosen device, not changed again later. All widgets must exist by this point,
    // because setting the mask below fires textChanged and so already runs UpdatePreview.
    m_table->setRowCount(static_cast<int>(m_source.devices.size()));
    // The usual mask to start with (these devices take only masks of the form 255.x.x.0).
    Address(Mask)->SetAddress({255, 255, 255, 0});
    UpdatePreview();
    resize(du.Size(460, 260));
}

// Covers a dialog destroyed without passing through done(). Destroying a std::thread that is still
// joinable ends the program, and the worker uses m_run and this object.
CBatchDlg::~CBatchDlg() {
    StopWorker();
}

void CBatchDlg::UpdatePreview() {
    if (m_run) {
        return; // the fields and the rows stay as they are once the batch has started
    }
    // Cleared first because PreviewRange writes a message for a short range but does not remove an
    // older one.
    m_status->clear();
    // Starts with no refusals, one entry per row; PreviewAsPlanned fills in its own, and with the
    // range they stay 0.
    m_planRefusal.assign(m_source.devices.size(), 0);
    if (m_asPlanned->isChecked()) {
        PreviewAsPlanned();
    } else {
        PreviewRange();
    }
    for (int row = 0; row < m_table->rowCount(); ++row)
        ShowRow(row);
    UpdateButtons();
}

bool CBatchDlg::PlanReady() const {
    // The site plan counts as ready even if it refuses all the rows; UpdateButtons then keeps
    // Apply disabled because no device is Pending.
    return m_asPlanned->isChecked() || m_rangeFits;
}

void CBatchDlg::PreviewRange() {
    ADDRESS_RANGE range;
    range.first = Address(First)->GetAddress();
    range.last = Address(Last)->GetAddress();
    range.mask = Address(Mask)->GetAddress();
    range.gateway = Address(Gateway)->GetAddress();
    range.dns1 = Address(Dns1)->GetAddress();
    range.dns2 = Address(Dns2)->GetAddress();
    // Until both ends are typed in there is nothing to judge, so an unfinished range shows no
    // message and leaves the new address, path and state cells blank.
    m_rangeGiven = !IsZero(range.first) && !IsZero(range.last);

    std::vector<std::u16string> macs;
    for (const DEVICE_RECORD& device : m_source.devices)
        macs.push_back(device.GetMac());
    // This computer's addresses and those the listed devices hold now count as used.
    std::vector<Octets> used = m_source.localAddresses;
    for (const DEVICE_RECORD& device : m_source.pass)
        used.push_back(device.IpOctets());
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    m_rangeFits = m_rangeGiven && ExpandRange(range, macs, used, plan, error);
    if (m_rangeGiven && !m_rangeFits) {
        // How many of the devices the range has room for. Only reached when it is short, so the
        // walk is no longer than the devices and the used addresses together.
        const auto number = [](const Octets& o) {
            return (uint64_t(o[0] & 255) << 24) | (uint64_t(o[1] & 255) << 16) | (uint64_t(o[2] & 255) << 8) |
                   uint64_t(o[3] & 255);
        };
        std::set<uint64_t> taken;
        for (const Octets& o : used)
            taken.insert(number(o));
        size_t room = 0;
        // Counts free addresses and stops once there are enough. With 10 to 14 as the last octets,
        // 11 and 13 used and four devices, room ends at 3 and the message gets 3 and 4. If first
        // lies after last, the loop does not run and room is 0.
        for (uint64_t at = number(range.first); at <= number(range.last) && room < macs.size(); ++at)
            room += taken.count(at) ? 0 : 1;
        m_status->setText(Text(IDS_BATCH_RANGE_SHORT).arg(room).arg(macs.size()));
    }
    if (m_rangeFits) {
        m_devices = CBatchRun::Prepare(plan, m_source.pass, m_source.sameSubnet, m_source.answers);
    } else {
        // Without a plan the rows still show each device where it is now.
        m_devices.clear();
        for (const DEVICE_RECORD& device : m_source.devices) {
            BATCH_DEVICE row;
            row.record = device;
            // Makes ShowRow take the MAC from the record. These rows cannot be applied, since
            // PlanReady is false here.
            row.found = true;
            row.entry.mac = device.GetMac();
            row.oldIp = device.strIp;
            m_devices.push_back(row);
        }
    }
}

void CBatchDlg::PreviewAsPlanned() {
    // The plan's entries that set a mode go to the batch as a plan of their own; the other devices
    // keep a row that says why they get nothing.
    std::vector<BATCH_ENTRY> plan;
    // Maps a position in the shortened plan back to its table row. If row 1 of four is not planned
    // and row 2 sets no mode, this holds 0 and 3, and the second prepared device goes to row 3.
    std::vector<size_t> rowOfEntry;
    for (size_t row = 0; row < m_source.devices.size(); ++row) {
        const std::u16string mac = m_source.devices[row].GetMac();
        // The first entry with the device's MAC counts; a later duplicate is not looked at.
        const auto entry = std::find_if(m_source.planned.begin(), m_source.planned.end(),
                                        [&mac](const BATCH_ENTRY& e) { return SameMacText(e.mac, mac); });
        if (entry == m_source.planned.end()) {
            m_planRefusal[row] = IDS_BATCH_NOT_PLANNED;
        } else if (entry->keep) {
            m_planRefusal[row] = IDS_BATCH_PLAN_NO_MODE;
        } else {
            plan.push_back(*entry);
            rowOfEntry.push_back(row);
        }
    }
    std::vector<BATCH_DEVICE> prepared =
        CBatchRun::Prepare(plan, m_source.pass, m_source.sameSubnet, m_source.answers);
    // Sized to all chosen devices first, so an index in m_devices is also the table row. The copy
    // below relies on Prepare giving its devices in the order of the plan.
    m_devices.assign(m_source.devices.size(), BATCH_DEVICE{});
    for (size_t i = 0; i < prepared.size(); ++i)
        m_devices[rowOfEntry[i]] = std::move(prepared[i]);
    for (size_t row = 0; row < m_devices.size(); ++row) {
        if (!m_planRefusal[row])
            continue;
        BATCH_DEVICE& device = m_devices[row];
        device.record = m_source.devices[row];
        device.found = true;
        device.entry.mac = device.record.GetMac();
        device.oldIp = device.record.strIp;
        // Refused rather than Pending, so the row does not enable Apply. It still goes to the
        // batch with the others, which keeps the indexes of the progress reports equal to the
        // rows.
        device.state = BatchState::Refused;
    }
}

void CBatchDlg::ShowRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= m_devices.size()) {
        return;
    }
    const BATCH_DEVICE& device = m_devices[static_cast<size_t>(row)];
    // Once a batch exists its results are shown whatever the fields say.
    const bool planned = PlanReady() || m_run;
    // A device the site plan gives nothing has no new address and no path.
    const uint16_t planRefusal = m_planRefusal.at(static_cast<size_t>(row));
    const QString path = !planned || !device.found || planRefusal ? QString()
                         : device.web                             ? Text(IDS_BATCH_PATH_WEB)
                                                                  : Text(IDS_BATCH_PATH_MULTICAST);
    // The site plan's reason comes before the device's own state, because PreviewAsPlanned marks
    // such a row Refused without setting its check.
    const QString state = !planned      ? QString()
                          : planRefusal ? Text(IDS_BATCH_REFUSED).arg(Text(planRefusal))
                                        : StateText(device);
    const QString cells[kColumnCount] = {
        QString::fromStdU16String(device.record.GetName()),
        QString::fromStdU16String(device.found ? device.record.GetMac() : device.entry.mac),
        QString::fromStdU16String(device.oldIp),
        planned ? QString::fromStdU16String(device.newIp) : QString(),
        path,
        state};
    for (int column = 0; column < kColumnCount; ++column) {
        // Cells are created the first time a row is shown and reused afterwards, so repeated
        // previews only change their text.
        QTableWidgetItem* item = m_table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, column, item);
        }
        item->setText(cells[column]);
    }
    // What happened, in the words of the batch (English, technical), for a closer look.
    m_table->item(row, ColState)->setToolTip(QString::fromStdString(device.detail));
}

void CBatchDlg::UpdateButtons() {
    bool anyToRun = false;
    for (const BATCH_DEVICE& device : m_devices)
        anyToRun = anyToRun || device.state == BatchState::Pending;
    const bool started = m_run != nullptr;
    // A user name is required, but an empty password is let through. OnApply relies on this state
    // as its own check.
    m_btnApply->setEnabled(!started && PlanReady() && anyToRun && !m_user->text().isEmpty());
    // Cancel works once: after it m_cancelled keeps the button disabled while the running devices
    // end.
    m_btnCancel->setEnabled(started && !m_finished && !m_cancelled);
    m_asPlanned->setEnabled(!started && m_source.planOpen);
    for (CIPAddressEdit* field : m_fields)
        field->setEnabled(!started && !m_asPlanned->isChecked());
    m_user->setEnabled(!started);
    m_password->setEnabled(!started);
}

void CBatchDlg::ShowProgress() {
    // Counts the rows that are no longer Pending. Devices refused in the preview are included, so
    // five rows with two refused start at 2 of 5, and a written device still waiting for its final
    // state is not counted.
    size_t done = 0;
    for (const BATCH_DEVICE& device : m_devices)
        done += device.state != BatchState::Pending ? 1 : 0;
    m_status->setText(Text(IDS_BATCH_PROGRESS).arg(done).arg(m_devices.size()));
}

void CBatchDlg::OnApply() {
    // Brings plan and buttons up to date before the check, since this method is public and can be
    // called without a click. During or after a batch the preview returns at once and the disabled
    // button ends the call, so a second run cannot start.
    UpdatePreview();
    if (!m_btnApply->isEnabled()) {
        return;
    }
    CBatchRun::SETUP setup;
    setup.user = m_user->text().toStdU16String();
    setup.password = m_password->text().toStdU16String();
    // The batch keeps its own copy for its life; the field need not show it any longer.
    m_password->clear();
    setup.makeAuthCommand = m_source.makeAuthCommand;
    setup.makeNetworkCommand = m_source.makeNetworkCommand;
    setup.readAdapters = m_source.readAdapters;
    setup.sameSubnet = m_source.sameSubnet;
    // Hands over a copy taken now, so the worker does not reach into m_source.
    setup.passAnswers = [answers = m_source.answers] { return answers; };
    // Without a search function the setup's confirmPass is left unset. The inner function looks up
    // m_run when it is called, by which time it has been assigned.
    if (m_source.confirmPass) {
        setup.confirmPass = [confirm = m_source.confirmPass, this] {
            return confirm([this] { return m_run->IsAborted(); });
        };
    }
    // From the batch's threads: each change crosses to the window's thread as a copy. Events left
    // when the dialog goes are dropped with it (the worker has ended by then).
    setup.progress = [this](size_t index, const BATCH_DEVICE& device) {
        QMetaObject::invokeMethod(
            this, [this, index, device] { OnProgress(index, device); }, Qt::QueuedConnection);
    };
    // Has to be in place before the thread starts, because the worker and the abort check both go
    // through m_run.
    m_run = std::make_unique<CBatchRun>(std::move(setup), m_devices);
    m_workerDone = false;
    m_worker = std::thread([this] {
        m_run->Run();
        // Set before the call is posted, so StopWorker can see the end of the run even if
        // OnRunEnded has not been handled yet.
        m_workerDone = true;
        QMetaObject::invokeMethod(
            this, [this] { OnRunEnded(); }, Qt::QueuedConnection);
    });
    UpdateButtons();
    ShowProgress();
}

void CBatchDlg::OnCancel() {
    if (!m_run || m_finished) {
        return;
    }
    // Only asks the batch to stop; m_finished is set later by OnRunEnded, when the worker has
    // really ended.
    m_cancelled = true;
    m_run->Cancel();
    UpdateButtons();
}

void CBatchDlg::OnProgress(size_t index, const BATCH_DEVICE& device) {
    if (index >= m_devices.size()) {
        return;
    }
    m_devices[index] = device;
    ShowRow(static_cast<int>(index));
    ShowProgress();
}

void CBatchDlg::OnRunEnded() {
    if (m_finished) {
        return;
    }
    // Posting this call is the worker's last act, so the join hardly waits. StopWorker may have
    // joined the thread already.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // The final states, whatever progress events may still be on their way.
    m_devices = m_run->Devices();
    m_finished = true;
    for (int row = 0; row < m_table->rowCount(); ++row)
        ShowRow(row);
    ShowProgress();
    UpdateButtons();
    emit batchFinished();
}

void CBatchDlg::StopWorker() {
    if (!m_worker.joinable()) {
        return;
    }
    // A finished worker needs neither the abort nor the waiting loop, just the join below.
    if (!m_workerDone) {
        m_run->Abort();
        // The worker may be waiting for this thread (the main window's search runs here), so the
        // wait lets events through; Abort makes it short.
        CWaitCursor wait;
        QEventLoop loop;
        QTimer poll;
        // The worker's own message goes to the dialog and would not end this loop, so a timer
        // looks at the flag every 10 ms. That also catches a worker that ended just before the
        // loop began.
        connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
            if (m_workerDone)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
    }
    // The end of the run may have been handled within that wait.
    if (m_worker.joinable())
        m_worker.join();
}

void CBatchDlg::done(int result) {
    // The worker must have ended before the dialog closes. Close, Escape and the window's close
    // button all reach this through reject().
    StopWorker();
    QDialog::done(result);
}

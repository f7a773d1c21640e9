// Undo of a journaled change from View > Changes...: the Setting flow's login and path choice, then
// the change's old settings applied as the Setting dialog applies typed ones.
#include "app/CAppContext.h"
#include "app/device_selector.h"
#include "app/strings.h"
#include "base/text.h"
#include "ui/common/message_box.h"
#include "ui/main/CDeviceListView.h"
#include "ui/main/CSettingFlowController.h"

#include <QEventLoop>
#include <QTimer>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

} // namespace

DEVICE_RECORD* CSettingFlowController::ListedDevice(const std::string& mac) {
    if (!m_pContext || !m_pContext->m_pDeviceTable) {
        return nullptr;
    }
    const std::u16string wanted = Utf8ToUtf16(mac);
    for (int row = 0; row < m_list.RowCount(); ++row) {
        const DEVICE_ROW& listed = *m_list.Model().Row(row);
        DEVICE_RECORD* device = nullptr;
        if (!listed.missing && SameMacText(listed.mac.toStdU16String(), wanted) &&
            m_pContext->m_pDeviceTable->Find(listed.mac.toStdU16String(), device)) {
            return device;
        }
    }
    return nullptr;
}

void CSettingFlowController::WaitFor(const bool& done) {
    while (!done && !m_bClosed) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void CSettingFlowController::RunUndo(QWidget& owner, const JOURNAL_ENTRY& entry, const UNDO_VALUES& undo) {
    if (m_bRunning || m_bClosed || !m_runLoginDialog) {
        return;
    }
    DEVICE_RECORD* listed = ListedDevice(entry.mac);
    if (!listed) {
        ShowMessage(&owner, IDS_UNDO_NOT_LISTED,
                    Text(IDS_UNDO_NOT_LISTED).arg(QString::fromStdString(entry.mac)));
        return;
    }
    m_bRunning = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_bRunning};
    const DEVICE_RECORD device = *listed;
    m_bSameSubnet = SharesFirstThree(device.strIp, m_seams.localOctets());
    // Kept past this call, as a Setting click's flow is: the multicast command answers later.
    m_pFlow = MakeFlow(device, entry.id);
    CSettingFlow& flow = *m_pFlow;
    // The Login dialog stays up until the login is settled: by web, or by the multicast answer.
    if (!m_runLoginDialog(owner, flow) || m_bClosed) {
        return;
    }
    if (!flow.LoggedInByWeb() && flow.MulticastAnswer() != CSettingFlow::Answer::Accepted) {
        return;
    }

    bool opened = false;
    SETTINGS_OPENING opening;
    if (!flow.StartOpen([&](const SETTINGS_OPENING& read) {
            opening = read;
            opened = true;
        })) {
        return;
    }
    WaitFor(opened);
    if (!opened) {
        return;
    }
    NETWORK_VALUES values = undo.values;
    if (!undo.hostNameKnown) {
        values.hostName = opening.hostName;
    }
    if (const ApplyCheck check = flow.Check(values); check != ApplyCheck::Ok) {
        ShowMessage(&owner, static_cast<StringId>(check));
        return;
    }
    const auto notRecorded = [&] {
        ShowMessage(&owner, IDS_UNDO_NOT_RECORDED,
                    Text(IDS_UNDO_NOT_RECORDED).arg(QString::fromStdString(flow.JournalError())));
    };
    if (!flow.ChoosesWebPath(values, opening.reference)) {
        // The command's answer makes the window search again, as after the Setting dialog.
        if (!flow.ApplyMulticast(values)) {
            if (flow.JournalError().empty()) {
                ShowMessage(&owner, IDS_UNDO_FAILED);
            } else {
                notRecorded();
            }
        }
        return;
    }
    bool applied = false;
    WEB_APPLY_RESULT result;
    if (!flow.StartApplyWeb(values, [&](const WEB_APPLY_RESULT& written) {
            result = written;
            applied = true;
        })) {
        return;
    }
    WaitFor(applied);
    if (!applied) {
        return;
    }
    if (result.notSent) {
        notRecorded();
    } else if (result.loginFailed) {
        ShowMessage(&owner, IDS_ERROR);
    } else if (!result.searchAgain) {
        ShowMessage(&owner, IDS_UNDO_FAILED);
    }
}

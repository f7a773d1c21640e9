#include "ui/main/CDuplicateMacs.h"

#include "app/string_ids.h"
#include "app/strings.h"

#include <QLabel>
#include <QStatusBar>

CDuplicateMacs::CDuplicateMacs(QStatusBar& statusBar) : m_count(new QLabel(&statusBar)) {
    m_count->setObjectName(QStringLiteral("duplicateMacCount"));
    statusBar.addPermanentWidget(m_count);
    ShowCount();
}

void CDuplicateMacs::Clear() {
    m_answers.clear();
    m_ofMac.clear();
    m_duplicates.clear();
    ShowCount();
}

void CDuplicateMacs::Add(const DEVICE_RECORD& record) {
    PASS_ANSWER answer = AnswerOf(record);
    std::vector<size_t>& ofMac = m_ofMac[answer.mac];
    bool twoDevices = false;
    for (const size_t index : ofMac) {
        const PASS_ANSWER& known = m_answers[index];
        if (known.ip == answer.ip && known.name == answer.name && known.tag == answer.tag &&
            known.adapter == answer.adapter && known.round == answer.round) {
            return; // the same answer again
        }
        // One request round answered from two addresses or with two names: two devices.
        twoDevices = twoDevices ||
                     (known.round == answer.round && (known.ip != answer.ip || known.name != answer.name));
    }
    ofMac.push_back(m_answers.size());
    if (twoDevices && m_duplicates.insert(answer.mac).second) {
        ShowCount();
    }
    m_answers.push_back(std::move(answer));
}

QString CDuplicateMacs::CueText(const QString& mac) const {
    if (m_duplicates.empty()) {
        return {};
    }
    const std::u16string key = mac.toStdU16String();
    if (!m_duplicates.contains(key)) {
        return {};
    }
    QStringList addresses;
    for (const size_t index : m_ofMac.at(key)) {
        const QString ip = QString::fromStdU16String(m_answers[index].ip);
        if (!addresses.contains(ip)) {
            addresses << ip;
        }
    }
    return QString::fromStdU16String(UiString(IDS_DUPLICATE_MAC_CUE)).arg(addresses.join(QLatin1Char('\n')));
}

void CDuplicateMacs::ShowCount() {
    m_count->setVisible(!m_duplicates.empty());
    m_count->setText(QString::fromStdU16String(UiString(IDS_DUPLICATE_MAC_COUNT)).arg(Count()));
}

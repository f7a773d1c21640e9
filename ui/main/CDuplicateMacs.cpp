/*
 * Finds MACs shared by several devices by comparing each answer with those already stored for its
 * MAC. Add feeds both the answer store and the set of duplicates, CueText reads both, and
 * ShowCount shows the set's size. Clear empties the two together.
 */
#include "ui/main/CDuplicateMacs.h"

#include "app/pass_answers.h"
#include "app/string_ids.h"
#include "app/strings.h"

#include <QLabel>
#include <QStatusBar>
#include <QStringList>

CDuplicateMacs::CDuplicateMacs(QStatusBar& statusBar) : m_count(new QLabel(&statusBar)) {
    m_count->setObjectName(QStringLiteral("duplicateMacCount"));
    statusBar.addPermanentWidget(m_count);
    ShowCount();
}

void CDuplicateMacs::Clear() {
    m_answers.Clear();
    m_duplicates.clear();
    ShowCount();
}

void CDuplicateMacs::Add(const DEVICE_RECORD& record) {
    const PASS_ANSWER answer = AnswerOf(record);
    // One request round answered from two addresses or with two names: two devices.
    bool twoDevices = false;
    // A difference counts only within one round: addresses A and B both in round 1 are a clash,
    // but A in round 1 and B in round 2 are not.
    m_answers.ForEachOfMac(answer.mac, [&](const CAnswerStore::VIEW& known) {
        twoDevices = twoDevices ||
                     (known.round == answer.round && (known.ip != answer.ip || known.name != answer.name));
    });
    // The set takes a MAC once, so later clashes of it leave the label alone.
    if (m_answers.Add(answer) && twoDevices && m_duplicates.insert(answer.mac).second) {
        ShowCount();
    }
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
    m_answers.ForEachOfMac(key, [&addresses](const CAnswerStore::VIEW& answer) {
        const QString ip = QString::fromUtf16(answer.ip.data(), static_cast<qsizetype>(answer.ip.size()));
        // Repeated answers list their address once; a MAC caught by differing names alone may show
        // a single address.
        if (!addresses.contains(ip)) {
            addresses << ip;
        }
    });
    return QString::fromStdU16String(UiString(IDS_DUPLICATE_MAC_CUE)).arg(addresses.join(QLatin1Char('\n')));
}

void CDuplicateMacs::ShowCount() {
    m_count->setVisible(!m_duplicates.empty());
    m_count->setText(QString::fromStdU16String(UiString(IDS_DUPLICATE_MAC_COUNT)).arg(Count()));
}

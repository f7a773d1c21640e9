// The answers of the window's latest search pass, and the MACs among them that several devices
// answered with. The list keeps one row per MAC; such a row gets a warning cue whose tooltip lists
// every address the MAC answered from, and the status bar shows "Duplicate MAC: n". The answers
// also tell a Setting flow which multicast commands other devices could take too.
#pragma once

#include "app/answer_store.h"
#include "discovery/DEVICE_RECORD.h"

#include <QString>
#include <string>
#include <unordered_set>
#include <vector>

class QLabel;
class QStatusBar;

class CDuplicateMacs {
public:
    // Adds the count's field to the status bar.
    explicit CDuplicateMacs(QStatusBar& statusBar);

    // A new pass begins: its answers start again.
    void Clear();
    // One answer, on the window's thread. Looks only at the answers of the same MAC, so a burst of
    // many devices costs no more per answer than a few.
    void Add(const DEVICE_RECORD& record);
    // The tooltip of the MAC's row: empty unless several devices answered with it.
    QString CueText(const QString& mac) const;
    int Count() const { return static_cast<int>(m_duplicates.size()); }
    std::vector<PASS_ANSWER> All() const { return m_answers.All(); }
    // The count in the status bar, in the current language; hidden while it is 0.
    void ShowCount();

private:
    CAnswerStore m_answers;
    std::unordered_set<std::u16string> m_duplicates;
    QLabel* m_count;
};

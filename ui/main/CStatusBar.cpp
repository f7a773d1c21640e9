/*
 * Lays out the window's status bar and writes its texts: messages on the left, then a progress
 * bar, the counts and the time of the last pass. The setters store what they are given before
 * showing it, so SetCaptions can write the texts again from the stored values. PassStarted,
 * PassProgress and PassEnded follow one search, and ShowPassMessage picks the message from the
 * state they leave.
 */
#include "ui/main/CStatusBar.h"

#include "app/string_ids.h"
#include "app/strings.h"
#include "discovery/packets.h"
#include "discovery/reverse_path.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

QLabel* WrappingLabel(QWidget* parent, const char* name) {
    // The message may be long (the hidden-adapter notice names commands to run): it wraps onto more
    // lines rather than being cut, and it can be selected and copied.
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(true);

    auto* messages = new QWidget(this);
    auto* messageLines = new QVBoxLayout(messages);
    messageLines->setContentsMargins(0, 0, 0, 0);
    messageLines->setSpacing(0);
    m_message = WrappingLabel(messages, "statusMessage");
    m_hiddenNotice = WrappingLabel(messages, "hiddenNotice");
    m_hiddenNotice->hide();
    messageLines->addWidget(m_message);
    messageLines->addWidget(m_hiddenNotice);
    // The stretch of 1 gives the two message lines the width that the permanent widgets on the
    // right leave over.
    addWidget(messages, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setTextVisible(false);
    // Measured in the font's own digits, so the bar grows with the font: a zero 8 pixels wide
    // gives at most 96.
    m_progress->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    m_progress->hide();
    addPermanentWidget(m_progress);

    auto addField = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        addPermanentWidget(label);
        return label;
    };
    m_deviceCount = addField("deviceCount");
    m_foreignCount = addField("foreignCount");
    m_siteCounts = addField("siteCounts");
    m_siteCounts->hide(); // while no site plan is open
    m_lastPass = addField("lastPass");
    m_lastPass->hide(); // until a pass has ended

    m_countTimer.setSingleShot(true);
    m_countTimer.setInterval(kCountMs);
    connect(&m_countTimer, &QTimer::timeout, this, &CStatusBar::ShowCounts);
}

void CStatusBar::SetCaptions() {
    setAccessibleName(Text(IDS_NAME_STATUS));
    m_progress->setAccessibleName(Text(IDS_STATUS_SEARCHING));
    m_progress->setToolTip(Text(IDS_STATUS_SEARCHING));
    ShowCounts();
    // Before the first pass has ended there is no time to write, and the field is still hidden.
    if (m_lastPassEnd.isValid()) {
        m_lastPass->setText(
            Text(IDS_STATUS_LAST_PASS).arg(m_lastPassEnd.toString(QStringLiteral("HH:mm:ss"))));
    }
    // Sets the message line anew, so a text put there by ShowNotice is lost.
    ShowPassMessage();
    ShowHiddenNotice();
}

void CStatusBar::SetCounts(int devices, int foreign) {
    m_devices = devices;
    m_foreign = foreign;
    ShowCounts();
}

void CStatusBar::SetCountsSoon(int devices, int foreign) {
    m_devices = devices;
    m_foreign = foreign;
    // A running timer is not started again, so a steady stream of answers cannot put the update
    // off. Calls with 5, 6 and 7 devices within one interval write the field once, with 7.
    if (!m_countTimer.isActive()) {
        m_countTimer.start();
    }
}

void CStatusBar::ShowCounts() {
    // The values written here are the latest, so a delayed update still waiting has nothing left
    // to do.
    m_countTimer.stop();
    m_deviceCount->setText(Text(IDS_STATUS_DEVICES).arg(m_devices));
    m_foreignCount->setText(Text(IDS_STATUS_FOREIGN).arg(m_foreign));
    m_siteCounts->setVisible(m_site.has_value());
    if (m_site) {
        // The loop below uses one index for both arrays, so the ids must stand in the order of the
        // counts. If kSiteStateCount grew without a new id here, the last place would be zero and
        // still compile.
        static constexpr StringId kCountIds[kSiteStateCount] = {
            IDS_SITE_COUNT_OK,       IDS_SITE_COUNT_MOVED,   IDS_SITE_COUNT_MODEL,
            IDS_SITE_COUNT_CONFLICT, IDS_SITE_COUNT_MISSING, IDS_SITE_COUNT_UNEXPECTED};
        QStringList counts;
        for (size_t state = 0; state < kSiteStateCount; ++state) {
            counts << Text(kCountIds[state]).arg((*m_site)[state]);
        }
        m_siteCounts->setText(counts.join(QStringLiteral("  ")));
    }
}

void CStatusBar::SetSiteCounts(const std::array<size_t, kSiteStateCount>* counts) {
    if (counts) {
        // Copied, because SetCaptions and the count timer show the counts again long after the
        // caller's call.
        m_site = *counts;
    } else {
        m_site.reset();
    }
    ShowCounts();
}

void CStatusBar::PassStarted(int lengthMs) {
    m_passRunning = true;
    m_problem = {};
    m_message->setText(Text(IDS_STATUS_SEARCHING));
    // A length of 0 would make the range 0 to 0, which Qt draws as a busy indicator.
    m_progress->setRange(0, lengthMs);
    m_progress->setValue(0);
    m_progress->show();
}

void CStatusBar::PassProgress(qint64 elapsedMs) {
    // QProgressBar ignores a value above its maximum, so a pass that runs over would stop short of
    // full: with a maximum of 5000, 5120 is set as 5000. Taking the minimum first also keeps the
    // cast to int from overflowing.
    m_progress->setValue(static_cast<int>(std::min<qint64>(elapsedMs, m_progress->maximum())));
}

void CStatusBar::PassEnded(const PASS_PROBLEM& problem) {
    // Must be false before ShowPassMessage runs, which would otherwise write the searching text
    // again.
    m_passRunning = false;
    m_problem = problem;
    m_progress->hide();
    m_lastPassEnd = QDateTime::currentDateTime();
    m_lastPass->setText(Text(IDS_STATUS_LAST_PASS).arg(m_lastPassEnd.toString(QStringLiteral("HH:mm:ss"))));
    m_lastPass->show();
    ShowCounts();
    ShowPassMessage();
}

void CStatusBar::ShowNotice(const QString& text) {
    m_message->setText(text);
}

// The first case that holds wins: a running pass, no pass ended yet, the problem of the last pass,
// an empty list. If none holds, the line is cleared.
void CStatusBar::ShowPassMessage() {
    if (m_passRunning) {
        m_message->setText(Text(IDS_STATUS_SEARCHING));
        return;
    }
    if (!m_lastPassEnd.isValid()) {
        m_message->clear();
        return;
    }
    const QString port = QString::number(wipcf::kPort);
    QString message;
    switch (m_problem.kind) {
    case PASS_PROBLEM::PortHeld:
        message = m_problem.holder.empty()
                      ? Text(IDS_STATUS_PORT_HELD).arg(port)
                      : Text(IDS_STATUS_PORT_HELD_BY).arg(port, QString::fromStdString(m_problem.holder));
        break;
    case PASS_PROBLEM::Failed:
        message = Text(IDS_STATUS_SEARCH_FAILED);
        break;
    case PASS_PROBLEM::NoAdapter:
        message = Text(IDS_STATUS_NO_ADAPTER);
        break;
    case PASS_PROBLEM::None:
        // Reads the count last set, so the caller has to pass the final count before PassEnded.
        // Foreign devices do not matter here: with 0 devices and 3 foreign ones the text still
        // appears.
        if (m_devices == 0) {
            message = Text(IDS_STATUS_NO_DEVICE);
        }
        break;
    }
    m_message->setText(message);
}

void CStatusBar::ShowHiddenAdapters(const std::vector<std::string>& names) {
    // Said once per run: a later pass adds nothing the notice does not show already.
    if (!m_hiddenAdapters.empty() || names.empty()) {
        return;
    }
    m_hiddenAdapters = names;
    ShowHiddenNotice();
}

void CStatusBar::ShowHiddenNotice() {
    if (m_hiddenAdapters.empty()) {
        return;
    }
    QStringList names;
    for (const std::string& name : m_hiddenAdapters) {
        names << QString::fromStdString(name);
    }
    // The return above makes sure that the list has a first name to take.
    const QString sysctl = QString::fromStdString(SysctlCommand(m_hiddenAdapters.front()));
    const QString text = Text(IDS_HIDDEN_DEVICES).arg(names.join(QStringLiteral(", "))) + QLatin1Char(' ') +
                         Text(IDS_HIDDEN_REMEDY).arg(QString::fromStdString(SetcapCommand()), sysctl);
    m_hiddenNotice->setText(text);
    m_hiddenNotice->setToolTip(text);
    m_hiddenNotice->show();
}

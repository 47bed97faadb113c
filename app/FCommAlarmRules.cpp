// Alarm rules on the limits panel's limits: a delay before an alarm fires, a hysteresis band for
// clearing and a no-reading alarm (records/AlarmRules). The panel's own red readout, rows, lines
// and notice stay as they are; the rules' state shows in a small line on the chart while a rule
// is set or an alarm is on. "Record" > "Acknowledge..." takes a comment, which goes to the audit
// trail with every change of the rules.

#include "app/TFCOMM.h"

#include "records/AlarmLimits.h"
#include "records/AlarmRules.h"
#include "records/ReadingValues.h"

#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {

TReceivedTime NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QString RulesText(const TAlarmRuleSettings& r) {
    return QStringLiteral("delay %1 readings / %2 min, hysteresis %3, no reading %4 min")
        .arg(r.delayReadings)
        .arg(r.delayMinutes)
        .arg(r.hysteresis, 0, 'f', 1)
        .arg(r.noReadingMinutes);
}

} // namespace

void TFCOMM::CreateAlarmRules() {
    AlarmRules = &Recording->Alarms().Rules();
    AlarmStateLine = new QLabel(Chtshow);
    AlarmStateLine->setObjectName(QStringLiteral("AlarmStateLine"));
    AlarmStateLine->setGeometry(8, 4, Chtshow->width() - 16, 18);
    AlarmStateLine->setAutoFillBackground(true);
    QPalette paper = AlarmStateLine->palette();
    paper.setColor(QPalette::Window, Qt::white);
    AlarmStateLine->setPalette(paper);
    AlarmStateLine->hide();
    AlarmRules1 = RecordMenu->addAction(QStringLiteral("Alarm Rules..."));
    AlarmRules1->setObjectName(QStringLiteral("AlarmRules1"));
    connect(AlarmRules1, &QAction::triggered, this,
            [this] { Guard([this] { AlarmRules1Click(); }); });
    Acknowledge1 = RecordMenu->addAction(QStringLiteral("Acknowledge..."));
    Acknowledge1->setObjectName(QStringLiteral("Acknowledge1"));
    connect(Acknowledge1, &QAction::triggered, this,
            [this] { Guard([this] { Acknowledge1Click(); }); });
    // Timed delays and silence move without readings.
    AlarmRulesTicker = new QTimer(this);
    AlarmRulesTicker->setInterval(1000);
    connect(AlarmRulesTicker, &QTimer::timeout, this, [this] { AlarmRulesTick(); });
    AlarmRulesTicker->start();
}

void TFCOMM::AlarmRulesReading() {
    if (!AlarmRules)
        return;
    const std::vector<TAlarmEvent> events =
        Recording->Alarms().RulesReading(LastMeasurement, PlottedQuantity(), NowMs());
    if (LastMeasurement)
        AlarmRulesEvents(events);
}

void TFCOMM::AlarmRulesTick() {
    if (AlarmRules)
        AlarmRulesEvents(Recording->Alarms().RulesTick(NowMs()));
}

void TFCOMM::AlarmRulesEvents(const std::vector<TAlarmEvent>& events) {
    (void)events; // the state line shows where each alarm is; the panel's notice tells limits
    ShowAlarmState();
}

void TFCOMM::ShowAlarmState() {
    QStringList parts;
    for (const TAlarmId id : {TAlarmId::Humidity, TAlarmId::Temperature, TAlarmId::NoReading}) {
        const TAlarmState state = AlarmRules->State(id);
        if (state != TAlarmState::Normal)
            parts << QStringLiteral("%1 alarm: %2").arg(AlarmIdText(id), AlarmStateText(state));
    }
    if (parts.isEmpty() && Recording->Alarms().RuleSettings().Any())
        parts << QStringLiteral("alarms: normal");
    AlarmStateLine->setText(parts.join(QStringLiteral("; ")));
    AlarmStateLine->setVisible(!parts.isEmpty());
}

void TFCOMM::AlarmRules1Click() {
    TAlarmRuleSettings& settings = Recording->Alarms().RuleSettings();
    const std::optional<TAlarmRuleSettings> rules = Dialogs().AskAlarmRules(settings);
    if (!rules || *rules == settings)
        return;
    AuditChange(QStringLiteral("alarm rules"), RulesText(settings), RulesText(*rules));
    settings = *rules;
    AlarmRulesReading(); // the rules judge from the next reading; the line shows them now
    ShowAlarmState();
}

void TFCOMM::Acknowledge1Click() {
    bool any = false;
    for (const TAlarmId id : {TAlarmId::Humidity, TAlarmId::Temperature, TAlarmId::NoReading}) {
        if (AlarmRules->State(id) != TAlarmState::Alarm)
            continue;
        any = true;
        const std::optional<QString> comment = Dialogs().AskText(
            QStringLiteral("Acknowledge the %1 alarm. Comment:").arg(AlarmIdText(id)),
            QStringLiteral("Acknowledge"));
        if (!comment || comment->trimmed().isEmpty())
            continue;
        if (AlarmRules->Acknowledge(id, NowMs(), comment->trimmed()))
            AuditChange(QStringLiteral("acknowledge %1 alarm").arg(AlarmIdText(id)),
                        AlarmStateText(TAlarmState::Alarm),
                        AlarmStateText(TAlarmState::Acknowledged), comment->trimmed());
    }
    if (!any)
        Dialogs().ShowMessage(QStringLiteral("No alarm to acknowledge."),
                              TMessageIcon::Information);
    ShowAlarmState();
}

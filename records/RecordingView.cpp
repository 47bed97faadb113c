#include "records/RecordingView.h"

#include "records/ReadingStatistics.h"
#include "records/RecordTable.h"
#include "records/TableLoad.h"

#include <QStringList>

TRecordingView::TRecordingView(TQuantity quantity)
    : table_(std::make_unique<TRecordTable>()),
      statistics_(std::make_unique<TReadingStatistics>(*table_, quantity)),
      load_(std::make_unique<TTableLoad>(*table_)) {}

TRecordingView::~TRecordingView() = default;

void TRecordingView::Load(const QString& path, std::function<void(bool ok)> done) {
    loss_.clear();
    load_->Start(path, [this, done = std::move(done)](const TLoadOutcome& outcome, int64_t) {
        loss_ = outcome.ok ? LoadLossText(outcome, false) : QString();
        if (load_->OpenedReplaced())
            derived_.Clear();
        derived_.Append(load_->OpenedTrack(), load_->OpenedRows());
        if (done)
            done(outcome.ok);
    });
}

bool TRecordingView::Loading() const {
    return load_->Running();
}

TQuantity TRecordingView::Quantity() const {
    return statistics_->Quantity();
}

void TRecordingView::SetQuantity(TQuantity quantity) {
    statistics_->SetQuantity(quantity);
}

std::vector<float> TRecordingView::Values() const {
    std::vector<float> values;
    values.reserve(size_t(table_->Count()));
    for (int64_t row = 0; row < table_->Count(); ++row) {
        if (const auto value = QuantityValue(*table_, row, Quantity()))
            values.push_back(float(*value));
    }
    return values;
}

QString TRecordingView::Summary() const {
    return QStringLiteral("%1 records. ").arg(table_->Count()) +
           StatisticsLine(statistics_->Current(), Quantity(), *table_);
}

QString TRecordingView::DerivedSummary() const {
    QStringList parts;
    for (const TDerivedChoice choice : kDerivedChoices) {
        const TLabSummary s = derived_.Statistics(choice, nullptr);
        if (s.count == 0)
            continue;
        const QString unit = DerivedChoiceUnit(choice, derived_.Unit());
        const int places = choice == TDerivedChoice::VapourPressureDeficit ? 3 : 2;
        parts << QStringLiteral("%1: %2 %3, min %4, max %5, mean %6 %7")
                     .arg(DerivedChoiceName(choice))
                     .arg(s.count)
                     .arg(s.count == 1 ? QStringLiteral("reading") : QStringLiteral("readings"))
                     .arg(s.min, 0, 'f', places)
                     .arg(s.max, 0, 'f', places)
                     .arg(s.mean, 0, 'f', places)
                     .arg(unit);
    }
    if (parts.isEmpty())
        return QStringLiteral("No record has both humidity and temperature: no derived "
                              "quantities.");
    return parts.join(QStringLiteral(". ")) + QLatin1Char('.');
}

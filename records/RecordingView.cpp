#include "records/RecordingView.h"

#include "records/ReadingStatistics.h"
#include "records/RecordTable.h"
#include "records/TableLoad.h"

TRecordingView::TRecordingView(TQuantity quantity)
    : table_(std::make_unique<TRecordTable>()),
      statistics_(std::make_unique<TReadingStatistics>(*table_, quantity)),
      load_(std::make_unique<TTableLoad>(*table_)) {}

TRecordingView::~TRecordingView() = default;

void TRecordingView::Load(const QString& path, std::function<void(bool ok)> done) {
    load_->Start(path, [done = std::move(done)](const TLoadOutcome& outcome, int64_t) {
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

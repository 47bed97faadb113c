#include "cli/CliRecorder.h"

TCliRecorder::TCliRecorder(const TRecorderSettings& settings, IRecordSink& sink)
    : settings_(settings), sink_(sink) {
    sink_.TakeExisting(table_);
    recordNo_ = sink_.NextRecordNo();
}

TLoggingState TCliRecorder::Counters() {
    return {recordNo_, recordCount_, settings_.limit, lastRecordKey_, sampleCountdown_};
}

bool TCliRecorder::Offer(const TReading& reading, QString& error) {
    TLoggingState counters = Counters();
    const TLoggingControls controls{settings_.interval, settings_.repeat, settings_.intervalText};
    TReading received = reading;
    if (received.Received == kNoReceivedTime)
        received.Received = received.Measurement && received.Measurement->Received
                                ? received.Measurement->Received
                                : ReceivedNow();
    if (LogReading(counters, controls, received, table_) != TOfferOutcome::Record)
        return true;
    // The sink writes the record as the table holds it (texts cut to the field width).
    const int64_t last = table_.Count() - 1;
    TMeasurement measurement;
    const bool measured = table_.MeasurementAt(last, measurement);
    return sink_.RecordMeasured(table_.At(last), measured ? &measurement : nullptr, error);
}

void TCliRecorder::Tick() {
    TLoggingState counters = Counters();
    SamplingTick(counters, settings_.interval);
}

#include "records/LabStatistics.h"

#include "records/Psychrometrics.h"

#include <cmath>
#include <cstring>

TLabAccumulator::TLabAccumulator(TLabLimits limits, std::optional<TDegreeUnit> temperatureUnit)
    : limits_(limits), unit_(temperatureUnit) {}

TLabAccumulator::TState TLabAccumulator::StateOf(double value) const {
    if (limits_.max && value > *limits_.max)
        return TState::Above;
    if (limits_.min && value < *limits_.min)
        return TState::Below;
    return TState::In;
}

// The reading before this one stood for `ms`.
void TLabAccumulator::Weigh(int64_t ms) {
    switch (state_) {
    case TState::Above:
        s_.aboveMs += ms;
        break;
    case TState::Below:
        s_.belowMs += ms;
        break;
    case TState::In:
        s_.inRangeMs += ms;
        break;
    }
    weightedArrhenius_ += double(ms) * previousArrhenius_;
    totalWeightMs_ += double(ms);
    if (ms > s_.longestGapMs) {
        s_.longestGapMs = ms;
        s_.longestGapStart = previous_;
    }
}

double TLabAccumulator::Arrhenius(double kelvin) {
    uint64_t bits = 0;
    std::memcpy(&bits, &kelvin, sizeof bits);
    TArrheniusSlot& slot = arrheniusCache_[(bits ^ (bits >> 29) ^ (bits >> 41)) % 1024];
    if (slot.kelvin != kelvin) {
        slot.kelvin = kelvin;
        // Relative to the first reading, so the sums stay far from underflow.
        slot.value =
            std::exp(-kMktActivationOverGasConstant * (1.0 / kelvin - 1.0 / referenceKelvin_));
    }
    return slot.value;
}

void TLabAccumulator::Add(std::optional<double> value, TReceivedTime received) {
    if (!value) {
        ++s_.skipped;
        return;
    }
    const double v = *value;
    const int64_t index = s_.count++;
    if (index == 0) {
        s_.min = s_.max = v;
        s_.first = received;
    } else {
        s_.min = std::min(s_.min, v);
        s_.max = std::max(s_.max, v);
    }
    sum_ += v;

    const bool timedHere = received != kNoReceivedTime && !anyUntimed_ && !s_.unordered;
    if (received == kNoReceivedTime)
        anyUntimed_ = true;
    if (timedHere && index > 0) {
        if (received < previous_) {
            s_.unordered = true;
            s_.unorderedReading = index;
        } else {
            Weigh(received - previous_);
        }
    }

    // Excursions: close the one running when this reading leaves it, open one when it starts.
    const TState state = StateOf(v);
    if (state != state_ && state_ != TState::In)
        s_.excursions.back().end = received;
    if (state != TState::In) {
        if (state != state_) {
            TExcursion excursion;
            excursion.side =
                state == TState::Above ? TExcursion::TSide::Above : TExcursion::TSide::Below;
            excursion.firstReading = index;
            excursion.start = received;
            excursion.extreme = v;
            s_.excursions.push_back(excursion);
        }
        TExcursion& current = s_.excursions.back();
        ++current.readings;
        current.extreme =
            state == TState::Above ? std::max(current.extreme, v) : std::min(current.extreme, v);
    }
    switch (state) {
    case TState::Above:
        ++s_.readingsAbove;
        break;
    case TState::Below:
        ++s_.readingsBelow;
        break;
    case TState::In:
        ++s_.readingsInRange;
        break;
    }
    state_ = state;

    if (unit_) {
        const double kelvin =
            (*unit_ == TDegreeUnit::Fahrenheit ? FahrenheitToCelsius(v) : v) + 273.15;
        if (index == 0)
            referenceKelvin_ = kelvin;
        previousArrhenius_ = Arrhenius(kelvin);
        equalArrhenius_ += previousArrhenius_;
    }
    previous_ = received;
    s_.last = received;
}

TLabSummary TLabAccumulator::Finish() const {
    TLabSummary s = s_;
    s.timed = s.count > 0 && !anyUntimed_ && !s.unordered;
    if (s.count == 0)
        return s;
    s.mean = sum_ / double(s.count);
    if (!s.excursions.empty() && state_ != TState::In) {
        s.excursions.back().open = true;
        s.excursions.back().end = s.last;
    }
    if (s.timed) {
        s.spanMs = s.last - s.first;
    } else {
        s.aboveMs = s.belowMs = s.inRangeMs = s.spanMs = s.longestGapMs = 0;
        s.longestGapStart = 0;
        for (TExcursion& excursion : s.excursions)
            excursion.start = excursion.end = 0;
    }
    if (unit_ && !s.unordered) {
        double meanArrhenius = 0;
        if (s.timed && totalWeightMs_ > 0) {
            meanArrhenius = weightedArrhenius_ / totalWeightMs_;
        } else {
            meanArrhenius = equalArrhenius_ / double(s.count);
            s.mktEqualWeights = true;
        }
        const double a = kMktActivationOverGasConstant;
        const double kelvin = a / (a / referenceKelvin_ - std::log(meanArrhenius));
        const double celsius = kelvin - 273.15;
        s.mkt = *unit_ == TDegreeUnit::Fahrenheit ? CelsiusToFahrenheit(celsius) : celsius;
    }
    return s;
}

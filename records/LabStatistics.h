#pragma once
// Statistics of one quantity over a run of readings in one pass, without keeping the readings:
// count, minimum, maximum and mean; time above a maximum and below a minimum with each excursion
// (start, end, duration, extreme value); the longest gap between readings (coverage); and, for a
// temperature, the mean kinetic temperature with an activation energy over the gas constant of
// 10,000 K (83.144 kJ/mol).
//
// Time weighting: each reading stands for the time until the next reading's received time, so
// unequal spacing and gaps count as they happened (the longest gap is reported beside the figures
// so a reader can judge it); the last reading closes the run. An excursion starts at its first
// reading out of range and ends when the next reading back in range (or beyond the other limit)
// arrives; one still out of range when the run ends is open and ends at the last reading. When
// any reading has no received time (a file opened from a text table has none), every reading
// weighs the same, durations are not known and `timed` says so. Received times that go backwards
// make the run unordered: `unordered` says where, and time-weighted figures are not given.
// A value equal to a limit is in range. Records without a value (the logger showed dashes) are
// counted as skipped and change nothing else.

#include "records/Measurement.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

constexpr double kMktActivationOverGasConstant = 10000.0; // K

struct TLabLimits {
    std::optional<double> min, max;
    bool operator==(const TLabLimits&) const = default;
};

struct TExcursion {
    enum class TSide { Above, Below };
    TSide side = TSide::Above;
    int64_t firstReading = 0; // position among the readings with a value, from 0
    int64_t readings = 0;     // readings out of range in it
    TReceivedTime start = 0;  // received time of its first reading (0: not known)
    TReceivedTime end = 0;    // when it ended (see above; 0: not known)
    bool open = false;        // the run ended while it was still out of range
    double extreme = 0;       // the highest (above) or lowest (below) value in it
    int64_t DurationMs() const { return start && end ? end - start : 0; }
};

struct TLabSummary {
    int64_t count = 0;   // readings with a value
    int64_t skipped = 0; // records without one
    double min = 0, max = 0, mean = 0;
    TReceivedTime first = 0, last = 0; // received times of the first and last reading, if known
    bool timed = false;                // every reading had a received time, none going backwards
    bool unordered = false;            // a received time earlier than the one before it
    int64_t unorderedReading = -1;     // the first such reading, among those with a value
    int64_t longestGapMs = 0;          // timed only
    TReceivedTime longestGapStart = 0;
    int64_t spanMs = 0;                              // last - first, timed only
    int64_t aboveMs = 0, belowMs = 0, inRangeMs = 0; // timed only
    int64_t readingsAbove = 0, readingsBelow = 0, readingsInRange = 0;
    std::optional<double> mkt;    // temperatures only, in their unit
    bool mktEqualWeights = false; // MKT from equally weighted readings (no usable times)
    std::vector<TExcursion> excursions;
};

class TLabAccumulator {
public:
    // `temperatureUnit`: the values are temperatures in that unit, and MKT is computed.
    explicit TLabAccumulator(TLabLimits limits,
                             std::optional<TDegreeUnit> temperatureUnit = std::nullopt);
    void Add(std::optional<double> value, TReceivedTime received);
    TLabSummary Finish() const;

private:
    enum class TState : uint8_t { In, Above, Below };
    TState StateOf(double value) const;
    void Weigh(int64_t ms);
    double Arrhenius(double kelvin);

    TLabLimits limits_;
    std::optional<TDegreeUnit> unit_;
    TLabSummary s_;
    double sum_ = 0;
    bool anyUntimed_ = false;
    TState state_ = TState::In;
    TReceivedTime previous_ = 0;
    double previousArrhenius_ = 0;
    double referenceKelvin_ = 0;
    double weightedArrhenius_ = 0, totalWeightMs_ = 0, equalArrhenius_ = 0;
    // Readings come in tenths and repeat: the exponential of each value is kept for the next time.
    struct TArrheniusSlot {
        double kelvin = -1, value = 0;
    };
    std::array<TArrheniusSlot, 1024> arrheniusCache_{};
};

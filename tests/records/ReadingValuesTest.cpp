// Numbers out of the readout's texts as the table keeps them.

#include "records/ReadingValues.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadingValues, ParsesWhatTheReadoutWrites) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"45.3%RH", 45.3},       {"5.3%RH", 5.3},         {"45,3%RH", 45.3},
        {"-23.4", -23.4},        {"-5,3", -5.3},          {"23.4", 23.4},
        {"100.0", 100.0},        {"0.0%RH", 0.0},         {"----", std::nullopt},
        {"--.-", std::nullopt},  {"---.-", std::nullopt}, {"-", std::nullopt},
        {"", std::nullopt},      {"4B.3", std::nullopt},  {"%RH", std::nullopt},
        {"1.2.3", std::nullopt}, {"NULL", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseReadingNumber(c.text), c.value) << c.text;
}

TEST(ReadingValues, UnitAndDewPointFromTheUnitText) {
    EXPECT_EQ(UnitOf("#"), TTemperatureUnit::Celsius);
    EXPECT_EQ(UnitOf("DEW?"), TTemperatureUnit::Fahrenheit);
    EXPECT_EQ(UnitOf(""), TTemperatureUnit::Unknown);
    EXPECT_TRUE(IsDewPoint("DEW#"));
    EXPECT_FALSE(IsDewPoint("?"));
}

TEST(ReadingValues, QuantityOfARecord) {
    TRecordTable table;
    TRecord record;
    record.No = 1;
    record.TextOf(TField::Value) = "----";
    record.TextOf(TField::Range) = "-1.5";
    table.Append(record);
    EXPECT_EQ(QuantityValue(table, 0, TQuantity::Humidity), std::nullopt);
    EXPECT_EQ(QuantityValue(table, 0, TQuantity::Temperature), -1.5);
}

// Records opened from files are read strictly, in the readout's form.
TEST(ReadingValues, ReadsTheReadoutsFormStrictly) {
    const struct {
        const char* text;
        bool humidity;
        TTextReading reading;
        int32_t tenths;
    } cases[] = {
        {"45.3%RH", true, TTextReading::Number, 453},
        {"5,3%RH", true, TTextReading::Number, 53},
        {".5%RH", true, TTextReading::Number, 5},
        {"453%RH", true, TTextReading::Number, 453},
        {"-23.4", false, TTextReading::Number, -234},
        {"100.0", false, TTextReading::Number, 1000},
        {"----", true, TTextReading::NoReading, 0},
        {"--.-", false, TTextReading::NoReading, 0},
        {"---,-", false, TTextReading::NoReading, 0},
        {"NULL", true, TTextReading::NoReading, 0},
        {"", false, TTextReading::NoReading, 0},
        {"45.3", true, TTextReading::NotANumber, 0},
        {"abc", true, TTextReading::NotANumber, 0},
        {"1e5%RH", true, TTextReading::NotANumber, 0},
        {"0x10", false, TTextReading::NotANumber, 0},
        {"4B.3%RH", true, TTextReading::NotANumber, 0},
        {"1.2.3", false, TTextReading::NotANumber, 0},
        {"+2.3", false, TTextReading::NotANumber, 0},
        {"12345", false, TTextReading::NotANumber, 0},
        {"2.34", false, TTextReading::NotANumber, 0},
    };
    for (const auto& c : cases) {
        int32_t tenths = 0;
        EXPECT_EQ(ReadTenthsText(c.text, c.humidity, tenths), c.reading) << c.text;
        if (c.reading == TTextReading::Number) {
            EXPECT_EQ(tenths, c.tenths) << c.text;
        }
    }
}

TEST(ReadingValues, ARowsKindAndUnitFromItsUnitText) {
    TRecordTable table;
    const auto add = [&](const char* unit) {
        TRecord r;
        r.No = 1;
        r.TextOf(TField::Value) = "45.3%RH";
        r.TextOf(TField::Range) = "8.7";
        r.TextOf(TField::Unit) = unit;
        table.Append(r);
    };
    add("DEW?");
    add("#");
    add("mV");
    const TRowReading dew = ReadRow(table, 0);
    EXPECT_TRUE(dew.unitKnown);
    EXPECT_EQ(dew.measurement.Second, TSecondQuantity::DewPoint);
    EXPECT_EQ(dew.measurement.Unit, TDegreeUnit::Fahrenheit);
    EXPECT_EQ(dew.measurement.DewPoint(), 8.7);
    EXPECT_EQ(dew.measurement.Temperature(), std::nullopt);
    EXPECT_EQ(ReadRow(table, 1).measurement.Temperature(), 8.7);
    EXPECT_EQ(ReadRow(table, 1).notNumbers, 0);
    EXPECT_FALSE(ReadRow(table, 2).unitKnown);
    EXPECT_EQ(ReadRow(table, 2).notNumbers, 1);
}

} // namespace

// What the window shows for a value of each type: the engine's text (the same vrk prints), in
// the window's presentation.

#include <gtest/gtest.h>

#include "platform/db/ValueText.h"
#include "text/Utf8.h"

namespace {

TEST(ValueText, EachTypeAsTheWindowShowsIt) {
    jet::Decimal decimal;
    decimal.scale = 2;
    decimal.magnitude = {0, 0, 0, 1234};
    const jet::Guid guid{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB,
                          0xCC, 0xDD, 0xEE, 0xFF}};
    const struct {
        jet::Value value;
        const char* text;
    } cases[] = {
        {jet::Null{}, ""},
        {true, "True"},
        {int16_t(-7), "-7"},
        {jet::Currency{35000}, "3.5"},
        {jet::Currency{-120100}, "-12.01"},
        {0.1f, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {jet::DateTime{0}, "1899-12-30 00:00:00"},
        {jet::DateTime{-1.25}, "1899-12-29 06:00:00"},  // day -1, then a quarter of a day
        {jet::DateTime{-2.75}, "1899-12-28 18:00:00"},
        {jet::DateTime{2958465.999988426}, "9999-12-31 23:59:59"},
        {jet::DateTime{1e300}, "1e+300"},
        {guid, "{00112233-4455-6677-8899-AABBCCDDEEFF}"},  // as Access shows it
        {decimal, "12.34"},
        {jet::Bytes{1, 2}, "(BLOB)"},
        {std::u16string(u"ӝуж"), "ӝуж"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::toUtf8(db::valueText(c.value)), c.text);
}

}  // namespace

#include <RivoraCore/JsonCoding.h>

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace rivora;

namespace {

QJsonValue dateText(const char* text)
{
    return QJsonValue(QString::fromLatin1(text));
}

} // namespace

// Package dates are written with four year digits, so every date that is read
// must fit them again in UTC, or a document would open but not reopen after
// saving.
TEST(JsonDates, ReadDatesCanBeWrittenBack)
{
    for (const char* readable : {"9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z", "9999-12-31T20:00:00-03:00",
                                 "2026-06-01T12:00:00+14:00"}) {
        const auto date = decodeJson<QDateTime>(dateText(readable));
        const QJsonValue written = encodeJson(date);
        EXPECT_EQ(decodeJson<QDateTime>(written), date) << readable;
    }
    for (const char* unwritable : {"9999-12-31T23:00:00-05:00", "0001-01-01T00:30:00+01:00"})
        EXPECT_THROW(decodeJson<QDateTime>(dateText(unwritable)), JsonCodingError) << unwritable;
}

TEST(JsonDates, DatesOutsideFourDigitYearsAreNotWritten)
{
    const QDateTime late(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime early(QDate(-1, 12, 31), QTime(0, 0), QTimeZone::utc());
    for (const QDateTime& date : {late, early}) {
        try {
            encodeJson(date);
            ADD_FAILURE() << "encoded " << date.toString().toStdString();
        } catch (const JsonCodingError& error) {
            EXPECT_EQ(error.kind(), JsonCodingError::Kind::invalidValue);
        }
    }
    // The seconds form has no such bound.
    EXPECT_EQ(decodeJson<QDateTime>(encodeJson(late, JsonDateStyle::secondsSinceReferenceDate),
                                    JsonDateStyle::secondsSinceReferenceDate),
              late);
}

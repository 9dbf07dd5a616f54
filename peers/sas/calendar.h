// peers/sas/calendar.h -- SAS date values and the civil (proleptic Gregorian) calendar: a SAS date
// counts days from 1960-01-01.
#ifndef TESSEL_SAS_CALENDAR_H
#define TESSEL_SAS_CALENDAR_H

namespace sas {

constexpr long long kSasDaysAt1970 = 3653;  // 1970-01-01 as a SAS date

// The SAS date of a civil date (month 1 to 12; a day past the month's end runs on).
long long sasDate(int year, int month, int day);
// The civil date of a SAS date.
void civilDate(long long days, int *year, int *month, int *day);

}  // namespace sas

#endif

// peers/sas/calendar.cpp -- day counts to and from civil dates, over 400-year eras.
#include "sas/calendar.h"

namespace sas {

long long sasDate(int year, int month, int day) {
  // Days from 1970-01-01 by the civil calendar, then shifted to SAS's 1960-01-01.
  int y = year - (month <= 2 ? 1 : 0);
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long mp = (month + 9) % 12;
  long long doy = (153 * mp + 2) / 5 + day - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kSasDaysAt1970;
}

void civilDate(long long days, int *year, int *month, int *day) {
  long long z = days - kSasDaysAt1970 + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace sas

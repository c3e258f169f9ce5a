/*
 * Changes TZ first and calls tzset() after, which reads the new value.
 */
#include <cstdlib>
#include <ctime>

#include "platform/time_zone.h"

void setTimeZoneVariable(const char* value) {
  if (value != nullptr) setenv("TZ", value, 1);
  else unsetenv("TZ");
  tzset();
}

#include <cstdlib>
#include <ctime>

#include "platform/time_zone.h"

// The C runtime reads TZ in its own form ("CET-1"); a rule for daylight
// saving beyond the zone's name is not read.
void setTimeZoneVariable(const char* value) {
  _putenv_s("TZ", value != nullptr ? value : "");
  _tzset();
}

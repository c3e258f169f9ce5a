#pragma once
// Sets the time zone of the test's own process (a TZ rule such as
// "CET-1"), and back to the one it started with.

void useTimeZone(const char* rule);
void useStartingTimeZone();

// Each platform's side: sets TZ (unsets it for null) and has the C
// runtime read it again.
void setTimeZoneVariable(const char* value);

#pragma once
// Sets the time zone of the test's own process (a TZ rule such as
// "CET-1"), and back to the one it started with.

void useTimeZone(const char* rule);
void useStartingTimeZone();

// A wait during which the calling thread keeps handling its window events.
#pragma once

// Waits `ms` milliseconds of the monotonic clock. On the window thread the events keep being
// dispatched meanwhile (a local event loop), and the wait ends at once when the application is told
// to quit. A thread without windows simply sleeps.
void WaitProcessingEvents(int ms);

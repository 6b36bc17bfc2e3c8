#pragma once

// Requests, made from a signal handler (SIGTERM, SIGINT), that a wait in
// progress ends at once. A wait notes the count when it begins and ends when
// it changes: the request that started a close (SIGTERM to the window) does
// not keep that close from storing the settings, but another one during its
// wait for the settings file's lock ends the wait.
void requestStopWaiting() noexcept; // async-signal-safe
unsigned stopRequestsSoFar() noexcept;

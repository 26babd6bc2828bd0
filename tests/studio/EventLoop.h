#pragma once
// Waiting in the studio's tests: the event loop runs while a build is made
// and handed back.

#include <functional>

// Runs the event loop until `done` holds; false if it does not within a
// minute (a limit for a hang, not a measure of speed).
bool Until(const std::function<bool()>& done);

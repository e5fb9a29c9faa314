#pragma once
// What the operator sees when a terminal's pass or snapshot could not be stored (store/WriteFailures.h
// reports each cause once): the program's message box naming what was refused (passes, snapshots, or
// both) and the file with SQLite's message. UI thread only.
#include <string>

#include "store/WriteFailures.h"

// The box's text (ANSI).
std::string StoreFailureText(const std::string& file, const std::string& message, store::RefusedEvents refused);
// Shows it modally; returns when the operator closed it.
void ShowStoreFailure(const std::string& file, const std::string& message, store::RefusedEvents refused);

#pragma once
// What the operator sees when a terminal's pass or snapshot could not be stored (store/WriteFailures.h
// reports each cause once): the program's message box with the text of "Pass records or snapshots
// were not stored" and the file with SQLite's message. UI thread only.
#include <string>

// The box's text (ANSI).
std::string StoreFailureText(const std::string& file, const std::string& message);
// Shows it modally; returns when the operator closed it.
void ShowStoreFailure(const std::string& file, const std::string& message);

#pragma once
// The files the console's commands name (a picture, a person file, recordings).
#include <cstddef>
#include <string>

namespace sim {

// Reads the file at path whole into *out when it is a regular file of at most `most` bytes, never
// waiting on it (a FIFO without a writer, a device) and never reading past `most`. Empty when read, else
// why not ("not a regular file", "larger than the N bytes it may have", ...).
std::string ReadNamedFile(const std::string& path, size_t most, std::string* out);

}  // namespace sim
